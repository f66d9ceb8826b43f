// Tests on single tokens, shared by every reader of statements and formulas.
#pragma once

#include <string_view>

#include "lex.h"
#include "words.h"

/// The token is a word whose text is exactly `word` (case matters).
bool isW(const Token& t, std::string_view word);
/// The token is a symbol whose text is exactly `text`.
bool isS(const Token& t, std::string_view text);
/// A name: a word that is not a reserved word and holds no "-".
bool isName(const Token& t);
