// The dispatcher: every page action that changes documents, approves lines, closes a refine
// round or undoes the last action runs here, on a folder re-scanned just before.
//
// Adding an action: its handler, a public member `std::string azioneX(const Json&)` declared
// in finestra.h and written in the file of its family, and one row of `kAzioni` below. The
// message reaching it has passed `messaggioValido` (messaggi.cpp), so its fields are read
// as they are.
#include <string_view>

#include "edfinestra/finestra.h"
#include "edtesti.h"

namespace {

using Azione = std::string (Finestra::*)(const Json& messaggio);

struct VoceAzione {
  std::string_view nome;  // "azione", compared exactly
  Azione esegui;
};

const VoceAzione kAzioni[] = {
    {"nuova_entita", &Finestra::azioneNuovaEntita},
    {"csc_nuova", &Finestra::azioneCscNuova},
    {"togli_entita", &Finestra::azioneTogliEntita},
    {"togli_csc", &Finestra::azioneTogliCsc},
    {"annulla", &Finestra::azioneAnnulla},
    {"pubblico", &Finestra::azionePubblico},
    {"togli_pubblico", &Finestra::azioneTogliPubblico},
    {"connettore", &Finestra::azioneConnettore},
    {"parte", &Finestra::azioneParte},
    {"togli_parte", &Finestra::azioneTogliParte},
    {"passa", &Finestra::azionePassa},
    {"scollega_passaggio", &Finestra::azioneScollegaPassaggio},
    {"collega", &Finestra::azioneCollega},
    {"scollega_accoppiamento", &Finestra::azioneScollegaAccoppiamento},
    {"metti_dentro", &Finestra::azioneMettiDentro},
    {"sposta", &Finestra::azioneSposta},
    {"porta_fuori", &Finestra::azionePortaFuori},
    {"scheda_scopo", &Finestra::azioneScheda},
    {"scheda_aggiungi", &Finestra::azioneScheda},
    {"scheda_cambia", &Finestra::azioneScheda},
    {"scheda_togli", &Finestra::azioneScheda},
    {"casella_scrivi", &Finestra::azioneCasella},
    {"blocco_scrivi", &Finestra::scriviBlocco},
    {"nuova_versione", &Finestra::azioneNuovaVersione},
    {"profilo_crea", &Finestra::creaProfilo},
    {"profilo_togli", &Finestra::togliProfilo},
    {"blocco_crea", &Finestra::creaBlocco},
    {"approva_righe", &Finestra::azioneApprovaRighe},
    {"approva_intero", &Finestra::azioneApprovaIntero},
    {"approva_blocco", &Finestra::azioneApprovaBlocco},
    {"completa_scrivi", &Finestra::scriviCompleta},
    {"completa_chiudi", &Finestra::chiudiCompleta},
};

}  // namespace

std::string Finestra::eseguiAzione(const Json& m) {
  const std::string& azione = str(m, "azione");
  // An action applies to the texts the person saw: what the re-scan brings newer than the
  // page's last draw is not written over.
  for (const LoadedFile& f : mostrati) action.attese[f.file] = str(f.report, "impronta");
  if (std::string error = rileggi(); !error.empty()) return error;
  for (const VoceAzione& v : kAzioni)
    if (v.nome == azione) return (this->*v.esegui)(m);
  return tx(Tx::unknownAction);
}

std::string Finestra::azioneAnnulla(const Json&) { return annullaUltima(); }
