// Tests on single tokens, shared by every reader of statements and formulas.
#pragma once

#include <cstring>
#include <string_view>

#include "lex.h"
#include "words.h"

// Inline: the words asked for are constants, so the length test and the byte comparison
// fold into a few instructions at each call.
inline bool sameText(const std::string& have, std::string_view want) {
  return have.size() == want.size() && std::memcmp(have.data(), want.data(), want.size()) == 0;
}
/// The token is a word whose text is exactly `word` (case matters).
inline bool isW(const Token& t, std::string_view word) {
  return t.kind == TokKind::Word && sameText(t.text, word);
}
/// The token is a symbol whose text is exactly `text`.
inline bool isS(const Token& t, std::string_view text) {
  return t.kind == TokKind::Symbol && sameText(t.text, text);
}
/// A name: a word that is not a reserved word and holds no "-".
bool isName(const Token& t);
