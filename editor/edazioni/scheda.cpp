/*
 * Each edit turns a document's text, its check report and one declaration into a whole new text.
 * `preparaScheda` finds the block, the declaration is looked up or a place for a new one is worked
 * out, and `righeDichiarazione` writes the card as lines that replace or join those in the text.
 * Removal skips the writing. Line numbers come from the report and are applied to the text, so
 * both must describe the same document.
 */
#include "edazioni/scheda.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "edazioni/blocchi.h"
#include "edazioni/composizione.h"
#include "edazioni/dichiarazioni.h"
#include "edazioni/righe.h"
#include "edazioni/validazione.h"
#include "edtesti.h"

namespace {

// The page's word for the block kind, as the text box reference names it.
std::string pageWord(std::string_view kind) { return kind == "CSC" ? "csc" : "entita"; }

// Nothing is escaped here: the validators refuse a double quote or a line feed, so a card must be
// validated before its lines are written.
std::string inQuotes(std::string_view text) {
  std::string out = "\"";
  out.append(text).append("\"");
  return out;
}

// The first code point of `name`, ASCII letters lower-cased.
std::string firstLetter(std::string_view name) {
  if (name.empty()) return {};
  const auto lead = static_cast<unsigned char>(name.front());
  if (lead < 0x80)
    return std::string(
        1, lead >= 'A' && lead <= 'Z' ? static_cast<char>(lead - 'A' + 'a') : name.front());
  // The lead byte gives the length of the UTF-8 sequence: 0xC3, which opens "é", gives 2, so an id
  // never starts with half a character.
  std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::string(name.substr(0, std::min(len, name.size())));
}

// The line after which a new declaration of `genere` goes: the last line of the block's
// last declaration of that kind outside VARIANT segments; else the line before the
// first VARIANT, else the line before END. Nothing when the block's END cannot be found.
std::optional<std::int64_t> insertionPoint(const Json& report, const Json& block,
                                           CardKind genere) {
  // Guarantees and assumptions sit in one report list, events and states in another, and the two
  // lists name the last-line field differently.
  const bool contract = isContractLine(genere);
  const std::int64_t variants = firstVariantLine(block);
  std::int64_t last = 0;
  for (const Json& item : arr(block, contract ? "garanzie" : "dichiarazioni")) {
    if (lineKind(item) != genere) continue;
    const std::int64_t end = num(item, contract ? "a" : "fino");
    if (beforeVariants(block, end)) last = std::max(last, end);
  }
  if (last > 0) return last;
  if (variants > 1) return variants - 1;

  const std::int64_t v = num(block, "a");
  const std::vector<std::string_view> texts = righeTesto(report);
  if (v >= 2 && v <= static_cast<std::int64_t>(texts.size()) &&
      trimWhiteSpace(riga(v, texts)) == "END")
    return v - 1;
  return std::nullopt;
}

// The prefix of a new declaration's first line: its keyword and id, the ids of
// assumptions in the same column as those of guarantees.
std::string newPrefix(const CardFields& card) {
  if (card.genere == CardKind::guarantee) return "  GUARANTEE " + card.nomeD + ": ";
  if (card.genere == CardKind::assumption) return "  ASSUME    " + card.nomeD + ": ";
  return "  ";
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

EditResult lineChanged(std::int64_t riga, std::string_view name) {
  return refused(tx(Tx::cardLineChanged, {std::to_string(riga), name}));
}

// `decl`'s lines replaced by `card`'s; a range the text no longer has is refused as a
// stale card rather than saved unchanged.
EditResult rewrite(std::string_view text, const CardFields& decl, const CardFields& card,
                   std::string_view name) {
  // The range and the prefix come from `decl`, the declaration as read from the report; `card`
  // supplies only the words after the prefix.
  std::optional<std::string> out =
      sostituisciRighe(text, decl.da, decl.a, righeDichiarazione(card, decl.prefisso));
  if (!out) return lineChanged(decl.da, name);
  return edited(std::move(*out));
}

}  // namespace

std::vector<std::string> righeDichiarazione(const CardFields& card, std::string_view prefix) {
  const std::string p(prefix);
  // Counted in code points, not bytes: an "é" in the id takes two bytes but one column, and a byte
  // count would push the continuation lines one space too far.
  const std::string indent(codePointCount(prefix), ' ');
  const CardKind g = card.genere;
  if (g == CardKind::event) return {p + "EVENT " + std::string(wordOf(card.verso)) + " " + card.nomeD};
  if (g == CardKind::purpose) return {p + inQuotes(card.frase)};
  if (isContractLine(g)) {
    if (card.come == Check::formula) {
      std::vector<std::string> lines;
      for (std::string_view piece : formulaLines(card.frase))
        lines.push_back((lines.empty() ? p : indent) + std::string(piece));
      return lines;
    }
    return {p + "VERBAL " + inQuotes(card.frase),
            indent + "VERIFY BY " + std::string(wordOf(card.come)) + " " + inQuotes(card.chi)};
  }
  // Two types need more than the value as typed: a String is quoted, and a Duration joins number
  // and unit, so 5 and ms end the line with `INITIAL 5 ms`.
  std::string value = card.tipoD == "String"     ? inQuotes(card.valore)
                      : card.tipoD == "Duration" ? card.valore + " " + card.unita
                                                 : card.valore;
  return {p + "STATE " + card.nomeD + " : " + card.tipoD + " INITIAL " + value};
}

// All three must match, because after an edit another declaration may start on the same line. The
// pointer leads into `decls`, which must outlive it.
const CardFields* cercaDich(const std::vector<CardFields>& decls, std::int64_t riga,
                            CardKind genere, std::string_view id) {
  for (const CardFields& d : decls)
    if (d.da == riga && d.genere == genere && d.nomeD == id) return &d;
  return nullptr;
}

LineId ultimoNumero(std::string_view id) {
  std::size_t digits = id.size();
  while (digits > 0 && isDigit(id[digits - 1])) --digits;
  if (digits == id.size() || digits == 0) return LineId{std::string(id), 0};
  std::int64_t number = 0;
  for (char c : id.substr(digits)) {
    const int d = c - '0';
    // Tested before multiplying, since signed overflow is undefined: `number * 10 + d` fits
    // exactly when `number` is at most `(max - d) / 10`.
    if (number > (std::numeric_limits<std::int64_t>::max() - d) / 10)
      return LineId{std::string(id), 0};
    number = number * 10 + d;
  }
  return LineId{std::string(id.substr(0, digits)), number};
}

std::string nuovoId(const Json& block, CardKind genere, std::string_view name) {
  std::vector<std::string> taken;
  std::optional<std::string> guaranteePrefix, assumptionPrefix;
  for (const Json& item : arr(block, "garanzie")) {
    // Every id is noted, whatever its kind or form, so a new guarantee cannot take an assumption's
    // id, nor the reverse.
    taken.push_back(str(item, "id"));
    const LineId parts = ultimoNumero(taken.back());
    if (parts.prefix.empty() || parts.number == 0) continue;
    const CardKind kind = lineKind(item);
    if (kind == CardKind::guarantee && !guaranteePrefix) guaranteePrefix = parts.prefix;
    if (kind == CardKind::assumption && !assumptionPrefix) assumptionPrefix = parts.prefix;
  }
  std::string base = guaranteePrefix ? *guaranteePrefix : firstLetter(name);
  // In a block named Pump without numbered lines, a guarantee starts from p and an assumption from
  // p-a; if its guarantees are g1 and g3, an assumption starts from g-a.
  if (genere == CardKind::assumption) base = assumptionPrefix ? *assumptionPrefix : base + "-a";
  // Gaps are filled: with g1 and g3 taken the answer is g2. The loop ends because `taken` is
  // finite.
  for (std::int64_t n = 1;; ++n) {
    std::string id = base + std::to_string(n);
    if (std::find(taken.begin(), taken.end(), id) == taken.end()) return id;
  }
}

EditResult cambiaScopo(std::string_view text, const Json& report, std::string_view kind,
                       std::string_view name, std::string_view sentence) {
  std::string error;
  const Json* block = preparaScheda(report, kind, name, CardKind::purpose, error);
  if (block == nullptr) return refused(error);
  CardFields card;
  card.genere = CardKind::purpose;
  // Trimmed before validation, so blanks at the ends neither count towards the length limit nor
  // reach the document.
  card.frase = trimWhiteSpace(sentence);
  if (std::string message = validaDich(card, {}); !message.empty()) return refused(message);

  const Json* scopo = objectAt(*block, "scopo");
  if (scopo == nullptr)
    return edited(inserisciDopo(text, num(*block, "da"), "  PURPOSE " + inQuotes(card.frase)));

  const std::vector<CardFields> decls = dichiarazioniNote(report, *block);
  const CardFields* found = cercaDich(decls, num(*scopo, "riga"), CardKind::purpose, "");
  if (found == nullptr) {
    TextBoxRef box;
    riferisci(box, pageWord(kind), std::string(name), num(*scopo, "riga"), num(*scopo, "fino"));
    return refused(tx(Tx::purposeInTextBox, {name}), box);
  }
  return rewrite(text, *found, card, name);
}

EditResult aggiungiDich(std::string_view text, const Json& report, std::string_view kind,
                        std::string_view name, const CardFields& card, std::string& writtenId) {
  std::string error;
  const Json* block = preparaScheda(report, kind, name, card.genere, error);
  if (block == nullptr) return refused(error);
  const CardKind g = card.genere;
  // Only these four are added through the card; a purpose is set with cambiaScopo.
  if (!isContractLine(g) && !isNamedDeclaration(g)) return refused(tx(Tx::unknownKind));

  CardFields copy = card;
  // The id is chosen here and replaces whatever the card brought.
  if (isContractLine(g)) copy.nomeD = nuovoId(*block, g, name);
  if (std::string message = validaDich(copy, nomiUsati(*block, 0)); !message.empty())
    return refused(message);

  const std::optional<std::int64_t> after = insertionPoint(report, *block, g);
  if (!after) {
    TextBoxRef box;
    const std::int64_t v = num(*block, "a");
    // The box is set only when the block's last line lies within the report's text; otherwise its
    // `da` stays 0, meaning none.
    if (v >= 1 && v <= static_cast<std::int64_t>(righeTesto(report).size()))
      riferisci(box, pageWord(kind), std::string(name), v, v);
    return refused(tx(Tx::endLineMissing, {name}), box);
  }
  // Reached only past the refusals above, so a refused edit leaves the caller's `writtenId`
  // untouched.
  writtenId = copy.nomeD;
  return edited(inserisciDopo(text, *after, joinLines(righeDichiarazione(copy, newPrefix(copy)))));
}

EditResult cambiaDich(std::string_view text, const Json& report, std::string_view kind,
                      std::string_view name, std::int64_t riga, std::string_view vecchio,
                      const CardFields& card) {
  std::string error;
  const Json* block = preparaScheda(report, kind, name, card.genere, error);
  if (block == nullptr) return refused(error);
  const std::vector<CardFields> decls = dichiarazioniNote(report, *block);
  const CardFields* found = cercaDich(decls, riga, card.genere, vecchio);
  if (found == nullptr) return lineChanged(riga, name);
  if (found->contratto) return refused(tx(Tx::lineApprovedChange));

  CardFields copy = card;
  const bool named = isNamedDeclaration(card.genere);
  if (isContractLine(card.genere)) copy.nomeD = vecchio;  // an id never changes
  // For an event or a state, its own line is left out of the taken names, and the name found in
  // the document goes in as `kept`, so a name the stricter rule for new ones refuses can stay if
  // unaltered.
  if (std::string message = validaDich(copy, nomiUsati(*block, named ? riga : 0), found->nomeD);
      !message.empty())
    return refused(message);
  return rewrite(text, *found, copy, name);
}

EditResult togliDich(std::string_view text, const Json& report, std::string_view kind,
                     std::string_view name, std::int64_t riga, CardKind genere,
                     std::string_view vecchio) {
  std::string error;
  const Json* block = preparaScheda(report, kind, name, genere, error);
  if (block == nullptr) return refused(error);
  if (genere == CardKind::purpose) return refused(tx(Tx::purposeNotRemovable));
  const std::vector<CardFields> decls = dichiarazioniNote(report, *block);
  const CardFields* found = cercaDich(decls, riga, genere, vecchio);
  if (found == nullptr) return lineChanged(riga, name);
  if (found->contratto) return refused(tx(Tx::lineApprovedRemove));
  // Lines the text no longer has: the card is stale, and removing fewer lines than it
  // shows would leave half a declaration behind.
  if (found->a > static_cast<std::int64_t>(righeDi(text).lines.size()))
    return lineChanged(riga, name);
  // The whole range goes, since a formula or a sentence with its VERIFY line can span several
  // lines: `da` 12 and `a` 14 give 12, 13 and 14.
  std::vector<std::int64_t> lines;
  for (std::int64_t n = found->da; n <= found->a; ++n) lines.push_back(n);
  return edited(togliRighe(text, lines));
}
