#include "namerule.h"

#include "lex.h"
#include "words.h"

bool validId(std::string_view text) {
  if (text.empty() || firstInvalidUtf8(text) >= 0 || isReservedWord(text)) return false;
  const LexResult lexed = lex(text);
  // The whole text must be that one word: no blank, line end or comment around it.
  return lexed.tokens.size() == 1 && lexed.tokens.front().kind == TokKind::Word &&
         lexed.tokens.front().text == text;
}

bool validName(std::string_view text) { return validId(text) && text.find('-') == std::string_view::npos; }
