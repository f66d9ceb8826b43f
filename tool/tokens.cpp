#include "tokens.h"

bool isW(const Token& t, std::string_view word) {
  return t.kind == TokKind::Word && t.text == word;
}

bool isS(const Token& t, std::string_view text) {
  return t.kind == TokKind::Symbol && t.text == text;
}

bool isName(const Token& t) {
  return t.kind == TokKind::Word && t.text.find('-') == std::string::npos &&
         !isReservedWord(t.text);
}
