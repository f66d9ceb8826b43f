/*
 * Table-driven checks of how JSON written by the tool becomes the items the editor shows: the
 * quoted sentence of a guarantee, whether a declaration is a detail, the item for a guarantee or a
 * detail, the preview of a whole block, and the citation on a given line. The inputs are literals
 * built inside each test, so the tests share no state and can run in any order. JSON results are
 * compared as dumped text, which makes member order and number form part of what is checked, not
 * just the values.
 */
#include <gtest/gtest.h>

#include <string>

#include "edazioni/rapporto.h"
#include "edmodello/cita.h"
#include "edmodello/voci.h"


namespace {

// The sentence runs from the first quote to the last one on the first line, so inner quotes stay
// in it and whatever follows the last quote is dropped.
TEST(EdVoci, SentenceOfTheFirstLine) {
  struct Row {
    const char* text;
    // Empty covers both a missing sentence and one written as "", so a caller cannot tell them
    // apart.
    const char* want;
  };
  // A carriage return ends the line as a newline does: in the text with \r before the second
  // quote, one quote is left on the first line and the result is empty. With \r\n after c, the
  // quotes around d are out of reach and the sentence is a" b.
  const Row rows[] = {
      {.text = R"(  GUARANTEE g1: VERBAL "never empty")", .want = "never empty"},
      {.text = R"(GUARANTEE g1: VERBAL "one)", .want = ""},
      {.text = "GUARANTEE g1: ALWAYS x", .want = ""},
      {.text = R"(VERBAL "a "b" c" -- d)", .want = R"(a "b" c)"},
      {.text = R"(VERBAL "")", .want = ""},
      {.text = "GUARANTEE g1: VERBAL\n  \"on the second line\"", .want = ""},
      {.text = "VERBAL \"a\r\" b\"", .want = ""},
      {.text = "VERBAL \"a\" b\" c\r\nVERIFY \"d\"", .want = "a\" b"},
      {.text = "", .want = ""},
  };
  for (const Row& r : rows) EXPECT_EQ(fraseDi(r.text), r.want) << r.text;
}

TEST(EdVoci, DetailDeclarations) {
  struct Row {
    const char* testo;
    bool want;
  };
  // DETAILS counts only as the third word, in capitals and whole. Tabs and newlines separate words
  // as spaces do, so a declaration split over two lines still qualifies, while DETAILS in second
  // or fourth place does not.
  const Row rows[] = {
      {.testo = "  DEFINE busy DETAILS wet := on", .want = true},
      {.testo = "SCENARIO\tnight\n DETAILS morning GIVEN x", .want = true},
      {.testo = "DEFINE busy", .want = false},
      {.testo = "DEFINE busy details wet", .want = false},
      {.testo = "DEFINE DETAILS busy wet", .want = false},
      {.testo = "DEFINE busy := DETAILS", .want = false},
      {.testo = "DEFINE busy DETAILSX wet", .want = false},
  };
  for (const Row& r : rows) EXPECT_EQ(eDettaglio(Json{{"testo", r.testo}}), r.want) << r.testo;
  // A null text is answered with false instead of an exception.
  EXPECT_FALSE(eDettaglio(Json{{"testo", nullptr}}));
}

// Every value the tool writes in "stato_di": only "intestazione" is the header's status.
TEST(EdVoci, GuaranteeItemForEveryStatusSource) {
  struct Row {
    const char* name;
    Json g;
    const char* want;
  };
  // Missing or mistyped members fall back to defaults instead of failing: a "da" of 1.0 is not an
  // integer, so "riga" becomes 0, and a numeric id becomes empty. A kind other than the exact
  // GUARANTEE gives "presupposto".
  const Row rows[] = {
      {.name = "header",
       .g = {{"da", 4}, {"tipo", "GUARANTEE"}, {"id", "g1"}, {"stato_di", "intestazione"},
             {"testo", "  GUARANTEE g1: VERBAL \"holds\"\n  VERIFY BY JUDGEMENT \"x\""}},
       .want = R"({"id":"g1","genere":"promessa","riga":4,"frase":"holds","suo":false})"},
      {.name = "own", .g = {{"da", 5}, {"tipo", "ASSUME"}, {"id", "a1"}, {"stato_di", "suo"}, {"testo", "ASSUME a1: x"}},
       .want = R"({"id":"a1","genere":"presupposto","riga":5,"frase":"","suo":true})"},
      {.name = "detail", .g = {{"da", 6}, {"tipo", "GUARANTEE"}, {"id", "g2"}, {"stato_di", "dettaglio"}},
       .want = R"({"id":"g2","genere":"promessa","riga":6,"frase":"","suo":true})"},
      {.name = "profile", .g = {{"da", 7}, {"tipo", "GUARANTEE"}, {"id", "g3"}, {"stato_di", "profilo"}},
       .want = R"({"id":"g3","genere":"promessa","riga":7,"frase":"","suo":true})"},
      {.name = "invalid header",
       .g = {{"da", 8}, {"tipo", "GUARANTEE"}, {"id", "h1"}, {"stato_di", "intestazione_non_valida"}},
       .want = R"({"id":"h1","genere":"promessa","riga":8,"frase":"","suo":true})"},
      {.name = "nothing known", .g = Json::object(),
       .want = R"({"id":"","genere":"presupposto","riga":0,"frase":"","suo":true})"},
      {.name = "lower-case kind and mistyped members",
       .g = {{"da", 1.0}, {"tipo", "guarantee"}, {"id", 3}, {"stato_di", nullptr}},
       .want = R"({"id":"","genere":"presupposto","riga":0,"frase":"","suo":true})"},
  };
  for (const Row& r : rows) EXPECT_EQ(voceGaranzia(r.g).dump(), r.want) << r.name;
  // A detail takes its line from "riga", where a guarantee takes it from "da".
  EXPECT_EQ(voceDettaglio(Json{{"nome", "busy"}, {"riga", 24}}).dump(),
            R"({"id":"busy","genere":"dettaglio","riga":24,"frase":"","suo":true})");
}

TEST(EdVoci, WholeBlockPreview) {
  // g1 is the case to watch: its status comes from the header but is already "contratto", so it
  // appears in neither list. g3 has no status at all and g4 does not say where its status comes
  // from, yet both stay.
  const Json csc = Json::parse(R"({"tipo":"CSC","nome":"Pump","da":2,"stato":"ipotesi",
      "dichiarazioni":[{"tipo":"EVENT","nome":"e","riga":3},{"tipo":"STATE","nome":"s","riga":4},
        {"tipo":"CAPABILITY","nome":"c","riga":5},{"tipo":"DEFINE","nome":"d","riga":6},
        {"tipo":"TYPE","nome":"t","riga":7},{"tipo":"SCENARIO","nome":"sc","riga":8},
        {"tipo":"GUARANTEE","nome":"x","riga":9},{"tipo":"event","nome":"y","riga":10},{"nome":"z"}],
      "garanzie":[
        {"tipo":"GUARANTEE","id":"g1","da":11,"stato":"contratto","stato_di":"intestazione"},
        {"tipo":"GUARANTEE","id":"g2","da":12,"stato":"ipotesi","stato_di":"intestazione","testo":"G \"p\""},
        {"tipo":"ASSUME","id":"a1","da":13,"stato":"ipotesi","stato_di":"suo"},
        {"tipo":"GUARANTEE","id":"g3","da":14,"stato_di":"profilo"},
        {"tipo":"GUARANTEE","id":"g4","da":15,"stato":"ipotesi"}]})");
  // Order is fixed: the header, then the declarations as listed, then the guarantees that follow
  // the header's status. Kinds outside the known ones, lower-case "event" included, become
  // "dichiarazione", and a missing line becomes 0. The sentence of g2 is found without the word
  // VERBAL, since the quotes alone delimit it.
  EXPECT_EQ(intero(csc).dump(),
            R"({"diventano":[{"genere":"intestazione","nome":"Pump","frase":"","riga":2},)"
            R"({"genere":"evento","nome":"e","frase":"","riga":3},{"genere":"stato","nome":"s","frase":"","riga":4},)"
            R"({"genere":"capacita","nome":"c","frase":"","riga":5},{"genere":"costante","nome":"d","frase":"","riga":6},)"
            R"({"genere":"tipo","nome":"t","frase":"","riga":7},{"genere":"scenario","nome":"sc","frase":"","riga":8},)"
            R"({"genere":"dichiarazione","nome":"x","frase":"","riga":9},)"
            R"({"genere":"dichiarazione","nome":"y","frase":"","riga":10},)"
            R"({"genere":"dichiarazione","nome":"z","frase":"","riga":0},)"
            R"({"id":"g2","genere":"promessa","riga":12,"frase":"p","suo":false,"nome":"g2"}],)"
            R"("restano":[{"id":"a1","genere":"presupposto","riga":13,"frase":"","suo":true},)"
            R"({"id":"g3","genere":"promessa","riga":14,"frase":"","suo":true},)"
            R"({"id":"g4","genere":"promessa","riga":15,"frase":"","suo":true}]})");

