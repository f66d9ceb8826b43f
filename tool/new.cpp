#include "new.h"

#include "lex.h"
#include "safe.h"
#include "sys.h"
#include "testi.h"
#include "words.h"

bool validName(std::string_view text) {
  if (text.empty() || firstInvalidUtf8(text) >= 0 || isReservedWord(text)) return false;
  LexResult lexed = lex(text);
  if (lexed.tokens.size() != 1) return false;
  const Token& only = lexed.tokens.front();
  // The whole text must be that one word: no blank, line end or comment around it.
  return only.kind == TokKind::Word && only.text == text && text.find('-') == std::string_view::npos;
}

std::string skeleton(std::string_view name) { return testo(10, {name}); }

void runNew(const Args& args) {
  if (args.size() != 1) die(testo(12), 2);
  const std::string& name = args[0];
  if (!validName(name)) die(testo(13, {name}), 2);
  // Documents stay portable to systems that reserve these names.
  if (isDeviceName(name)) die(testo(14, {name}), 2);
  const std::string path = name + ".csc";
  std::string errText;
  switch (createExclusive(path, skeleton(name), errText)) {
    case CreateOutcome::Created:
      writeFd(1, testo(11, {path}) + "\n");
      exitProcess(0);
    case CreateOutcome::Exists:
      die(testo(15, {path}), 1);
    case CreateOutcome::Failed:
      break;
  }
  die(testo(16, {path, errText}), 1);
}
