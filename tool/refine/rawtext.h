// Edits of a document's raw text, as loaded: its byte-order mark, its line ends (LF or CR LF,
// possibly mixed) and a missing final line end stay as they are; only the lines inserted or
// replaced are new bytes. Lines are numbered from 1, as the analysis of the same text numbers
// them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/analyze.h"
#include "ratify.h"  // LineSpans, rawLines, leadingWs

/// The text of line n (1 ≤ n ≤ the number of lines) without its line end.
std::string_view rawLineText(std::string_view text, const LineSpans& spans, std::int64_t n);
/// The line end of the line with 0-based index `i`; "\n" when the index lies outside the text
/// or the line has none.
std::string refEol(const LineSpans& spans, std::int64_t i);
/// The text with `insertion` placed just after line n and its line end; when line n has no line
/// end (the last line of a text without one), `eol` goes first so the lines are not joined.
std::string insertAfterLine(std::string_view text, const LineSpans& spans, std::int64_t n,
                            std::string_view insertion, std::string_view eol);
/// The text without its last character when that is a line feed (one only).
std::string dropLastLf(std::string_view text);
/// Whether the line holds nothing but Unicode white space (the 25 White_Space code points).
bool isBlankLine(std::string_view line);

/// The text with `edit(text, analysis, item)` done for every item in list order, each edit
/// placed with the analysis of the text that the earlier ones left.
template <class Item, class Edit>
std::string editInOrder(std::string_view text, const FileResult& analysis,
                        const std::vector<Item>& items, Edit edit) {
  std::string current(text);
  FileResult now;
  const FileResult* a = &analysis;
  for (std::size_t k = 0; k < items.size(); ++k) {
    current = edit(current, *a, items[k]);
    if (k + 1 < items.size()) {
      now = analyze(current);
      a = &now;
    }
  }
  return current;
}
