/*
 * Decides whether a card may be written, and answers with the message of the first rule it breaks.
 * An edit calls `preparaScheda` first, because the block it returns is what `nomiUsati` reads the
 * taken names from; `validaDich` then picks the field checks that the card's kind needs. The
 * checks keep no state, and the order of their tests decides which message the person sees.
 */
#include "edazioni/validazione.h"

#include <algorithm>

#include "edazioni/blocchi.h"
#include "edazioni/letture.h"
#include "edazioni/righe.h"
#include "edazioni/riservate.h"
#include "edtesti.h"
#include "namerule.h"

namespace {

// Takes an unsigned byte because plain `char` may be signed: the bytes of an accented letter would
// then be negative and count as control characters.
bool isControl(unsigned char b) { return b < 0x20 || b == 0x7F; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The rules of a sentence past its being blank: its length, then its first quote or
// control character.
std::string sentenceBody(std::string_view text, std::size_t max) {
  if (codePointCount(text) > max) return tx(Tx::formTooLong, {std::to_string(max)});
  for (char c : text) {
    if (c == '"') return tx(Tx::formNoQuotes);
    if (isControl(static_cast<unsigned char>(c))) return tx(Tx::formOneLine);
  }
  return {};
}

}  // namespace

const Json* preparaScheda(const Json& report, std::string_view kind, std::string_view name,
                          CardKind genere, std::string& error) {
  const Json* block = bloccoDi(report, kind, name);
  if (block == nullptr) {
    error = tx(Tx::blockNotInFile, {name});
    return nullptr;
  }
  // A guarantee or a purpose passes for either kind of block. On success `error` is left as it
  // was.
  if ((genere == CardKind::assumption || isNamedDeclaration(genere)) && kind != "CSC") {
    error = tx(Tx::declarationsOnlyInCsc);
    return nullptr;
  }
  return block;
}

std::vector<std::string> nomiUsati(const Json& block, std::int64_t line) {
  std::vector<std::string> taken;
  for (const Json& d : arr(block, "dichiarazioni")) {
    // Left out by line, not by name: a second declaration of the same name on another line still
    // counts as taken.
    if (isNamedDeclaration(lineKind(d)) && num(d, "riga") != line) taken.push_back(str(d, "nome"));
  }
  return taken;
}

std::string validaFrase(std::string_view text, std::size_t max) {
  if (trimWhiteSpace(text).empty()) return tx(Tx::formWriteSentence);
  return sentenceBody(text, max);
}

std::string validaFormula(std::string_view text) {
  if (trimWhiteSpace(text).empty()) return tx(Tx::formWriteFormula);
  // Measured on the text as sent, so blanks at the ends count here even though `formulaLines`
  // drops them.
  if (codePointCount(text) > 400) return tx(Tx::formTooLong, {"400"});
  for (char c : text)
    if (c != '\n' && isControl(static_cast<unsigned char>(c))) return tx(Tx::formBadCharacter);

  const std::vector<std::string_view> lines = formulaLines(text);
  if (lines.size() > 8) return tx(Tx::formAtMostEightLines);
  // Line feeds at either end are already gone, so an empty piece is a gap inside the formula: "a",
  // two line feeds and "b" give three lines, the middle one empty.
  for (std::string_view l : lines)
    if (l.empty()) return tx(Tx::formNoEmptyLines);
  return {};
}

std::vector<std::string_view> formulaLines(std::string_view formula) {
  const std::size_t first = formula.find_first_not_of(" \n");
  // A blank formula still gives one empty line, so callers can count on at least one element.
  if (first == std::string_view::npos) return {std::string_view()};
  // The views point into the caller's text, which must outlive them. " x > 0 " and "y " on two
  // lines come out as "x > 0" and "y".
  formula = formula.substr(first, formula.find_last_not_of(" \n") - first + 1);
  std::vector<std::string_view> lines;
  for (std::size_t from = 0;;) {
    const std::size_t lf = formula.find('\n', from);
    lines.push_back(trimWhiteSpace(
        formula.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from)));
    if (lf == std::string_view::npos) break;
    from = lf + 1;
  }
  return lines;
}

std::string validaNomeD(std::string_view name, const std::vector<std::string>& taken,
                        std::string_view kept) {
  if (name.empty()) return tx(Tx::formWriteName);
  // For a new declaration `kept` is empty and `name` is not, so the strict branch below applies.
  if (name == kept) {
    // The name the tool took, left as it is: the tool's rule.
    if (!validName(name)) return tx(Tx::formNameInvalid, {name});
  } else {
    const bool wellFormed = name.size() <= 64 && isAsciiLetter(name.front()) &&
                            std::all_of(name.begin(), name.end(), [](char c) {
                              return isAsciiLetter(c) || isDigit(c) || c == '_';
                            });
    if (!wellFormed) return tx(Tx::formNameInvalid, {name});
    if (riservata(name)) return tx(Tx::formKeyword, {name});
    if (name == "s" || name == "ms") return tx(Tx::formTimeUnit, {name});
  }
  // Applies to a kept name too: if another line declares the same name, the change is refused.
  if (std::find(taken.begin(), taken.end(), name) != taken.end()) return tx(Tx::formNameTaken);
  return {};
}

std::string validaValore(std::string_view tipoD, std::string_view valore, std::string_view unita) {
  if (tipoD == "Boolean")
    return valore == "true" || valore == "false" ? std::string() : tx(Tx::formChooseYesNo);
  if (tipoD == "Integer") {
    const std::string_view digits = senzaSegno(valore);
    // The limit of 18 counts any sign, so the digits fit a signed 64-bit integer.
    const bool ok = !digits.empty() && valore.size() <= 18 &&
                    std::all_of(digits.begin(), digits.end(), isDigit);
    return ok ? std::string() : tx(Tx::formWriteInteger);
  }
  if (tipoD == "Real")
    return valore.size() <= 24 && numeroOk(senzaSegno(valore)) ? std::string()
                                                               : tx(Tx::formWriteReal);
  if (tipoD == "String") {
    // A string value may be empty or spaces; every other rule of a sentence holds, so a
    // line feed or tab never lands between its quotes.
    return sentenceBody(valore, 400);
  }
  if (tipoD == "Duration") {
    if (!numeroOk(valore) || valore.size() > 24) return tx(Tx::formWriteDuration);
    return unita == "s" || unita == "ms" ? std::string() : tx(Tx::formChooseUnit);
  }
  return tx(Tx::formChooseType);
}

std::string validaDich(const CardFields& card, const std::vector<std::string>& taken,
                       std::string_view kept) {
  switch (card.genere) {
    case CardKind::purpose:
      return validaFrase(card.frase, 200);
    case CardKind::state: {
      std::string message = validaNomeD(card.nomeD, taken, kept);
      return message.empty() ? validaValore(card.tipoD, card.valore, card.unita) : message;
    }
    case CardKind::event: {
      std::string message = validaNomeD(card.nomeD, taken, kept);
      if (!message.empty()) return message;
      return card.verso != EventDirection::none ? std::string() : tx(Tx::formChooseDirection);
    }
    case CardKind::guarantee:
    case CardKind::assumption:
      // Comes first because a formula has no VERIFY sentence, and may hold line feeds and quotes
      // that `validaFrase` refuses.
      if (card.come == Check::formula) return validaFormula(card.frase);
      if (std::string message = validaFrase(card.frase, 400); !message.empty()) return message;
      if (card.come == Check::none) return tx(Tx::formChooseCheck);
      return validaFrase(card.chi, 400);
    case CardKind::none:
      break;
  }
  return tx(Tx::unknownKind);
}
