/*
 * Cuts text into lines that keep their own endings, and rebuilds it after lines are removed,
 * inserted or replaced. Keeping the endings inside the lines is what lets untouched lines come
 * back byte for byte, even in a file that mixes both kinds. Most edits go through `righeDi`, while
 * insertion works on byte offsets in the body and puts the byte-order mark back itself. Line
 * numbers are 1-based throughout, so each index into `lines` subtracts one.
 */
#include "edazioni/righe.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view bodyOf(std::string_view text) {
  return text.starts_with(kBom) ? text.substr(kBom.size()) : text;
}

std::string_view bomOf(std::string_view text) {
  return text.starts_with(kBom) ? kBom : std::string_view();
}

}  // namespace

std::string DocumentLines::text() const {
  std::size_t size = bom.size();
  for (const std::string& l : lines) size += l.size();
  std::string out;
  out.reserve(size);
  out += bom;
  for (const std::string& l : lines) out += l;
  return out;
}

DocumentLines righeDi(std::string_view text) {
  DocumentLines doc;
  doc.bom = bomOf(text);
  std::string_view body = bodyOf(text);
  std::size_t start = 0;
  // A final line feed closes the last line without opening an empty one: "a\r\nb\n" gives "a\r\n"
  // and "b\n", two lines.
  while (start < body.size()) {
    std::size_t lf = body.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? body.size() : lf + 1;
    doc.lines.emplace_back(body.substr(start, end - start));
    start = end;
  }
  return doc;
}

std::string_view lineEnd(std::string_view line) {
  // The longer ending is tested first, because a line ending in "\r\n" also ends in "\n".
  if (line.ends_with("\r\n")) return line.substr(line.size() - 2);
  if (line.ends_with('\n')) return line.substr(line.size() - 1);
  return {};
}

std::string_view withoutLineEnd(std::string_view line) {
  return line.substr(0, line.size() - lineEnd(line).size());
}

// A colon splits words even without blanks around it: "a:B" and "a : B" both give "a", ":", "B".
std::vector<std::string> paroleRiga(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (isWhiteSpace(c) || c == ':') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it must be cleared before it collects the
      // next word.
      word.clear();
      if (c == ':') words.emplace_back(":");
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> paroleDi(std::string_view text, std::int64_t n) {
  DocumentLines doc = righeDi(text);
  if (n < 1 || n > static_cast<std::int64_t>(doc.lines.size())) return {};
  return paroleRiga(doc.lines[static_cast<std::size_t>(n - 1)]);
}

std::string togliRighe(std::string_view text, const std::vector<std::int64_t>& numbers) {
  // The set makes repeats harmless, and the numbers refer to the text before any removal, so their
  // order does not matter.
  const std::unordered_set<std::int64_t> gone(numbers.begin(), numbers.end());
  DocumentLines doc = righeDi(text);
  std::string out(doc.bom);
  out.reserve(text.size());
  for (std::size_t i = 0; i < doc.lines.size(); ++i)
    if (gone.count(static_cast<std::int64_t>(i) + 1) == 0) out += doc.lines[i];
  return out;
}

std::string inserisciDopo(std::string_view text, std::int64_t n, std::string_view lines) {
  const std::string_view bom = bomOf(text);
  const std::string_view body = bodyOf(text);
  // The offset where line n+1 starts; the end of the text when there is no such line.
  const std::size_t after = static_cast<std::size_t>(std::max<std::int64_t>(n, 0));
  std::size_t c = 0;
  for (std::size_t seen = 0; seen < after; ++seen) {
    std::size_t lf = body.find('\n', c);
    // Reaching the last line stops the walk, so a huge `n` costs no more than one pass. In
    // "a\nb\n", `n` 1 gives offset 2 and `n` 2 or more gives 4.
    if (lf == std::string_view::npos || lf + 1 == body.size()) {
      c = body.size();
      break;
    }
    c = lf + 1;
  }
  std::string_view sep = "\n";
  // Testing `c > 1` first keeps `c - 2` from wrapping around at the start of the body.
  if (c > 1 && body[c - 1] == '\n' && body[c - 2] == '\r') sep = "\r\n";

  std::string joined;
  // Rewrites the separators inside `lines` to the chosen ending and adds none after the last
  // piece. Empty `lines` therefore still inserts one blank line.
  for (std::size_t from = 0;;) {
    std::size_t lf = lines.find('\n', from);
    joined += lines.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from);
    if (lf == std::string_view::npos) break;
    joined += sep;
    from = lf + 1;
  }
  const bool atLineStart = c == 0 || body[c - 1] == '\n';
  std::string out;
  out.reserve(text.size() + joined.size() + 2);
  out += bom;
  out += body.substr(0, c);
  if (!atLineStart) out += sep;  // the unterminated last line gets its ending first
  out += joined;
  // Exactly one of the two separators is written. Adding "x" at the end of "a\nb" gives "a\nb\nx",
  // so the text still ends without a line feed.
  if (atLineStart) out += sep;
  out += body.substr(c);
  return out;
}

std::optional<std::string> sostituisciRighe(std::string_view text, std::int64_t da, std::int64_t a,
                                            const std::vector<std::string>& newLines) {
  DocumentLines doc = righeDi(text);
  // Checked before the casts, which would turn a zero or negative number into a huge index.
  if (da < 1 || a < da || a > static_cast<std::int64_t>(doc.lines.size())) return std::nullopt;
  const auto first = static_cast<std::size_t>(da - 1);
  const auto last = static_cast<std::size_t>(a - 1);
  // Taken from the first replaced line and given to every new one, so replacing an unterminated
  // last line leaves the text ending in "\n".
  const std::string_view sep = lineEnd(doc.lines[first]) == "\r\n" ? "\r\n" : "\n";
  std::string out(doc.bom);
  out.reserve(text.size());
  for (std::size_t i = 0; i < first; ++i) out += doc.lines[i];
  for (const std::string& l : newLines) {
    out += l;
    out += sep;
  }
  for (std::size_t i = last + 1; i < doc.lines.size(); ++i) out += doc.lines[i];
  return out;
}

std::size_t codePointCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "è" is C3 A8, and only C3
    // counts, giving 1.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimWhiteSpace(std::string_view text) {
  while (!text.empty() && isWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}
