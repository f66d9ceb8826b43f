// The dispatcher: every page action that changes documents, approves lines, closes a refine
// round or undoes the last action runs here, on a folder re-scanned just before.
//
// Adding an action: its handler, a public member `std::string azioneX(const Json&)` declared
// in finestra.h and written in the file of its family, and one row of `kAzioni` below. The
// message reaching it has passed `messaggioValido` (messaggi.cpp), so its fields are read
// as they are.
#include <algorithm>
#include <string_view>

#include "edazioni/blocchi.h"
#include "edfinestra/finestra.h"
#include "edtesti.h"

namespace {

using Azione = std::string (Finestra::*)(const Json& messaggio);

// What a key of an action's message names, for the plan: a block the action relies on (its
// kind fixed, or given by the message's "tipo"; `nuovo` any entity, CSC or profile, for a name
// the action gives a new block), a document, or NAME.csc, a document the action may create.
enum class Nomina { entita, csc, scheda, profilo, nuovo, file, nuovoFile };

struct Chiave {
  std::string_view chiave;
  Nomina cosa;
};

struct VoceAzione {
  std::string_view nome;  // "azione", compared exactly
  Azione esegui;
  // The message's keys whose blocks and files belong to the action's plan; the handler adds
  // the rest (the files it writes, reads or creates besides).
  std::vector<Chiave> nomina;
};

const Chiave kEntita{"entita", Nomina::entita};
const Chiave kCsc{"csc", Nomina::csc};
const Chiave kScheda{"nome", Nomina::scheda};

const VoceAzione kAzioni[] = {
    {"nuova_entita", &Finestra::azioneNuovaEntita, {{"nome", Nomina::nuovo}, {"nome", Nomina::nuovoFile}}},
    {"csc_nuova", &Finestra::azioneCscNuova, {{"nome", Nomina::nuovo}, {"nome", Nomina::nuovoFile}}},
    {"togli_entita", &Finestra::azioneTogliEntita, {kEntita}},
    {"togli_csc", &Finestra::azioneTogliCsc, {{"nome", Nomina::csc}}},
    // The records' files: the undo checks each against what the action left.
    {"annulla", &Finestra::azioneAnnulla, {}},
    {"pubblico", &Finestra::azionePubblico, {kEntita, kCsc, {"csc", Nomina::nuovoFile}}},
    {"togli_pubblico", &Finestra::azioneTogliPubblico, {kEntita, kCsc}},
    {"connettore", &Finestra::azioneConnettore, {kEntita, kCsc, {"csc", Nomina::nuovoFile}}},
    {"parte", &Finestra::azioneParte, {kEntita, {"tipo", Nomina::nuovo}, {"tipo", Nomina::nuovoFile}}},
    {"togli_parte", &Finestra::azioneTogliParte, {kEntita}},
    {"passa", &Finestra::azionePassa, {kEntita, kCsc}},
    {"scollega_passaggio", &Finestra::azioneScollegaPassaggio, {kEntita, kCsc}},
    {"collega", &Finestra::azioneCollega, {kEntita, {"altra", Nomina::entita}, kCsc, {"csc", Nomina::nuovoFile}}},
    {"scollega_accoppiamento", &Finestra::azioneScollegaAccoppiamento, {kEntita, kCsc}},
    {"metti_dentro", &Finestra::azioneMettiDentro, {kEntita, {"dentro", Nomina::entita}}},
    {"sposta", &Finestra::azioneSposta, {{"da", Nomina::entita}, {"a", Nomina::entita}}},
    {"porta_fuori", &Finestra::azionePortaFuori, {kEntita}},
    {"scheda_scopo", &Finestra::azioneScheda, {kScheda}},
    {"scheda_aggiungi", &Finestra::azioneScheda, {kScheda}},
    {"scheda_cambia", &Finestra::azioneScheda, {kScheda}},
    {"scheda_togli", &Finestra::azioneScheda, {kScheda}},
    {"casella_scrivi", &Finestra::azioneCasella, {kScheda}},
    {"blocco_scrivi", &Finestra::scriviBlocco, {{"file", Nomina::file}}},
    {"nuova_versione", &Finestra::azioneNuovaVersione, {kScheda}},
    {"profilo_crea", &Finestra::creaProfilo, {{"nome", Nomina::nuovo}, {"nome", Nomina::nuovoFile}}},
    {"profilo_togli", &Finestra::togliProfilo, {{"nome", Nomina::profilo}}},
    {"blocco_crea", &Finestra::creaBlocco, {kCsc}},
    {"approva_righe", &Finestra::azioneApprovaRighe, {kScheda}},
    {"approva_intero", &Finestra::azioneApprovaIntero, {kScheda}},
    {"approva_blocco", &Finestra::azioneApprovaBlocco, {{"file", Nomina::file}}},
    // The round's document is guarded by the round itself, which the tool checks at its write
    // and which hands the accepted work back to copy when the document has changed.
    {"completa_scrivi", &Finestra::scriviCompleta, {}},
    {"completa_chiudi", &Finestra::chiudiCompleta, {}},
};

// The first of `files` holding the block `nome` of the kind `cosa` names (`tipo` for a
// card's), or "".
std::string fileDelBlocco(const std::vector<LoadedFile>& files, Nomina cosa, const std::string& tipo,
                          const std::string& nome) {
  std::vector<const char*> parole;
  if (cosa == Nomina::entita || (cosa == Nomina::scheda && tipo == "entita")) parole = {"ENTITY"};
  if (cosa == Nomina::csc || (cosa == Nomina::scheda && tipo != "entita")) parole = {"CSC"};
  if (cosa == Nomina::profilo) parole = {"PROFILE"};
  if (cosa == Nomina::nuovo) parole = {"ENTITY", "CSC", "PROFILE"};
  for (const LoadedFile& f : files)
    for (const char* parola : parole)
      if (bloccoDi(f.report, parola, nome) != nullptr) return f.file;
  return "";
}

// Refuses, naming it, a file of a block or document the message names that is not as drawn;
// each becomes part of the action's plan.
std::string nominatiComeMostrati(const Finestra& f, const Json& m, const std::vector<Chiave>& nomina) {
  for (const Chiave& k : nomina) {
    const std::string& valore = str(m, k.chiave);
    if (k.cosa == Nomina::file || k.cosa == Nomina::nuovoFile) {
      const std::string file = k.cosa == Nomina::file ? valore : valore + ".csc";
      // Drawn or there now, it must be as drawn: one that is neither is the handler's to refuse
      // or to create. A file the page names is looked at only when it is a document.
      const bool ora = k.cosa == Nomina::file ? std::any_of(f.caricati.begin(), f.caricati.end(),
                                                             [&file](const LoadedFile& d) { return d.file == file; })
                                              : esisteVoce(file);
      if (f.action.attese.count(file) == 0 && !ora) continue;
      if (std::string error = f.comeMostrati({file}); !error.empty()) return error;
      continue;
    }
    // The block as drawn and as now: moved, removed or made since, a file of it has changed.
    const std::string tipo = str(m, "tipo");
    std::vector<std::string> files;
    for (const std::vector<LoadedFile>* stato : {&f.mostrati, &f.caricati})
      if (std::string file = fileDelBlocco(*stato, k.cosa, tipo, valore); !file.empty()) files.push_back(file);
    if (std::string error = f.comeMostrati(files); !error.empty()) return error;
  }
  return "";
}

}  // namespace

std::vector<std::string_view> nomiAzioni() {
  std::vector<std::string_view> nomi;
  for (const VoceAzione& v : kAzioni) nomi.push_back(v.nome);
  return nomi;
}

std::string Finestra::eseguiAzione(const Json& m) {
  const std::string& azione = str(m, "azione");
  // An action applies to the texts the person saw: what the re-scan brings newer than the
  // page's last draw is not written over.
  for (const LoadedFile& f : mostrati) action.attese[f.file] = str(f.report, "impronta");
  if (std::string error = rileggi(); !error.empty()) return error;
  for (const VoceAzione& v : kAzioni)
    if (v.nome == azione) {
      // The blocks and files the message names are part of the plan, and refuse first.
      if (std::string error = nominatiComeMostrati(*this, m, v.nomina); !error.empty()) return error;
      return (this->*v.esegui)(m);
    }
  return tx(Tx::unknownAction);
}

std::string Finestra::azioneAnnulla(const Json&) { return annullaUltima(); }
