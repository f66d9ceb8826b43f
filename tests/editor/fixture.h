// The editor's fixture documents (tests/editor/fixtures/<folder>/<Name>.csc) with the
// check reports that the built vorn printed for them (<Name>.en.json, <Name>.it.json,
// written by make_reports.py).
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "edazioni/rapporto.h"

namespace edtest {

inline std::string fixturePath(std::string_view folder, std::string_view file) {
  return std::string(VORN_SOURCE_DIR) + "/tests/editor/fixtures/" + std::string(folder) + "/" +
         std::string(file);
}

inline std::string readFixtureFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no fixture file " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// One fixture document: its bytes and its report.
struct Fixture {
  std::string text;
  Json report;
};

/// `folder`/`name`.csc and its report in `lang` ("en" or "it").
inline Fixture loadFixture(std::string_view folder, std::string_view name, std::string_view lang = "en") {
  const std::string base(name);
  return Fixture{readFixtureFile(fixturePath(folder, base + ".csc")),
                 Json::parse(readFixtureFile(fixturePath(folder, base + "." + std::string(lang) + ".json")))};
}

}  // namespace edtest
