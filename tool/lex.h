// Tokens of a document. The lexer never fails: every byte ends up in a token, a comment,
// or is a blank, tab or line feed. Columns are byte offsets from the start of the line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class TokKind : std::uint8_t { Word = 0, Number = 1, String = 2, Symbol = 3, Other = 4 };

struct Token {
  std::string text;  // the bytes as written; a string keeps its quotes
  int line = 0;      // from 1
  int column = 0;    // byte offset in the line, from 0
  int endLine = 0;   // differs from line only for a string over several lines
  TokKind kind = TokKind::Other;  // after the numbers, so a token packs into 48 bytes
  bool closed = false;  // a string whose closing quote was found
};

/// A run of tokens that belongs to someone else (a statement's share of the lexer's list).
using TokenSpan = std::span<const Token>;

struct LexResult {
  std::vector<std::string> lines;
  std::vector<Token> tokens;
  /// Indexed by line number (size lines+2): the line begins inside a string opened earlier.
  std::vector<bool> stringLine;
  /// The line where an unclosed string starts; 0 when every string is closed.
  int firstUnclosedString = 0;
};

/// Drops a leading byte-order mark and the carriage return of every CR LF.
std::string normalizeSource(std::string_view text);
/// The text cut at line feeds; a final line feed adds no empty line.
std::vector<std::string> splitLinesLf(std::string_view text);
/// Lexes a valid UTF-8 text as it is.
LexResult lex(std::string_view text);

/// Reads a text's tokens one at a time, in order, for a reader that keeps only the tokens
/// it still needs. Gives the same tokens as `lex`.
class Lexer {
 public:
  /// `lineCount`: the number of lines `splitLinesLf` cuts the text into.
  Lexer(std::string_view text, std::size_t lineCount);
  /// Reads on from byte `at` of `text`, where a token read before on line `line` begins.
  /// Keeps no table of the lines that begin inside a string.
  Lexer(std::string_view text, std::size_t lineCount, std::size_t at, int line);
  /// Reads the next token into `t`; false at the end of the text.
  bool next(Token& t);
  /// Line j begins inside a string opened earlier; known once that string has been read.
  bool inString(std::size_t j) const { return j < stringLine_.size() && stringLine_[j]; }
  /// The line where an unclosed string starts; 0 while every string read is closed.
  int firstUnclosedString() const { return firstUnclosed_; }
  /// Gives up the table of lines that begin inside a string (`LexResult::stringLine`).
  std::vector<bool> takeStringLines() { return std::move(stringLine_); }

 private:
  void take(Token& t, TokKind kind, std::size_t from, std::size_t to) const;
  void readString(Token& t);

  std::string_view text_;
  std::size_t p_ = 0;
  std::size_t lineStart_ = 0;
  int line_ = 1;
  int lineCount_ = 0;
  bool done_ = false;  // an unclosed string ran to the end
  std::vector<bool> stringLine_;
  int firstUnclosed_ = 0;
};
/// Decodes the UTF-8 sequence at byte i: (code point, length in bytes). A sequence cut off
/// by the end gives U+FFFD with the length its first byte announces; a byte that cannot
/// begin a sequence gives its own value, length 1; a broken sequence gives U+FFFD, length 1.
std::pair<char32_t, int> runeAt(std::string_view text, std::size_t i);
/// A letter of Unicode 12.1: general category Lu, Ll, Lt, Lm or Lo.
bool isLetter(char32_t c);
/// A code point of the five combining-mark blocks that may continue a word.
bool isCombiningMark(char32_t c);
/// '_' or a letter.
bool isWordStart(char32_t c);
/// An ASCII digit, '_', a letter or a combining mark.
bool isWordCont(char32_t c);
/// Whether the character before byte i can continue a word.
bool prevIsWordChar(std::string_view text, std::size_t i);
/// The byte index where the first invalid UTF-8 sequence begins, or -1.
std::int64_t firstInvalidUtf8(std::string_view text);
/// The text with each byte that begins no valid UTF-8 sequence shown as U+FFFD.
std::string utf8Shown(std::string_view text);
