// The editor's fixture documents (tests/editor/fixtures/<folder>/<Name>.csc) with the
// check reports that the built vorn printed for them (<Name>.en.json, <Name>.it.json,
// written by make_reports.py).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ed_test_util.h"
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

/// The documents of fixture folder `folder`, copied into `dir`.
inline void copyFixtureFolder(std::string_view folder, const Scratch& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(fixturePath(folder, "")))
    if (entry.path().extension() == ".csc")
      dir.write(entry.path().filename().string(), readFixtureFile(entry.path().string()));
}

/// What `vorn save FILE --expect EXPECT` did with `text` on its standard input, run in
/// `dir` as the editor runs it: the run and the file's bytes afterwards.
struct Saved {
  RunResult run;
  std::optional<std::string> bytes;
};

inline Saved saveWithVorn(const Scratch& dir, const std::string& file, const std::string& expect,
                          const std::string& text) {
  Saved saved;
  saved.run = runProgram(VORN_BINARY, {"--lang", "en", "save", file, "--expect", expect}, {},
                         dir.path().string(), std::chrono::seconds(60), text);
  saved.bytes = readFile(dir / file);
  return saved;
}

/// The report the built vorn prints for `dir`/`file`, run as the editor runs it; null
/// when the check did not answer with one.
inline Json checkWithVorn(const Scratch& dir, const std::string& file) {
  const RunResult check =
      runProgram(VORN_BINARY, {"--lang", "en", "check", "--json", "--dir", ".", file}, {},
                 dir.path().string());
  if (check.code != 0 && check.code != 1) return Json();
  return Json::parse(check.out);
}

}  // namespace edtest
