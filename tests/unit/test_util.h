// Small helpers shared by the unit tests: whole files as bytes, and compact views of an
// analysis result that read well in a table of cases.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "check/records.h"

namespace testutil {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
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
