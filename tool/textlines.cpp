/*
 * Cuts one shared text into lines by recording only where each line ends. Constructors given
 * content lead to cut, which fills ends_, and operator[] takes a line's start from the end before
 * it. Equality compares lines, not texts, so "a" equals "a\n".
 */
#include "textlines.h"

#include <algorithm>
#include <cstring>

TextLines::TextLines(std::shared_ptr<const std::string> text) : text_(std::move(text)) { cut(); }

TextLines::TextLines(std::string text)
    : TextLines(std::make_shared<const std::string>(std::move(text))) {}

TextLines::TextLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    // The last line gets one too, so an empty last line still counts.
    text += '\n';
  }
  *this = TextLines(std::move(text));
}

namespace {

// The line feeds of a text, found by memchr (a byte-at-a-time count is several times slower).
std::size_t lineFeeds(std::string_view text) {
  std::size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!hit) break;
    ++n;
    p = static_cast<const char*>(hit) + 1;
  }
  return n;
}

}  // namespace

void TextLines::cut() {
  // The pointer must not be null here.
  const std::string_view text = *text_;
  // One extra place for a last line without a line feed.
  ends_.reserve(lineFeeds(text) + 1);
  std::size_t start = 0;
  while (start < text.size()) {
    const void* hit = std::memchr(text.data() + start, '\n', text.size() - start);
    const std::size_t end =
        hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : text.size();
    ends_.push_back(end);
    // Steps over the line feed: "a\n\nb" gives ends 1, 2 and 4.
    start = end + 1;
  }
}

bool operator==(const TextLines& a, const TextLines& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}
