#include "lex.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A byte that can begin a multi-byte sequence: how many continuation bytes follow and the
// lead byte's share of the code point. False for bytes that cannot begin one.
bool utf8Lead(unsigned char b, int& need, char32_t& v) {
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    v = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    v = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    v = b & 0x07;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::int64_t firstInvalidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: most of a document is plain ASCII.
    while (i + 8 <= n) {
      std::uint64_t block;
      std::memcpy(&block, s + i, 8);
      if ((block & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int need;
    char32_t v;
    if (!utf8Lead(b, need, v)) return static_cast<std::int64_t>(i);
    if (i + static_cast<std::size_t>(need) >= n) return static_cast<std::int64_t>(i);
    for (int k = 1; k <= need; ++k) {
      unsigned char c = s[i + k];
      if (c < 0x80 || c > 0xBF) return static_cast<std::int64_t>(i);
      v = (v << 6) | (c & 0x3F);
    }
    if (need == 2 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) return static_cast<std::int64_t>(i);
    if (need == 3 && (v < 0x10000 || v > 0x10FFFF)) return static_cast<std::int64_t>(i);
    i += static_cast<std::size_t>(need) + 1;
  }
  return -1;
}

namespace {

struct LetterRange {
  char32_t lo, hi;
};

constexpr LetterRange kLetters[] = {
#include "letters_table.inc"
};

constexpr bool lettersSorted() {
  for (std::size_t i = 0; i < std::size(kLetters); ++i) {
    if (kLetters[i].lo > kLetters[i].hi) return false;
    if (i > 0 && kLetters[i - 1].hi + 1 >= kLetters[i].lo) return false;
  }
  return true;
}
static_assert(lettersSorted(), "the letter table must be sorted, disjoint and merged");

// Classes of the ASCII bytes, so the common case needs no decoding.
enum : std::uint8_t { kStart = 1, kCont = 2, kSymbol = 4 };

constexpr std::array<std::uint8_t, 128> asciiClasses() {
  std::array<std::uint8_t, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kStart | kCont;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kStart | kCont;
  t['_'] = kStart | kCont;
  for (int c = '0'; c <= '9'; ++c) t[c] = kCont;
  for (char c : std::string_view("()*+,-./:;<=>@[]^{}")) t[static_cast<unsigned char>(c)] = kSymbol;
  return t;
}
constexpr std::array<std::uint8_t, 128> kAscii = asciiClasses();

// The bytes that continue a word by themselves: the ASCII ones of class kCont (every byte
// from 0x80 needs decoding).
constexpr std::array<bool, 256> wordBytes() {
  std::array<bool, 256> t{};
  for (std::size_t c = 0; c < 128; ++c) t[c] = (kAscii[c] & kCont) != 0;
  return t;
}
constexpr std::array<bool, 256> kWordByte = wordBytes();

inline bool isDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }

// The end of the number whose digits start at p: digits, then '.' and digits while they last.
std::size_t scanNumber(const char* s, std::size_t n, std::size_t p) {
  while (p < n && isDigitByte(static_cast<unsigned char>(s[p]))) ++p;
  while (p + 1 < n && s[p] == '.' && isDigitByte(static_cast<unsigned char>(s[p + 1]))) {
    p += 2;
    while (p < n && isDigitByte(static_cast<unsigned char>(s[p]))) ++p;
  }
  return p;
}

// The length of the character at p when it continues a word, else 0; never past the end.
std::size_t wordContAt(std::string_view text, std::size_t p) {
  auto c = static_cast<unsigned char>(text[p]);
  if (c < 0x80) return (kAscii[c] & kCont) ? 1 : 0;
  auto [cp, len] = runeAt(text, p);
  if (!isWordCont(cp)) return 0;
  return std::min(static_cast<std::size_t>(len), text.size() - p);
}

// The end of the word whose first character ends at p.
std::size_t scanWord(std::string_view text, std::size_t p) {
  const char* s = text.data();
  const std::size_t n = text.size();
  while (p < n) {
    // Most of a word: a run of ASCII letters and digits, no decoding.
    while (p < n && kWordByte[static_cast<unsigned char>(s[p])]) ++p;
    if (p == n) break;
    const auto c = static_cast<unsigned char>(s[p]);
    if (c < 0x80) {
      if (c == '-' && p + 1 < n && wordContAt(text, p + 1) != 0) {
        ++p;  // the character after the '-' is taken by the next round
        continue;
      }
      break;
    }
    const std::size_t len = wordContAt(text, p);
    if (len == 0) break;
    p += len;
  }
  return p;
}

}  // namespace

std::string normalizeSource(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Most documents hold no carriage return at all: one copy.
  if (text.find('\r') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::vector<std::string> splitLinesLf(std::string_view text) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t start = 0;
  while (start < text.size()) {
    const void* hit = std::memchr(text.data() + start, '\n', text.size() - start);
    std::size_t end = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
                          : text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string utf8Shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::int64_t bad = firstInvalidUtf8(text); bad >= 0; bad = firstInvalidUtf8(text)) {
    out.append(text.substr(0, static_cast<std::size_t>(bad))).append("\xEF\xBF\xBD");
    text.remove_prefix(static_cast<std::size_t>(bad) + 1);
  }
  return out.append(text);
}

std::pair<char32_t, int> runeAt(std::string_view text, std::size_t i) {
  if (i >= text.size()) return {0xFFFD, 0};
  auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return {b, 1};
  int need;
  char32_t v;
  if (!utf8Lead(b, need, v)) return {b, 1};
  if (i + static_cast<std::size_t>(need) >= text.size()) return {0xFFFD, need + 1};
  for (int k = 1; k <= need; ++k) {
    auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if (c < 0x80 || c > 0xBF) return {0xFFFD, 1};
    v = (v << 6) | (c & 0x3F);
  }
  return {v, need + 1};
}

bool isLetter(char32_t c) {
  if (c < 0x80) return (kAscii[c] & kStart) && c != '_';
  auto it = std::upper_bound(std::begin(kLetters), std::end(kLetters), c,
                             [](char32_t v, const LetterRange& r) { return v < r.lo; });
  return it != std::begin(kLetters) && c <= (it - 1)->hi;
}

bool isCombiningMark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

bool isWordStart(char32_t c) { return c == '_' || isLetter(c); }

bool isWordCont(char32_t c) {
  return (c >= '0' && c <= '9') || c == '_' || isLetter(c) || isCombiningMark(c);
}

bool prevIsWordChar(std::string_view text, std::size_t i) {
  if (i == 0) return false;
  std::size_t j = i - 1;
  while (j > 0 && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) --j;
  return isWordCont(runeAt(text, j).first);
}

Lexer::Lexer(std::string_view text, std::size_t lineCount)
    : text_(text), lineCount_(static_cast<int>(lineCount)), stringLine_(lineCount + 2, false) {}

Lexer::Lexer(std::string_view text, std::size_t lineCount, std::size_t at, int line)
    : text_(text), p_(at), line_(line), lineCount_(static_cast<int>(lineCount)) {
  const std::size_t feed = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  lineStart_ = feed == std::string_view::npos ? 0 : feed + 1;
}

void Lexer::take(Token& t, TokKind kind, std::size_t from, std::size_t to) const {
  t.kind = kind;
  // Appending to the emptied text costs less than a general replace.
  t.text.clear();
  t.text.append(text_.data() + from, to - from);
  t.line = line_;
  t.column = static_cast<int>(from - lineStart_);
  t.endLine = line_;
  t.closed = false;
}

// A string from the quote at p_: no escapes, the next double quote closes, whatever lies
// between.
void Lexer::readString(Token& t) {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  const std::size_t p = p_;
  const int openLine = line_;
  const std::size_t column = p - lineStart_;
  const void* hit = std::memchr(s + p + 1, '"', n - p - 1);
  const std::size_t stop = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s) : n;
  for (std::size_t q = p + 1; q < stop;) {
    const void* lf = std::memchr(s + q, '\n', stop - q);
    if (!lf) break;
    q = static_cast<std::size_t>(static_cast<const char*>(lf) - s) + 1;
    ++line_;
    lineStart_ = q;
  }
  t.kind = TokKind::String;
  t.line = openLine;
  t.column = static_cast<int>(column);
  t.closed = hit != nullptr;
  if (hit) {
    t.text.assign(s + p, stop + 1 - p);
    t.endLine = line_;
    p_ = stop + 1;
  } else {
    t.text.assign(s + p, n - p);
    // A line feed at the very end of the text opens no further line.
    t.endLine = std::min(line_, lineCount_);
    if (firstUnclosed_ == 0) firstUnclosed_ = openLine;
    done_ = true;
  }
  if (!stringLine_.empty())
    for (int l = openLine + 1; l <= t.endLine; ++l) stringLine_[static_cast<std::size_t>(l)] = true;
}

bool Lexer::next(Token& t) {
  if (done_) return false;
  const char* s = text_.data();
  const std::size_t n = text_.size();
  // The position lives in a register while blanks and comments are passed over.
  std::size_t p = p_;
  while (p < n) {
    const auto c = static_cast<unsigned char>(s[p]);
    if (c == ' ' || c == '\t') {
      ++p;
      continue;
    }
    if (c == '\n') {
      ++line_;
      lineStart_ = ++p;
      continue;
    }
    if (c == '-' && p + 1 < n) {
      if (s[p + 1] == '-') {  // a comment runs to the line feed, which stays for the loop
        const void* hit = std::memchr(s + p, '\n', n - p);
        p = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s) : n;
        continue;
      }
      if (isDigitByte(static_cast<unsigned char>(s[p + 1])) && !prevIsWordChar(text_, p)) {
        p_ = scanNumber(s, n, p + 1);
        take(t, TokKind::Number, p, p_);
        return true;
      }
    }
    if (c == '"') {
      p_ = p;
      readString(t);
      return true;
    }
    if (isDigitByte(c)) {
      p_ = scanNumber(s, n, p);
      take(t, TokKind::Number, p, p_);
      return true;
    }
    if (c < 0x80) {
      const std::uint8_t cls = kAscii[c];
      if (cls & kStart) {
        p_ = scanWord(text_, p + 1);
        take(t, TokKind::Word, p, p_);
        return true;
      }
      const char next = p + 1 < n ? s[p + 1] : '\0';
      const bool pair = (c == '.' && next == '.') || (c == ':' && next == '=') ||
                        (c == '<' && (next == '=' || next == '>')) ||
                        (c == '>' && next == '=') || (c == '-' && next == '>');
      p_ = p + (pair ? 2 : 1);
      take(t, pair || (cls & kSymbol) ? TokKind::Symbol : TokKind::Other, p, p_);
      return true;
    }
    auto [cp, len] = runeAt(text_, p);
    const std::size_t width = std::min(static_cast<std::size_t>(len), n - p);
    if (isWordStart(cp)) {
      p_ = scanWord(text_, p + width);
      take(t, TokKind::Word, p, p_);
    } else {
      p_ = p + width;
      take(t, TokKind::Other, p, p_);
    }
    return true;
  }
  p_ = p;
  return false;
}

LexResult lex(std::string_view text) {
  LexResult r;
  r.lines = splitLinesLf(text);
  Lexer lexer(text, r.lines.size());
  // Documents hold about one token per five or six bytes: room for that spares copying
  // every token as the vector grows.
  if (!text.empty()) r.tokens.reserve(text.size() / 5 + 8);
  Token t;
  while (lexer.next(t)) r.tokens.push_back(std::move(t));
  r.stringLine = lexer.takeStringLines();
  r.firstUnclosedString = lexer.firstUnclosedString();
  return r;
}
