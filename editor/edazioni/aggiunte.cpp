/*
 * Builds the text for additions to a document: a fresh entity file, a connector line or a part
 * line. Both edits of an existing entity find its block in the check report, refuse when the block
 * is missing or already holds the item, choose the line to insert after and pass the new text to
 * inserisciDopo. Line numbers from the report are applied directly to the text, so the two must
 * describe the same document.
 */
#include "edazioni/aggiunte.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "edazioni/blocchi.h"
#include "edazioni/composizione.h"
#include "edazioni/posti.h"
#include "edazioni/righe.h"
#include "edtesti.h"

bool scopoValido(std::string_view sentence) {
  if (trimWhiteSpace(sentence).empty() || codePointCount(sentence) > 200) return false;
  return std::none_of(sentence.begin(), sentence.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed,
    // and b < 0x20 would reject accented letters. A double quote is barred because nuovaEntita
    // puts the purpose between quotes without escaping.
    return b < 0x20 || b == '"' || b == 0x7F;
  });
}

std::string nuovaEntita(std::string_view name, std::string_view purpose) {
  std::string text;
  text.append("ENTITY ").append(name).append(" VERSION 0.1\n");
  text.append("  PURPOSE \"").append(purpose).append("\"\n");
  text.append("END\n");
  return text;
}

// Lines inside a VARIANT segment never decide where a new line goes: one written after
// them would belong to that segment's choice alone.

EditResult aggiungiPubblico(std::string_view text, const Json& report, std::string_view entity,
                            std::string_view connector, std::string_view side) {
  const Json* block = bloccoEntita(report, entity);
  if (block == nullptr) return refused(tx(Tx::entityNotInFile, {entity}));
  const std::optional<Side> lato = sideOf(side);
  if (!lato) return refused(tx(Tx::invalidSide, {side}));
  // The loop only moves this line down. With the heading ending on 3 and connectors on 5 and 8,
  // the new line follows 8; a VARIANT on 7 would leave it after 5.
  std::int64_t after = dopoIntestazione(report, *block);
  for (const PublicLine& l : publicLines(report, *block)) {
    // Tested before the variant check, so the same connector and side inside a VARIANT segment
    // also refuses the edit.
    if (l.lato == *lato && l.nome == connector)
      return refused(
          tx(*lato == Side::offers ? Tx::alreadyProvides : Tx::alreadyUses, {entity, connector}));
    if (beforeVariants(*block, l.riga)) after = std::max(after, l.riga);
  }
  std::string line = "  ";
  line.append(side).append(" ").append(connector);
  return edited(inserisciDopo(text, after, line));
}

EditResult aggiungiParte(std::string_view text, const Json& report, std::string_view entity,
                         std::string_view place, std::string_view type,
                         std::string_view multiplicity) {
  const Json* block = bloccoEntita(report, entity);
  if (block == nullptr) return refused(tx(Tx::entityNotInFile, {entity}));
  std::int64_t section = composedOfLine(report, *block);
  // A section inside a VARIANT segment counts as none, so a common one is written above it.
  if (!beforeVariants(*block, section)) section = 0;
  std::int64_t lastPlace = 0;
  for (const Json& c : arr(*block, "citazioni")) {
    if (citationKind(c) != CitationKind::part) continue;
    if (str(c, "parte") == place) return refused(tx(Tx::partExists, {entity, place}));
    if (beforeVariants(*block, num(c, "riga"))) lastPlace = std::max(lastPlace, num(c, "riga"));
  }
  // Places whose entity the report could not check have no citation, yet they are parts.
  const std::vector<std::int64_t> unchecked = righePartiMancanti(text, report, *block);
  if (!unchecked.empty()) {
    const DocumentLines doc = righeDi(text);
    for (std::int64_t n : unchecked) {
      // Report lines count from 1, the vector from 0.
      if (postoDiRiga(withoutLineEnd(doc.lines[static_cast<std::size_t>(n - 1)])).posto == place)
        return refused(tx(Tx::partExists, {entity, place}));
      if (beforeVariants(*block, n)) lastPlace = std::max(lastPlace, n);
    }
  }

  std::string line = "    ";
  line.append(place).append(" : ").append(type);
  if (!multiplicity.empty()) line.append(" [").append(multiplicity).append("]");
  // With the section on 6 and places on 7 and 9, the line goes after 9; an empty section takes it
  // right after 6.
  if (section >= 1) return edited(inserisciDopo(text, std::max(section, lastPlace), line));

  std::int64_t after = dopoIntestazione(report, *block);
  for (const PublicLine& l : publicLines(report, *block))
    if (beforeVariants(*block, l.riga)) after = std::max(after, l.riga);
  return edited(inserisciDopo(text, after, "  COMPOSED OF\n" + line));
}