  // These two header statuses allow the preview just as "ipotesi" does; with empty lists the
  // header is the single entry.
  for (const char* stato : {"senza_stato", "non_valido"}) {
    const Json bare = {{"tipo", "CSC"}, {"nome", "P"}, {"da", 1}, {"stato", stato},
                       {"dichiarazioni", Json::array()}, {"garanzie", Json::array()}};
    EXPECT_EQ(intero(bare).dump(),
              R"({"diventano":[{"genere":"intestazione","nome":"P","frase":"","riga":1}],"restano":[]})");
  }
  // These inputs have no lists and still give null rather than an error, so kind and status must
  // be checked before the lists are read.
  for (const char* tipo : {"ENTITY", "BINDING", "VERIFICATION", "PROFILE", "csc"})
    EXPECT_TRUE(intero(Json{{"tipo", tipo}, {"stato", "ipotesi"}}).is_null()) << tipo;
  EXPECT_TRUE(intero(Json{{"tipo", "CSC"}, {"stato", "contratto"}}).is_null());
  // The lists are required: a report without them is not one the tool wrote.
  EXPECT_THROW(intero(Json{{"tipo", "CSC"}, {"garanzie", Json::array()}}), ReportError);
  // A null list is refused like an absent one.
  EXPECT_THROW(intero(Json{{"tipo", "CSC"}, {"dichiarazioni", Json::array()}, {"garanzie", nullptr}}),
               ReportError);
}

