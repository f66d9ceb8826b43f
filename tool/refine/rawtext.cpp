// Raw-text helpers shared by the insertions, the replacements and the request.
#include "refine/rawtext.h"

#include "lex.h"

namespace {

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view rawLineText(std::string_view text, const LineSpans& spans, std::int64_t n) {
  // n is 1-based, so 0 would wrap to a huge index; nothing here checks it, and callers must pass a
  // line that exists.
  const auto i = static_cast<std::size_t>(n - 1);
  return text.substr(static_cast<std::size_t>(spans.starts[i]),
                     static_cast<std::size_t>(spans.ends[i] - spans.starts[i]));
}

std::string refEol(const LineSpans& spans, std::int64_t i) {
  // Tested while still signed: cast first, -1 would become a huge index.
  if (i < 0 || i >= static_cast<std::int64_t>(spans.eols.size())) return "\n";
  const std::string& eol = spans.eols[static_cast<std::size_t>(i)];
  return eol.empty() ? "\n" : eol;
}

std::string insertAfterLine(std::string_view text, const LineSpans& spans, std::int64_t n,
                            std::string_view insertion, std::string_view eol) {
  const auto i = static_cast<std::size_t>(n - 1);
  const std::string& own = spans.eols[i];
  // `ends` stops before the line end, so its size is added to cut after it. For "a\nb" and n = 2
  // the cut is 3, `own` is empty, and `eol` goes in before the insertion.
  const auto cut = static_cast<std::size_t>(spans.ends[i]) + own.size();
  std::string out;
  out.reserve(text.size() + insertion.size() + eol.size());
  out.append(text.substr(0, cut));
  if (own.empty()) out.append(eol);
  out.append(insertion);
  out.append(text.substr(cut));
  return out;
}

std::string dropLastLf(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return std::string(text);
}

bool isBlankLine(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    auto [c, len] = runeAt(line, i);
    if (!isWhiteSpace(c)) return false;
    // Steps by the decoded length, so a multi-byte space such as U+3000 counts as one character.
    // An empty line never enters the loop and is blank.
    i += static_cast<std::size_t>(len);
  }
  return true;
}
