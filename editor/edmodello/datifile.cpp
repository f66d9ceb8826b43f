/*
 * Walks a check report once and keeps what the cards look up later: pointers to its lines, the
 * reasons that block approval, the pending details and why a line was not recognised.
 */
#include "edmodello/datifile.h"

#include "edazioni/rapporto.h"
#include "edazioni/righe.h"
#include "edtesti.h"


std::vector<ErroreBlocco> erroriIn(const Json& report, std::int64_t da, std::int64_t a) {
  std::vector<ErroreBlocco> out;
  for (const Json& e : requireArr(requireObj(report, "rapporto"), "errori")) {
    const std::int64_t riga = num(e, "riga");
    if (riga >= da && riga <= a) out.push_back(ErroreBlocco{riga, str(e, "codice"), str(e, "messaggio")});
  }
  return out;
}

DatiFile::DatiFile(const Json& r) : report(&r), testi(righeTesto(r)), citazioni(r) {
  const Json& lines = requireArr(r, "righe");
  righe.reserve(lines.size());
  for (const Json& line : lines) {
    righe.emplace_back(num(line, "n"), &line);
    // One line out of place clears the flag for good: with "n" values 1, 3 the second element
    // holds 3 while the size is 2, so readers can no longer index by line number.
    righeInOrdine = righeInOrdine && righe.back().first == static_cast<std::int64_t>(righe.size());
  }
  const Json& rapporto = requireObj(r, "rapporto");
  blocca = Json::array();
  for (const Json& e : requireArr(rapporto, "errori"))
    blocca.push_back(tx(Tx::modelLineError, {std::to_string(num(e, "riga")), str(e, "messaggio")}));
  for (const Json& u : requireArr(rapporto, "non_riconosciute")) {
    blocca.push_back(
        tx(Tx::modelLineUnrecognised, {std::to_string(num(u, "riga")), trimWhiteSpace(str(u, "testo"))}));
    // A second entry for the same line replaces the reason here, though blocca keeps a message for
    // each.
    nonRiconosciute[num(u, "riga")] = str(u, "motivo");
  }
  for (const Json& h : requireArr(rapporto, "ipotesi")) {
    const std::string tipo = str(h, "tipo");
    if (tipo == "DEFINE" || tipo == "SCENARIO") dettagliPendenti.insert(num(h, "riga"));
  }
  // Walked by every card: a report without them fails here, before any card is made.
  requireArr(rapporto, "da_giudicare");
  for (const Json& e : requireArr(rapporto, "non_eseguiti")) requireArr(e, "righe");
}
