/*
 * Tells names from other words, refusing hyphenated and reserved ones.
 */
#include "tokens.h"

bool isName(const Token& t) {
  return t.kind == TokKind::Word && t.text.find('-') == std::string::npos &&
         !isReservedWord(t.text);
}
