// The undo labels of the page's actions, in both languages.
#include <gtest/gtest.h>

#include <string>

#include "ed_test_util.h"
#include "edfinestra/etichette.h"

namespace {

using edtest::LangGuard;

// Each row is one page message with the label expected in both languages. The label is built from
// the message's own fields, and ids stay in the order sent: righe ["g2","g1"] reads "approved g2,
// g1".
TEST(Etichette, Table) {
  struct Row {
    const char* message;
    // Needed because an added card's message has an empty `vecchio`: the name it received is known
    // only after the action. With "g3" the label is "guarantee g3 of Flow: added", and with the
    // default empty text the id and its space are left out.
    const char* id = "";  // the id a card addition recorded
    const char* en;
    const char* it;
  };
  const Row rows[] = {
      {.message = R"({"azione":"nuova_entita","nome":"Pump","scopo":"x"})", .en = "new entity Pump", .it = "nuova entità Pump"},
      {.message = R"({"azione":"pubblico","entita":"Pump","csc":"Flow","lato":"USES"})",
       .en = "connector Flow (used) of Pump",
       .it = "connettore Flow (usato) di Pump"},
      {.message = R"({"azione":"togli_pubblico","entita":"Pump","csc":"Flow","lato":"OFFERS"})",
       .en = "removed the connector Flow (provided) from Pump",
       .it = "tolto il connettore Flow (offerto) da Pump"},
      {.message = R"({"azione":"passa","entita":"Plant","csc":"Flow","lato":"OFFERS","parte":"pump"})",
       .en = "Flow (provided) assigned to pump",
       .it = "Flow (offerto) affidato a pump"},
      {.message = R"({"azione":"collega","entita":"Pump","altra":"Tank","csc":"Flow","offre":"Tank"})",
       .en = "connected Pump and Tank on Flow",
       .it = "collegate Pump e Tank su Flow"},
      {.message = R"({"azione":"sposta","da":"Plant","posto":"pump","a":"Shed","nuovo":"spare"})",
       .en = "moved the place pump from Plant to Shed",
       .it = "spostato il posto pump da Plant a Shed"},
      {.message = R"({"azione":"togli_entita","entita":"Pump"})", .en = "removed the entity Pump", .it = "tolta l'entità Pump"},
      {.message = R"({"azione":"csc_nuova","nome":"Flow"})", .en = "connector Flow created", .it = "connettore Flow creato"},
      {.message = R"({"azione":"togli_csc","nome":"Flow"})", .en = "removed the connector Flow", .it = "tolto il connettore Flow"},
      {.message = R"({"azione":"approva_righe","tipo":"csc","nome":"Flow","decisione":"D-1","righe":["g2","g1"]})",
       .en = "approved g2, g1 of Flow",
       .it = "approvate g2, g1 di Flow"},
      {.message = R"({"azione":"blocco_crea","cosa":"forme","csc":"Flow","nome":""})",
       .en = "concrete forms of Flow created",
       .it = "forme concrete di Flow create"},
      {.message = R"({"azione":"blocco_crea","cosa":"piano","csc":"Flow","nome":""})",
       .en = "verification plan of Flow created",
       .it = "piano di prova di Flow creato"},
      {.message = R"({"azione":"approva_blocco","file":"a.csc","csc":"Flow","modo":"forme","decisione":"D-1"})",
       .en = "approved the concrete forms “Flow”",
       .it = "approvate le forme concrete «Flow»"},
      {.message = R"({"azione":"approva_blocco","file":"a.csc","csc":"Flow","modo":"profilo","decisione":"D-1"})",
       .en = "approved the profile Flow",
       .it = "approvato il profilo Flow"},
      {.message = R"({"azione":"nuova_versione","tipo":"csc","nome":"Flow","versione":"2","frase":"","righe":[]})",
       .en = "version 2 of Flow prepared",
       .it = "versione 2 di Flow preparata"},
      // The text box and a block's text: one line or several, changed or emptied.
      {.message = R"({"azione":"casella_scrivi","tipo":"csc","nome":"Flow","da":"3","a":"5","prima":"","testo":"x"})",
       .en = "lines 3-5 of Flow: changed",
       .it = "righe 3-5 di Flow: cambiate"},
      {.message = R"({"azione":"casella_scrivi","tipo":"csc","nome":"Flow","da":"3","a":"5","prima":"","testo":" \t\r\n\u000b\f"})",
       .en = "lines 3-5 of Flow: removed",
       .it = "righe 3-5 di Flow: tolte"},
      {.message = R"({"azione":"casella_scrivi","tipo":"csc","nome":"Flow","da":"3","a":"3","prima":"","testo":"x"})",
       .en = "line 3 of Flow: changed",
       .it = "riga 3 di Flow: cambiata"},
      {.message = R"({"azione":"blocco_scrivi","file":"a.csc","da":"03","a":"3","prima":"","testo":""})",
       .en = "lines 03-3 of a.csc: removed",
       .it = "righe 03-3 di a.csc: tolte"},
      {.message = R"({"azione":"blocco_scrivi","file":"a.csc","da":"4","a":"4","prima":"","testo":""})",
       .en = "line 4 of a.csc: removed",
       .it = "riga 4 di a.csc: tolta"},
      // Cards: the new id when one was recorded, else none; the old name otherwise.
      {.message = R"({"azione":"scheda_aggiungi","tipo":"csc","nome":"Flow","genere":"promessa","riga":"","vecchio":"","frase":"","come":"","chi":"","nomeD":"","verso":"","tipoD":"","valore":"","unita":""})",
       .id = "g3",
       .en = "guarantee g3 of Flow: added",
       .it = "promessa g3 di Flow: aggiunta"},
      {.message = R"({"azione":"scheda_aggiungi","tipo":"csc","nome":"Flow","genere":"promessa","riga":"","vecchio":"","frase":"","come":"","chi":"","nomeD":"","verso":"","tipoD":"","valore":"","unita":""})",
       .en = "guarantee of Flow: added",
       .it = "promessa di Flow: aggiunta"},
      {.message = R"({"azione":"scheda_cambia","tipo":"csc","nome":"Flow","genere":"ipotesi","riga":"4","vecchio":"a1","frase":"","come":"","chi":"","nomeD":"","verso":"","tipoD":"","valore":"","unita":""})",
       .en = "assumption a1 of Flow: changed",
       .it = "presupposto a1 di Flow: cambiato"},
      {.message = R"({"azione":"scheda_togli","tipo":"entita","nome":"Pump","genere":"stato","riga":"4","vecchio":"on"})",
       .en = "state on of Pump: removed",
       .it = "stato on di Pump: tolto"},
      {.message = R"({"azione":"scheda_togli","tipo":"entita","nome":"Pump","genere":"evento","riga":"4","vecchio":"tick"})",
       .en = "event tick of Pump: removed",
       .it = "evento tick di Pump: tolto"},
      // Actions without a label of their own are named by their action.
      {.message = R"({"azione":"completa_chiudi","tipo":"csc","nome":"Flow"})", .en = "completa_chiudi", .it = "completa_chiudi"},
  };
  for (const Row& r : rows) {
    // The message goes straight to the label function without the intake's validation, so a row
    // needs only the fields its label reads.
    Json m = Json::parse(r.message);
    {
      // The inner braces end the English guard before the Italian one is made, so the two never
      // overlap within a row.
      LangGuard guard(Lang::English);
      EXPECT_EQ(descrivi(m, r.id), r.en) << r.message;
    }
    // This guard lasts until the end of the iteration and is gone before the next row sets English
    // again.
    LangGuard guard(Lang::Italian);
    EXPECT_EQ(descrivi(m, r.id), r.it) << r.message;
  }
}

// The side's text brings its own leading space, so a label can append it directly after the
// connector's name: "Flow" and " (used)" make "Flow (used)". A label that added a space as well
// would show two.
TEST(Etichette, Side) {
  LangGuard guard(Lang::English);
  // The words shown differ from the values in the message: OFFERS reads "provided" and USES reads
  // "used". The object here has no key but `lato`, so the function must not depend on the rest of
  // an action.
  EXPECT_EQ(lato(Json{{"lato", "OFFERS"}}), " (provided)");
  EXPECT_EQ(lato(Json{{"lato", "USES"}}), " (used)");
}

}  // namespace
