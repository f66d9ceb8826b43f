// The card, the text box and new versions: one document changed at a time, each action one
// edit of the document's text carried out through the tool. The message's fields are taken
// here as the page sent them; judging them is the edits' business.
#include <charconv>

#include "edazioni/blocchi.h"
#include "edazioni/casella.h"
#include "edazioni/nuovaversione.h"
#include "edazioni/righe.h"
#include "edazioni/scheda.h"
#include "edfinestra/finestra.h"
#include "edtesti.h"

namespace {

// A line number as the page sent it; 0 for none.
std::int64_t numero(const std::string& text) {
  std::int64_t n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

std::string_view senzaAcapiAiLati(std::string_view text) {
  auto acapo = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && acapo(text.front())) text.remove_prefix(1);
  while (!text.empty() && acapo(text.back())) text.remove_suffix(1);
  return text;
}

CardFields schedaDi(const Json& m) {
  CardFields card;
  card.genere = cardKindOf(str(m, "genere"));
  card.nomeD = str(m, "nomeD");
  card.frase = trimWhiteSpace(str(m, "frase"));
  card.come = checkOf(str(m, "come"));
  card.chi = trimWhiteSpace(str(m, "chi"));
  card.verso = eventDirectionOf(str(m, "verso"));
  card.tipoD = str(m, "tipoD");
  card.valore = str(m, "valore");
  // Spaces around a text value are part of it; a line end never is.
  if (card.genere == CardKind::state && card.tipoD == "String") card.valore = senzaAcapiAiLati(card.valore);
  card.unita = str(m, "unita");
  return card;
}

}  // namespace

std::string Finestra::azioneScheda(const Json& m) {
  const std::string& azione = str(m, "azione");
  const std::string& nome = str(m, "nome");
  const char* parola = parolaTipo(str(m, "tipo"));
  const CardFields card = schedaDi(m);
  const std::int64_t riga = numero(str(m, "riga"));
  const std::string& vecchio = str(m, "vecchio");
  return modificaScheda(str(m, "tipo"), nome, [&](std::string_view text, const Json& report) {
    if (azione == "scheda_scopo") return cambiaScopo(text, report, parola, nome, str(m, "frase"));
    if (azione == "scheda_aggiungi") {
      std::string id;
      EditResult edit = aggiungiDich(text, report, parola, nome, card, id);
      if (edit.ok() && !id.empty()) action.idScritto = id;
      return edit;
    }
    if (azione == "scheda_cambia") return cambiaDich(text, report, parola, nome, riga, vecchio, card);
    return togliDich(text, report, parola, nome, riga, card.genere, vecchio);
  });
}

std::string Finestra::azioneCasella(const Json& m) {
  const std::string& nome = str(m, "nome");
  // The range is the page's: only the lines of the block it names are written.
  return modificaScheda(str(m, "tipo"), nome, [&](std::string_view text, const Json& report) {
    const Json* block = bloccoDi(report, parolaTipo(str(m, "tipo")), nome);
    return sostituisciNelBlocco(text, block, nome, numero(str(m, "da")), numero(str(m, "a")),
                                str(m, "prima"), str(m, "testo"));
  });
}

std::string Finestra::scriviBlocco(const Json& m) {
  const std::string& file = str(m, "file");
  if (!fileNoto(file)) return tx(Tx::fileNotInFolder, {file});
  return modificaFile(file, [&](std::string_view text, const Json&) {
    return sostituisciTesto(text, numero(str(m, "da")), numero(str(m, "a")), str(m, "prima"), str(m, "testo"));
  });
}

std::string Finestra::azioneNuovaVersione(const Json& m) {
  const std::string& nome = str(m, "nome");
  std::vector<std::string> righe;
  for (const Json& r : arr(m, "righe")) righe.push_back(r.get<std::string>());
  return modificaScheda(str(m, "tipo"), nome, [&](std::string_view text, const Json& report) {
    return nuovaVersione(text, report, parolaTipo(str(m, "tipo")), nome, str(m, "versione"),
                         trimWhiteSpace(str(m, "frase")), righe);
  });
}
