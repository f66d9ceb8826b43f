/*
 * Turns a block's report entries into cards. The report supplies the kind and the lines of each
 * declaration, and the readers then take the fields from the text itself, so a declaration they
 * cannot read gets no card. Approved contract lines skip that reading.
 */
#include "edazioni/dichiarazioni.h"

#include <algorithm>
#include <string_view>

#include "edazioni/letture.h"

std::vector<CardFields> dichiarazioniNote(const Json& report, const Json& block) {
  const std::vector<std::string_view> texts = righeTesto(report);
  std::vector<CardFields> found;

  if (const Json* scopo = objectAt(block, "scopo")) {
    CardFields card;
    card.genere = CardKind::purpose;
    card.da = num(*scopo, "riga");
    card.a = num(*scopo, "fino");
    // A purpose that spans lines gets no card, since leggiScopo sees one line only.
    if (card.a == card.da && leggiScopo(riga(card.da, texts), card)) found.push_back(std::move(card));
  }

  for (const Json& item : arr(block, "garanzie")) {
    const CardKind kind = lineKind(item);
    if (!isContractLine(kind)) continue;
    CardFields card;
    card.genere = kind;
    card.da = num(item, "da");
    card.a = num(item, "a");
    card.nomeD = str(item, "id");
    // Kept without parsing, so an approved line has a card even when its wording or layout would
    // fail the checks below.
    if (approved(item)) {
      card.contratto = true;
      found.push_back(std::move(card));
      continue;
    }
    const Json* detailed = member(item, "dettaglia");
    const bool detailsNone = detailed == nullptr || detailed->is_null();
    // The shape must be exactly two lines, such as 10 and 11: the statement, then its VERIFY BY. A
    // missing "dettaglia" and a null one count the same.
    if (card.a == card.da + 1 && detailsNone && num(item, "livello") == 0 &&
        leggiPromessa(riga(card.da, texts), riga(card.a, texts), card))
      found.push_back(std::move(card));
  }

  for (const Json& item : arr(block, "dichiarazioni")) {
    const CardKind kind = lineKind(item);
    if (!isNamedDeclaration(kind) || num(item, "riga") != num(item, "fino")) continue;
    CardFields card;
    card.genere = kind;
    card.da = card.a = num(item, "riga");
    const std::string_view line = riga(card.da, texts);
    const bool read = kind == CardKind::event ? leggiEvento(line, card) : leggiStato(line, card);
    // Only a name as the tool took it (no index, nothing else about it) is the card's to keep.
    if (read && card.nomeD == str(item, "nome")) found.push_back(std::move(card));
  }

  std::stable_sort(found.begin(), found.end(),
                   [](const CardFields& x, const CardFields& y) { return x.da < y.da; });
  return found;
}

std::vector<const Json*> righeApprovateSue(const Json& block) {
  std::vector<const Json*> own;
  // The pointers lead into the report's own elements, so they are valid only while the report
  // lives unchanged.
  for (const Json& item : arr(block, "garanzie"))
    if (approved(item) && str(item, "stato_di") == "suo") own.push_back(&item);
  return own;
}
