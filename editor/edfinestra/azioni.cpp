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
#include "edfile.h"
#include "edfinestra/finestra.h"
#include "edtesti.h"

namespace {

using Azione = std::string (Finestra::*)(const Json& messaggio);

// What a key of an action's message names, for the plan: a block the action relies on (its
// kind fixed, or given by the message's "tipo"; `newBlock` any entity, CSC or profile, for a name
// the action gives a new block), a document, or NAME.csc, a document the action may create.
enum class Named { entity, csc, card, profile, newBlock, file, newFile };

struct NamedKey {
  std::string_view key;
  Named what;
};

struct VoceAzione {
  std::string_view nome;  // "azione", compared exactly
  Azione esegui;
  // The message's keys whose blocks and files belong to the action's plan; the handler adds
  // the rest (the files it writes, reads or creates besides).
  std::vector<NamedKey> named;
};

const NamedKey kEntity{"entita", Named::entity};
const NamedKey kCsc{"csc", Named::csc};
const NamedKey kCard{"nome", Named::card};

const VoceAzione kAzioni[] = {
    {"nuova_entita", &Finestra::azioneNuovaEntita, {{"nome", Named::newBlock}, {"nome", Named::newFile}}},
    {"csc_nuova", &Finestra::azioneCscNuova, {{"nome", Named::newBlock}, {"nome", Named::newFile}}},
    {"togli_entita", &Finestra::azioneTogliEntita, {kEntity}},
    {"togli_csc", &Finestra::azioneTogliCsc, {{"nome", Named::csc}}},
    // The records' files: the undo checks each against what the action left.
    {"annulla", &Finestra::azioneAnnulla, {}},
    {"pubblico", &Finestra::azionePubblico, {kEntity, kCsc, {"csc", Named::newFile}}},
    {"togli_pubblico", &Finestra::azioneTogliPubblico, {kEntity, kCsc}},
    {"connettore", &Finestra::azioneConnettore, {kEntity, kCsc, {"csc", Named::newFile}}},
    {"parte", &Finestra::azioneParte, {kEntity, {"tipo", Named::newBlock}, {"tipo", Named::newFile}}},
    {"togli_parte", &Finestra::azioneTogliParte, {kEntity}},
    {"passa", &Finestra::azionePassa, {kEntity, kCsc}},
    {"scollega_passaggio", &Finestra::azioneScollegaPassaggio, {kEntity, kCsc}},
    {"collega", &Finestra::azioneCollega, {kEntity, {"altra", Named::entity}, kCsc, {"csc", Named::newFile}}},
    {"scollega_accoppiamento", &Finestra::azioneScollegaAccoppiamento, {kEntity, kCsc}},
    {"metti_dentro", &Finestra::azioneMettiDentro, {kEntity, {"dentro", Named::entity}}},
    {"sposta", &Finestra::azioneSposta, {{"da", Named::entity}, {"a", Named::entity}}},
    {"porta_fuori", &Finestra::azionePortaFuori, {kEntity}},
    {"scheda_scopo", &Finestra::azioneScheda, {kCard}},
    {"scheda_aggiungi", &Finestra::azioneScheda, {kCard}},
    {"scheda_cambia", &Finestra::azioneScheda, {kCard}},
    {"scheda_togli", &Finestra::azioneScheda, {kCard}},
    {"casella_scrivi", &Finestra::azioneCasella, {kCard}},
    {"blocco_scrivi", &Finestra::scriviBlocco, {{"file", Named::file}}},
    {"nuova_versione", &Finestra::azioneNuovaVersione, {kCard}},
    {"profilo_crea", &Finestra::creaProfilo, {{"nome", Named::newBlock}, {"nome", Named::newFile}}},
    {"profilo_togli", &Finestra::togliProfilo, {{"nome", Named::profile}}},
    {"blocco_crea", &Finestra::creaBlocco, {kCsc}},
    {"approva_righe", &Finestra::azioneApprovaRighe, {kCard}},
    {"approva_intero", &Finestra::azioneApprovaIntero, {kCard}},
    {"approva_blocco", &Finestra::azioneApprovaBlocco, {{"file", Named::file}}},
    // The round's document is guarded by the round itself, which the tool checks at its write
    // and which hands the accepted work back to copy when the document has changed.
    {"completa_scrivi", &Finestra::scriviCompleta, {}},
    {"completa_chiudi", &Finestra::chiudiCompleta, {}},
};

// The first of `files` holding the block `name` of the kind `what` names (`type` for a
// card's), or "".
std::string fileOfBlock(const std::vector<LoadedFile>& files, Named what, const std::string& type,
                        const std::string& name) {
  std::vector<const char*> words;
  if (what == Named::entity || (what == Named::card && type == "entita")) words = {"ENTITY"};
  if (what == Named::csc || (what == Named::card && type != "entita")) words = {"CSC"};
  if (what == Named::profile) words = {"PROFILE"};
  if (what == Named::newBlock) words = {"ENTITY", "CSC", "PROFILE"};
  for (const LoadedFile& f : files)
    for (const char* word : words)
      if (bloccoDi(f.report, word, name) != nullptr) return f.file;
  return "";
}

// Refuses, naming it, a file of a block or document the message names that is not as drawn;
// each becomes part of the action's plan.
std::string namedAsDrawn(const Finestra& f, const Json& m, const std::vector<NamedKey>& named) {
  for (const NamedKey& k : named) {
    const std::string& value = str(m, k.key);
    if (k.what == Named::file || k.what == Named::newFile) {
      const std::string file = k.what == Named::file ? value : value + ".csc";
      // Drawn or there now, it must be as drawn: one that is neither is the handler's to refuse
      // or to create. A file the page names is looked at only when it is a document; a link
      // that leads to nothing is no file, and the handler says so.
      const bool now = k.what == Named::file ? std::any_of(f.caricati.begin(), f.caricati.end(),
                                                            [&file](const LoadedFile& d) { return d.file == file; })
                                             : esisteVoce(file) && !danglingLink(file);
      if (f.action.attese.count(file) == 0 && !now) continue;
      if (k.what == Named::newFile)
        if (std::string what = notADocument(file); !what.empty()) return what;
      if (std::string error = f.comeMostrati({file}); !error.empty()) return error;
      continue;
    }
    // The block as drawn and as now: moved, removed or made since, a file of it has changed.
    std::vector<std::string> files;
    for (const std::vector<LoadedFile>* state : {&f.mostrati, &f.caricati})
      if (std::string file = fileOfBlock(*state, k.what, str(m, "tipo"), value); !file.empty()) files.push_back(file);
    if (std::string error = f.comeMostrati(files); !error.empty()) return error;
  }
  return "";
}

}  // namespace

std::vector<std::string_view> actionNames() {
  std::vector<std::string_view> names;
  for (const VoceAzione& v : kAzioni) names.push_back(v.nome);
  return names;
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
      if (std::string error = namedAsDrawn(*this, m, v.named); !error.empty()) return error;
      return (this->*v.esegui)(m);
    }
  return tx(Tx::unknownAction);
}

std::string Finestra::azioneAnnulla(const Json&) { return annullaUltima(); }
