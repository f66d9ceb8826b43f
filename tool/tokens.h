// Tests on single tokens, shared by every reader of statements and formulas.
#pragma once

#include <cstring>
#include <string_view>

#include "lex.h"
#include "words.h"

// Always inline: the words asked for are short constants, so the length test and the byte
// comparison fold into a few instructions at each call; a call of its own (and memcmp's)
// cost more than the comparison.
[[gnu::always_inline]] constexpr bool sameText(std::string_view have, std::string_view want) {
  if (have.size() != want.size()) return false;
  for (std::size_t i = 0; i < want.size(); ++i)
    if (have[i] != want[i]) return false;
  return true;
}
/// The token is a word whose text is exactly `word` (case matters).
[[gnu::always_inline]] inline bool isW(const Token& t, std::string_view word) {
  return t.kind == TokKind::Word && sameText(t.text, word);
}
/// The token is a symbol whose text is exactly `text`.
[[gnu::always_inline]] inline bool isS(const Token& t, std::string_view text) {
  return t.kind == TokKind::Symbol && sameText(t.text, text);
}
/// A name: a word that is not a reserved word and holds no "-".
bool isName(const Token& t);
