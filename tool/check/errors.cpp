/*
 * Appends located errors to a list and sorts them. The overloads that take a result or a catalogue
 * message all end in the first addErrTo, the one place where an ErrorInfo is built and numbered.
 * sortErrors then orders the list by errorBefore.
 */
#include "check/errors.h"

#include <algorithm>

#include "check/records.h"

void addErrTo(std::vector<ErrorInfo>& errors, std::int64_t line, std::int64_t column,
              std::string_view code, std::string message) {
  ErrorInfo e;
  e.line = line;
  e.column = column;
  e.code = std::string(code);
  e.message = std::move(message);
  // Taken before the push, so the first error gets 0 and the second 1.
  e.ordinal = static_cast<std::int64_t>(errors.size());
  errors.push_back(std::move(e));
}

void addErr(FileResult& result, std::int64_t line, std::int64_t column, std::string_view code,
            std::string message) {
  addErrTo(result.errors, line, column, code, std::move(message));
}

void addErrTo(std::vector<ErrorInfo>& errors, std::int64_t line, std::int64_t column, Msg m,
              std::initializer_list<std::string_view> args) {
  addErrTo(errors, line, column, errorCode(m), testo(m, args));
}

void addErr(FileResult& result, std::int64_t line, std::int64_t column, Msg m,
            std::initializer_list<std::string_view> args) {
  addErrTo(result.errors, line, column, errorCode(m), testo(m, args));
}

bool errorBefore(const ErrorInfo& a, const ErrorInfo& b) {
  if (a.line != b.line) return a.line < b.line;
  if (a.column != b.column) return a.column < b.column;
  if (a.code != b.code) return a.code < b.code;  // byte-wise, a prefix first
  return a.ordinal < b.ordinal;
}

void sortErrors(std::vector<ErrorInfo>& errors) {
  // std::sort is not stable, so errors equal in line, column and code keep their insertion order
  // only through the ordinal.
  std::sort(errors.begin(), errors.end(), errorBefore);
}

ErrorInfo& lastError(std::vector<ErrorInfo>& errors) { return errors.back(); }
