// Errors of a document. An error is data, not a failure: every phase appends what it finds
// to the result's list and reading goes on. The order of the list is fixed: line, column,
// code, then insertion order, so two runs over one text always list the same way.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "testi.h"

struct FileResult;

/// One located error. Filled by every phase: the first phase (`analyze` and its handlers),
/// the formula checks of the second phase and cross-file resolution.
struct ErrorInfo {
  std::int64_t line = 0;     // 1-based; a whole block: its header line; 0: the whole document
  std::int64_t column = 0;   // byte offset of the offending token; 0 for a line or a block
  std::string code;          // "E01" .. "E40"
  std::string message;       // catalogue text in the language current when it was recorded
  std::string in;            // the compositions it holds in (entity closure); empty: all
  std::int64_t ordinal = 0;  // the list's length when it was appended
};

/// Appends one error with an empty `in` and the next ordinal.
void addErr(FileResult& result, std::int64_t line, std::int64_t column, std::string_view code,
            std::string message);
/// Appends message `m` with `args` under the error code that goes with it.
void addErr(FileResult& result, std::int64_t line, std::int64_t column, Msg m,
            std::initializer_list<std::string_view> args = {});
/// Appends one error to a bare list, with the same rule for `in` and the ordinal.
void addErrTo(std::vector<ErrorInfo>& errors, std::int64_t line, std::int64_t column,
              std::string_view code, std::string message);
void addErrTo(std::vector<ErrorInfo>& errors, std::int64_t line, std::int64_t column, Msg m,
              std::initializer_list<std::string_view> args = {});
/// The error order: line, column, code (byte-wise), ordinal; all ascending. Never equal for
/// two errors of one list, since ordinals differ.
bool errorBefore(const ErrorInfo& a, const ErrorInfo& b);
/// Sorts a list into the error order.
void sortErrors(std::vector<ErrorInfo>& errors);
/// The last error of a non-empty list, for the one change the design allows (its `in`).
ErrorInfo& lastError(std::vector<ErrorInfo>& errors);
