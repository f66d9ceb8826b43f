// The page's messages. Each is read and held to its action's form first: anything else is
// dropped without an answer. The language and the stop request are handled here; every
// other action goes to the dispatcher, and the page is then drawn with what it did.
#include <algorithm>
#include <exception>

#include "edfinestra/etichette.h"
#include "edfinestra/finestra.h"
#include "edfinestra/messaggi.h"
#include "edricordi.h"
#include "edtesti.h"

namespace {

bool passoAsincrono(const std::string& azione) {
  return azione == "completa_avvia" || azione == "completa_riprendi" || azione == "completa_risposte";
}

}  // namespace

void Finestra::alMessaggio(const std::string& text) {
  std::optional<Json> letto = leggiMessaggio(text);
  if (!letto || !messaggioValido(*letto)) return;
  const Json& m = *letto;
  const std::string& azione = str(m, "azione");
  if (azione == "completa_ferma") {
    if (corsa.asincronoInCorso()) {
      refFermato = true;
      corsa.fermaAsincrono();
    }
    return;
  }
  // While a refine run goes on, no document may change under it.
  if (corsa.asincronoInCorso()) return;
  if (passoAsincrono(azione)) return passoRefine(m);
  if (azione == "lingua") return cambiaLingua(str(m, "lingua"));

  action = ActionState{};

  std::string esito;
  // A failure thrown half-way is still the action's outcome: what it wrote stays undoable.
  try {
    esito = eseguiAzione(m);
  } catch (const BancoError& e) {
    esito = e.what();
  } catch (const std::exception& e) {
    esito = tx(Tx::internalError, {e.what()});
  }
  // An action that failed after changing files is still the one the undo reverts.
  if (azione != "annulla" && !action.modifiche.empty()) {
    ultima = action.modifiche;
    descrUltima = descrivi(m, action.idScritto);
    ultimaVersione = azione == "nuova_versione";
    // Its outcome offers the undo: one that would be refused as things are says so.
    if (esito.empty()) action.notaAnnulla = undoRefusalNow(ultima);
  }
  rinfresca(esito.empty() ? esitoJson(true, testoRiuscita()) : esitoJson(false, esito));
}

void Finestra::alRiparo(const std::function<void()>& callback) {
  std::string what;
  try {
    callback();
    return;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "?";
  }
  // The host's loop must go on: the page keeps what it shows and says what went wrong.
  try {
    avvisoAperto = true;
    valuta(chiamata("vornAvviso", {tx(Tx::internalError, {what})}));
  } catch (...) {
  }
}

std::string Finestra::testoRiuscita() const {
  const ActionState& a = action;
  std::string text;
  if (!a.scritti.empty()) text = tx(Tx::filesWritten, {elenco(a.scritti)});
  if (!a.tolti.empty()) {
    if (!a.scritti.empty()) text += "; ";
    text += a.tolti.size() == 1 ? tx(Tx::fileRemoved, {a.tolti[0]}) : tx(Tx::filesRemoved, {elenco(a.tolti)});
  }
  std::string notes;
  for (const std::string* nota : {&a.notaEsito, &a.notaAnnulla})
    if (!nota->empty()) notes += (notes.empty() ? "" : "; ") + *nota;
  // With no file named, the notes say what was done, after the one word that says it is.
  if (text.empty()) return notes.empty() ? tx(Tx::done) : tx(Tx::doneWith, {notes});
  return notes.empty() ? text : text + "; " + notes;
}

void Finestra::cambiaLingua(const std::string& parola) {
  const Lang scelta = parola == "it" ? Lang::Italian : Lang::English;
  lingua = scelta;
  // The two names stay as they are in either language.
  std::string text = tx(Tx::languageSet, {scelta == Lang::Italian ? "Italiano" : "English"});
  if (!ricordaLingua(scelta)) text += "; " + tx(Tx::languageNotSaved);
  // A new language is a new folder digest: every document is checked again in it.
  rinfresca(esitoJson(true, text));
}

std::string elenco(const std::vector<std::string>& names) {
  // An action may write one file twice (two blocks of one document): a sentence names it once.
  std::string out;
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (std::find(names.begin(), it, *it) != it) continue;
    if (!out.empty()) out += ", ";
    out += *it;
  }
  return out;
}
