/*
 * Turns an action message into a short label in the current language. A table covers the actions
 * whose label is one message filled with the action's own fields. The actions that must first
 * choose between messages, or work out an argument, are handled by name after the table has been
 * searched without a match. Nothing here changes the message or keeps state between calls, apart
 * from the table, which is built once.
 */
#include "edfinestra/etichette.h"

#include <string_view>
#include <vector>

#include "edazioni/kinds.h"
#include "edtesti.h"

namespace {

// A label made of one message and some of the action's fields, in order; the key "lato"
// stands for the side's words, not the field's value.
struct Etichetta {
  std::string_view azione;
  Tx testo;
  // Field names in the order their values are handed to the message, so reordering them moves the
  // values within the label.
  std::vector<std::string_view> campi;
};

// Built at the first call and then shared. The views in it point at string literals, so they stay
// valid; a key made at run time would dangle.
const std::vector<Etichetta>& etichette() {
  static const std::vector<Etichetta> table = {
      {"nuova_entita", Tx::labelNewEntity, {"nome"}},
      {"pubblico", Tx::labelPublic, {"csc", "lato", "entita"}},
      {"parte", Tx::labelPart, {"parte", "entita"}},
      {"passa", Tx::labelAssign, {"csc", "lato", "parte"}},
      {"connettore", Tx::labelConnector, {"csc", "entita"}},
      {"collega", Tx::labelCouple, {"entita", "altra", "csc"}},
      {"scollega_passaggio", Tx::labelDisconnectAssign, {"csc", "parte"}},
      {"scollega_accoppiamento", Tx::labelDisconnectCoupling, {"csc", "offre", "usa"}},
      {"togli_parte", Tx::labelRemovePart, {"parte", "entita"}},
      {"porta_fuori", Tx::labelTakeOut, {"parte", "entita"}},
      {"metti_dentro", Tx::labelPutInside, {"entita", "dentro", "posto"}},
      {"sposta", Tx::labelMovePlace, {"posto", "da", "a"}},
      {"togli_entita", Tx::labelRemoveEntity, {"entita"}},
      {"togli_pubblico", Tx::labelRemovePublic, {"csc", "lato", "entita"}},
      {"csc_nuova", Tx::labelNewCsc, {"nome"}},
      {"togli_csc", Tx::labelRemoveCsc, {"nome"}},
      {"completa_scrivi", Tx::labelCompleteWritten, {"nome"}},
      {"approva_intero", Tx::labelApproveWhole, {"nome"}},
      {"nuova_versione", Tx::labelNewVersion, {"versione", "nome"}},
      {"profilo_crea", Tx::labelNewProfile, {"nome"}},
      {"profilo_togli", Tx::labelRemoveProfile, {"nome"}},
      {"scheda_scopo", Tx::labelPurpose, {"nome"}},
  };
  return table;
}

std::string unite(const Json& items) {
  std::string out;
  for (const Json& item : items) {
    if (!out.empty()) out += ", ";
    if (item.is_string()) out += item.get_ref<const std::string&>();
  }
  return out;
}

// Compares plain characters, independent of the locale. No byte of a multi-byte UTF-8 character
// matches, so a no-break space counts as text.
bool spazio(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// True only when the whole text is white space, not just its ends; an empty text counts too.
bool vuotoAiBordi(std::string_view text) {
  for (char c : text)
    if (!spazio(c)) return false;
  return true;
}

// Lines of the text box or of a block's text: one line or a range, changed or removed.
std::string righeScritte(const Json& m, bool casella) {
  const std::string& da = str(m, "da");
  const std::string& a = str(m, "a");
  const std::string& chi = str(m, casella ? "nome" : "file");
  // Blank new text means the lines were removed: "da" and "a" both "4" with an empty "testo" give
  // the one-line removed label.
  const bool tolte = vuotoAiBordi(str(m, "testo"));
  // The bounds are compared as text, not as numbers.
  if (da == a) {
    Tx t = casella ? (tolte ? Tx::labelBoxLineRemoved : Tx::labelBoxLineChanged)
                   : (tolte ? Tx::labelBlockLineRemoved : Tx::labelBlockLineChanged);
    return tx(t, {da, chi});
  }
  Tx t = casella ? (tolte ? Tx::labelBoxLinesRemoved : Tx::labelBoxLinesChanged)
                 : (tolte ? Tx::labelBlockLinesRemoved : Tx::labelBlockLinesChanged);
  return tx(t, {da, a, chi});
}

// A card's declaration added, changed or removed: `quale` 0, 1, 2.
std::string dichiarazione(const Json& m, int quale, const std::string& idScritto) {
  // By kind: guarantee, assumption, event, state.
  static constexpr Tx byKind[4][3] = {
      {Tx::labelGuaranteeAdded, Tx::labelGuaranteeChanged, Tx::labelGuaranteeRemoved},
      {Tx::labelAssumptionAdded, Tx::labelAssumptionChanged, Tx::labelAssumptionRemoved},
      {Tx::labelEventAdded, Tx::labelEventChanged, Tx::labelEventRemoved},
      {Tx::labelStateAdded, Tx::labelStateChanged, Tx::labelStateRemoved},
  };
  const CardKind genere = cardKindOf(str(m, "genere"));
  // The row of byKind, so this order must match its rows. Any kind other than the first three
  // falls to the state row.
  const int kind = genere == CardKind::guarantee    ? 0
                   : genere == CardKind::assumption ? 1
                   : genere == CardKind::event      ? 2
                                                    : 3;
  // An added line's id comes from the caller; a change or a removal names the line by the
  // message's "vecchio".
  const std::string& id = quale == 0 ? idScritto : str(m, "vecchio");
  // The id brings its own leading space: "G2" is passed as " G2", while an empty id adds nothing.
  return tx(byKind[kind][quale], {id.empty() ? std::string() : " " + id, str(m, "nome")});
}

}  // namespace

std::string lato(const Json& message) {
  return tx(sideOf(str(message, "lato")) == Side::offers ? Tx::sideProvided : Tx::sideUsed);
}

std::string descrivi(const Json& m, const std::string& idScritto) {
  const std::string& azione = str(m, "azione");
  for (const Etichetta& e : etichette()) {
    if (e.azione != azione) continue;
    std::vector<std::string> args;
    // For "pubblico" with csc "Rete", lato "OFFERS" and entita "Nodo", the arguments in English
    // are "Rete", " (provided)" and "Nodo".
    for (std::string_view campo : e.campi) args.push_back(campo == "lato" ? lato(m) : str(m, campo));
    return tx(e.testo, args);
  }
  if (azione == "approva_righe") return tx(Tx::labelApproveLines, {unite(arr(m, "righe")), str(m, "nome")});
  if (azione == "blocco_crea")
    return tx(str(m, "cosa") == "forme" ? Tx::labelNewForms : Tx::labelNewPlan, {str(m, "csc")});
  if (azione == "approva_blocco")
    return tx(str(m, "modo") == "forme" ? Tx::labelApproveForms : Tx::labelApproveProfile, {str(m, "csc")});
  if (azione == "casella_scrivi" || azione == "blocco_scrivi") return righeScritte(m, azione == "casella_scrivi");
  if (azione == "scheda_aggiungi") return dichiarazione(m, 0, idScritto);
  if (azione == "scheda_cambia") return dichiarazione(m, 1, idScritto);
  if (azione == "scheda_togli") return dichiarazione(m, 2, idScritto);
  // An action with no label of its own shows its raw name, so a new action needs a table row or a
  // branch above.
  return azione;
}
