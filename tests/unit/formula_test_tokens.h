// Hand-built tokens for the formula checker's tests.
#pragma once

#include <string>
#include <vector>

#include "lex.h"

namespace fmt_tokens {

// The token starts and ends on the same line. `closed` is true for a String alone, so words,
// numbers and symbols carry false.
inline Token tok(TokKind kind, std::string text, int line = 1, int column = 0) {
  Token t;
  t.kind = kind;
  t.text = std::move(text);
  t.line = line;
  t.endLine = line;
  t.column = column;
  t.closed = kind == TokKind::String;
  return t;
}
inline Token W(std::string text, int line = 1, int column = 0) {
  return tok(TokKind::Word, std::move(text), line, column);
}
inline Token N(std::string text, int line = 1, int column = 0) {
  return tok(TokKind::Number, std::move(text), line, column);
}
inline Token S(std::string text, int line = 1, int column = 0) {
  return tok(TokKind::Symbol, std::move(text), line, column);
}
inline Token Q(std::string text, int line = 1, int column = 0) {
  return tok(TokKind::String, std::move(text), line, column);
}

// Tokens from a compact layout: "w:Integer s:[ n:0 s:.. n:10 s:] q:\"x\"", all on line 1,
// columns counting up.
inline std::vector<Token> toks(const std::string& layout) {
  std::vector<Token> out;
  std::size_t i = 0;
  int column = 0;
  while (i < layout.size()) {
    while (i < layout.size() && layout[i] == ' ') ++i;
    // Trailing spaces leave nothing to read; without this stop the empty item would make
    // `substr(2)` throw.
    if (i >= layout.size()) break;
    std::size_t end = layout.find(' ', i);
    if (end == std::string::npos) end = layout.size();
    std::string item = layout.substr(i, end - i);
    // The first character picks the kind and the text starts at the third, so `s::` gives the
    // symbol `:`. An item of one character makes `substr` throw std::out_of_range.
    char k = item[0];
    std::string text = item.substr(2);
    TokKind kind = k == 'w'   ? TokKind::Word
                   : k == 'n' ? TokKind::Number
                   : k == 's' ? TokKind::Symbol
                   : k == 'q' ? TokKind::String
                              : TokKind::Other;
    out.push_back(tok(kind, text, 1, column));
    // Columns follow the texts, not the layout: in `w:a w:bc` the tokens stand at 0 and 2, and a
    // next one would stand at 5.
    column += static_cast<int>(text.size()) + 1;
    i = end;
  }
  return out;
}

}  // namespace fmt_tokens
