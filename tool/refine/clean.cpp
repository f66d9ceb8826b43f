// Display cleaning of outside text.
#include "refine/clean.h"

#include "lex.h"

namespace {

// Turns outside text into text that can be shown. sanitize replaces what is invalid or a control
// character, shorten puts that result on one line and cuts it, and shown is shorten with a fixed
// limit. The order matters: code points are counted by their first bytes, which is exact only once
// the text is valid UTF-8.
constexpr std::string_view kLineMark = "\xE2\x86\xB5";  // ↵
constexpr std::string_view kCutMark = "\xE2\x80\xA6";   // …
constexpr std::size_t kShownLimit = 80;

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::size_t runes(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += !isContinuation(static_cast<unsigned char>(c));
  return n;
}

bool isControlRune(char32_t c) {
  return (c < 0x20 && c != U'\t' && c != U'\n') || (c >= 0x7F && c <= 0x9F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string sanitize(std::string_view text) {
  std::string out;
  // Each input byte gives one output byte, copied or "?", so the length stays the same.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += isControlRune(b) ? '?' : static_cast<char>(b);
      ++i;
      continue;
    }
    // Only a complete, valid sequence is copied; anything else costs its first byte a "?".
    if (firstInvalidUtf8(text.substr(i, 4)) == 0) {
      out += '?';
      ++i;
      continue;
    }
    auto [c, len] = runeAt(text, i);
    if (isControlRune(c)) {
      // The continuation bytes left behind are invalid on their own: one "?" each.
      out += '?';
      ++i;
      continue;
    }
    out.append(text.substr(i, static_cast<std::size_t>(len)));
    i += static_cast<std::size_t>(len);
  }
  return out;
}

std::string shorten(std::string_view text, std::size_t n) {
  std::string clean = sanitize(text);
  std::string out;
  out.reserve(clean.size());
  std::size_t count = 0;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(clean[i]);
    if (!isContinuation(b)) {
      // The cut is made only when one more code point begins, so a text of exactly n stays whole:
      // with n = 3, "abc" is kept and "abcd" becomes "abc…". The mark comes on top of the n.
      if (count == n) return out + std::string(kCutMark);
      ++count;
    }
    if (b == '\n')
      out += kLineMark;
    else
      out += static_cast<char>(b);
  }
  return out;
}

std::string shown(std::string_view text) { return shorten(text, kShownLimit); }
