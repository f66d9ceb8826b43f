// The documents of the open folder as the window controller loaded them: what the model
// is built from, and how building it fails.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "edazioni/rapporto.h"

/// One ".csc" file of the folder: its name (no folder) and its accepted check report.
struct LoadedFile {
  std::string file;
  Json report;
};

/// A loaded report lacks a member the model needs, or holds it with another kind. The text
/// (in the editor's language) names the file and the member.
class BancoError : public std::runtime_error {
 public:
  BancoError(std::string file, const ReportError& cause);
  const std::string& file() const { return file_; }
  const std::string& key() const { return key_; }            // the member's name
  const std::string& expected() const { return expected_; }  // "an array", ...

 private:
  std::string file_;
  std::string key_;
  std::string expected_;
};

/// Runs `work`; a ReportError it throws becomes a BancoError naming `file`.
template <class Work>
decltype(auto) nelFile(const std::string& file, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const ReportError& e) {
    throw BancoError(file, e);
  }
}