TEST(EdCita, CitationOfALine) {
  const Json report = Json::parse(R"({"rapporto":{
      "non_controllate":[
        {"riga":3,"tipo":"IMPORT","nome":"Units","motivo":"not here"},
        {"riga":5,"tipo":"PART","nome":"Shed","motivo":null},
        {"riga":5,"tipo":"PART","nome":"Second","motivo":"second"},
        {"riga":6,"tipo":"IMPORT","nome":"Gone","motivo":null},
        {"riga":7,"tipo":"USES","nome":"Water","motivo":""}],
      "non_riconosciute":[
        {"riga":5,"testo":"x","motivo":"first"},{"riga":5,"testo":"x","motivo":"last"},
        {"riga":5,"testo":"x","motivo":null},{"riga":6,"testo":"x","motivo":"ignored"}]}})");
  const Json block = Json::parse(R"({"citazioni":[
      {"riga":3,"tipo":"IMPORT","nome":"Units","trovata":{"dove":"Units.csc","stato_blocco":"contratto"}},
      {"riga":4,"tipo":"LEGATA","nome":"Pump","trovata":{"dove":null,"stato_blocco":null}},
      {"riga":5,"tipo":"PART","nome":"Shed","trovata":{"dove":null,"stato_blocco":"ipotesi"}},
      {"riga":8,"tipo":"OFFERS","nome":"Water","trovata":{"dove":null,"stato_blocco":"ipotesi"}},
      {"riga":9,"tipo":"USING","nome":"board","trovata":null},
      {"riga":10,"tipo":"IMPORT","nome":"A","trovata":{"stato_blocco":"ipotesi"}},
      {"riga":10,"tipo":"IMPORT","nome":"B","trovata":{"stato_blocco":"contratto"}}]})");
  struct Row {
    std::int64_t n;
    const char* want;
  };
  // A null result means there is nothing to show for that line: 8 and 9 have citations that do not
  // count as found and no unchecked entry, and 11 has neither.
  const Row rows[] = {
      {.n = 3, .want = R"({"trovata":true,"tipo":"IMPORT","nome":"Units","dove":"Units.csc","stato_blocco":"contratto"})"},
      {.n = 4, .want = R"({"trovata":true,"tipo":"LEGATA","nome":"Pump","dove":"","stato_blocco":""})"},
      {.n = 5, .want = R"({"trovata":false,"tipo":"PART","nome":"Shed","motivo":"last"})"},
      {.n = 6, .want = R"({"trovata":false,"tipo":"IMPORT","nome":"Gone","motivo":""})"},
      {.n = 7, .want = R"({"trovata":false,"tipo":"USES","nome":"Water","motivo":""})"},
      {.n = 8, .want = "null"},
      {.n = 9, .want = "null"},
      {.n = 10, .want = R"({"trovata":true,"tipo":"IMPORT","nome":"A","dove":"","stato_blocco":"ipotesi"})"},
      {.n = 11, .want = "null"},
  };
  for (const Row& r : rows) EXPECT_EQ(citaRiga(report, block, r.n).dump(), r.want) << "line " << r.n;
}

}  // namespace
