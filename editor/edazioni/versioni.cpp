/*
 * Checks dotted version numbers in one pass over the bytes; raising the last group relies on that
 * check for its digits and range.
 */
#include "edazioni/versioni.h"

#include <cstdint>

bool versioneValida(std::string_view text) {
  if (text.empty() || text.size() > 24) return false;
  std::size_t group = 0;
  for (char c : text) {
    if (c == '.') {
      if (group == 0) return false;
      group = 0;
    } else if (c >= '0' && c <= '9') {
      if (++group > 6) return false;
    } else {
      return false;
    }
  }
  // Still zero after a trailing point, so "1." is refused.
  return group > 0;
}

std::string versioneSuccessiva(std::string_view text) {
  if (!versioneValida(text)) return {};
  const std::size_t dot = text.rfind('.');
  const std::size_t from = dot == std::string_view::npos ? 0 : dot + 1;
  std::uint64_t last = 0;  // at most six digits
  for (char c : text.substr(from)) last = last * 10 + static_cast<std::uint64_t>(c - '0');
  // The prefix stays as written, but leading zeros in the last group go: "0.01" gives "0.2".
  return std::string(text.substr(0, from)) + std::to_string(last + 1);
}
