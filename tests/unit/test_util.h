// Small helpers shared by the unit tests: a scratch folder, whole files as bytes, and compact
// views of an analysis result that read well in a table of cases.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "check/records.h"
#include "testi.h"

namespace testutil {

/// A fresh private folder for one test, in $TMPDIR when that names a folder, else in /tmp.
/// It goes, with everything in it, when the object does: also when an assertion failed.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag = "test") {
    const char* env = std::getenv("TMPDIR");
    std::filesystem::path base = env && *env ? env : "/tmp";
    std::error_code ec;
    if (!std::filesystem::is_directory(base, ec)) base = "/tmp";
    std::string tmpl = (base / ("vorn-" + tag + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no scratch folder in " + base.string());
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The path of `name` inside the folder, as text.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

/// The catalogue language for one scope: `lang` from here on, the earlier language again when
/// the scope ends, also when an assertion failed.
class LangGuard {
 public:
  explicit LangGuard(Lang lang) : saved_(lingua) { lingua = lang; }
  ~LangGuard() { lingua = saved_; }
  LangGuard(const LangGuard&) = delete;
  LangGuard& operator=(const LangGuard&) = delete;

 private:
  Lang saved_;
};

/// Every test starts in English, whatever the test before it left behind.
class EnglishAtEveryTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { lingua = Lang::English; }
};
inline const bool kEnglishAtEveryTest = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EnglishAtEveryTest);
  return true;
}();

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

/// All that a pipe's reading end gives until its writers close it; the end is closed.
inline std::string readToEnd(int fd) {
  std::string got;
  char buf[512];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return got;
}

/// Errors as "line:column code", blank-separated, in report order.
inline std::string errorCodes(const FileResult& r) {
  std::string out;
  for (const ErrorInfo& e : r.errors)
    out += (out.empty() ? "" : " ") + std::to_string(e.line) + ":" + std::to_string(e.column) +
           " " + e.code;
  return out;
}

/// The first lines of the statements that were not recognised, blank-separated.
inline std::string unrecognisedLines(const FileResult& r) {
  std::string out;
  for (const StatementInfo& s : r.statements)
    if (!s.recognised) out += (out.empty() ? "" : " ") + std::to_string(s.line);
  return out;
}

}  // namespace testutil
