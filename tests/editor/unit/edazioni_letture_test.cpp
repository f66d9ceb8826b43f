// Declaration lines read back into a card: exactly the card's own forms, nothing else.
#include <gtest/gtest.h>

#include <string>

#include "edazioni/letture.h"

namespace {

TEST(Letture, WordHelpers) {
  std::size_t pos = 0, start = 0;
  const std::string_view line = "  GUARANTEE\tg1:  VERBAL\r";
  EXPECT_EQ(parola(line, pos, start), "GUARANTEE");
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(parola(line, pos, start), "g1:");
  EXPECT_EQ(parola(line, pos, start), "VERBAL");
  EXPECT_EQ(parola(line, pos, start), "");
  pos = 0;
  const std::string_view blanks = "  \t ";
  EXPECT_EQ(parola(blanks, pos, start), "");
  EXPECT_EQ(pos, blanks.size());
  EXPECT_EQ(start, blanks.size());

  std::string text = "untouched";
  EXPECT_TRUE(stringaA(R"(x  "a b"  )", 1, text));
  EXPECT_EQ(text, "a b");
  EXPECT_TRUE(stringaA("\"\"\r", 0, text));
  EXPECT_EQ(text, "");
  text = "untouched";
  for (const char* bad : {R"("a"b")", R"("a)", R"(")", R"(a "b")", R"("a" b)", ""}) {
    EXPECT_FALSE(stringaA(bad, 0, text)) << bad;
    EXPECT_EQ(text, "untouched");
  }

  EXPECT_TRUE(soloSpazi("ab \t\r", 2));
  EXPECT_TRUE(soloSpazi("ab", 5));
  EXPECT_FALSE(soloSpazi("ab \f", 2));

  for (const char* ok : {"0", "12", "1.5", "007.250"}) EXPECT_TRUE(numeroOk(ok)) << ok;
  for (const char* bad : {"", ".5", "5.", "1.2.3", "1,5", "-1", "1e3"}) EXPECT_FALSE(numeroOk(bad)) << bad;
  EXPECT_EQ(senzaSegno("-3"), "3");
  EXPECT_EQ(senzaSegno("-"), "-");
  EXPECT_EQ(senzaSegno("--3"), "-3");
  EXPECT_EQ(senzaSegno("+3"), "+3");
}

TEST(Letture, Purpose) {
  struct Row {
    const char* line = "";
    bool ok = false;
    const char* frase = "";
    const char* prefisso = "";
  };
  const Row rows[] = {
      {.line = R"(  PURPOSE "Moves water"   )", .ok = true, .frase = "Moves water", .prefisso = "  PURPOSE "},
      {.line = "\tPURPOSE\t\"x\"\r", .ok = true, .frase = "x", .prefisso = "\tPURPOSE\t"},
      {.line = R"(  PURPOSE "")", .ok = true, .frase = "", .prefisso = "  PURPOSE "},
      {.line = R"(  PURPOSE "a "b" c")", .ok = false},
      {.line = R"(  PURPOSE "runs over)", .ok = false},
      {.line = R"(  PURPOSE "x" -- a note)", .ok = false},
      {.line = R"(  PURPOSE"x")", .ok = false},
      {.line = R"(  PUPROSE "x")", .ok = false},
  };
  for (const Row& r : rows) {
    CardFields card;
    ASSERT_EQ(leggiScopo(r.line, card), r.ok) << r.line;
    if (!r.ok) continue;
    EXPECT_EQ(card.frase, r.frase);
    EXPECT_EQ(card.prefisso, r.prefisso);
  }
}

TEST(Letture, Promise) {
  struct Row {
    const char* first = "";
    const char* second = "";
    bool ok = false;
    const char* id = "";
    const char* prefisso = "";
    const char* come = "";
  };
  const char* verify = R"(                VERIFY BY INSPECTION "the log")";
  const Row rows[] = {
      {R"(  GUARANTEE g1: VERBAL "quiet")", verify, true, "g1", "  GUARANTEE g1: ", "INSPECTION"},
      {R"(  GUARANTEE g1 STATUS HYPOTHESIS: VERBAL "quiet")", verify, true, "g1",
       "  GUARANTEE g1 STATUS HYPOTHESIS: ", "INSPECTION"},
      {R"(  ASSUME    a1:  VERBAL "quiet")", R"(  VERIFY BY JUDGEMENT "a person")", true, "a1",
       "  ASSUME    a1:  ", "JUDGEMENT"},
      {"  GUARANTEE p-a2: VERBAL \"quiet\"\r", "  VERIFY BY JUDGEMENT \"x\"\r", true, "p-a2",
       "  GUARANTEE p-a2: ", "JUDGEMENT"},
      {R"(  GUARANTEE g1:: VERBAL "quiet")", verify, false},
      {R"(  GUARANTEE g:1: VERBAL "quiet")", verify, false},
      {R"(  GUARANTEE g:1 STATUS HYPOTHESIS: VERBAL "quiet")", verify, false},
      {R"(  GUARANTEE g1 : VERBAL "quiet")", verify, false},
      {R"(  GUARANTEE : VERBAL "quiet")", verify, false},
      {R"(  GUARANTEE g1 STATUS RATIFIED BY D-1: VERBAL "quiet")", verify, false},
      {R"(  GUARANTEE g1: ALWAYS running)", verify, false},
      {R"(  GUARANTEE g1: VERBAL "quiet" VERIFY BY JUDGEMENT "x")", verify, false},
      {R"(  DEFINE g1: VERBAL "quiet")", verify, false},
      {R"(  GUARANTEE g1: VERBAL "quiet")", R"(  VERIFY BY TESTING "the log")", false},
      {R"(  GUARANTEE g1: VERBAL "quiet")", R"(  VERIFY BY INSPECTION "the log" too)", false},
      {R"(  GUARANTEE g1: VERBAL "quiet")", "", false},
  };
  for (const Row& r : rows) {
    CardFields card;
    ASSERT_EQ(leggiPromessa(r.first, r.second, card), r.ok) << r.first << " / " << r.second;
    if (!r.ok) continue;
    EXPECT_EQ(card.nomeD, r.id);
    EXPECT_EQ(card.prefisso, r.prefisso);
    EXPECT_EQ(card.come, r.come);
    EXPECT_EQ(card.frase, "quiet");
  }
}

TEST(Letture, Event) {
  struct Row {
    const char* line = "";
    bool ok = false;
    const char* verso = "";
    const char* name = "";
  };
  const Row rows[] = {
      {"  EVENT IN start", true, "IN", "start"},
      {"\tEVENT  OUT stop \r", true, "OUT", "stop"},
      {"  EVENT IN tick()", true, "IN", "tick()"},
      {"  EVENT IN start now", false},
      {"  EVENT INOUT start", false},
      {"  EVENT in start", false},
      {"  EVENT IN", false},
      {"  EVENT OUT stopped(code: Integer)", false},
  };
  for (const Row& r : rows) {
    CardFields card;
    ASSERT_EQ(leggiEvento(r.line, card), r.ok) << r.line;
    if (!r.ok) continue;
    EXPECT_EQ(card.verso, r.verso);
    EXPECT_EQ(card.nomeD, r.name);
    EXPECT_EQ(card.prefisso, std::string_view(r.line).substr(0, std::string_view(r.line).find('E')));
  }
}

TEST(Letture, State) {
  struct Row {
    const char* line = "";
    bool ok = false;
    const char* name = "";
    const char* type = "";
    const char* value = "";
    const char* unit = "";
  };
  const Row rows[] = {
      {"  STATE running : Boolean INITIAL false", true, "running", "Boolean", "false", ""},
      {"  STATE on:Boolean INITIAL true\r", true, "on", "Boolean", "true", ""},
      {"  STATE level: Integer INITIAL -3", true, "level", "Integer", "-3", ""},
      {"  STATE n : Integer INITIAL 007", true, "n", "Integer", "007", ""},
      {"  STATE r : Real INITIAL -20.0", true, "r", "Real", "-20.0", ""},
      {"  STATE r : Real INITIAL 5", true, "r", "Real", "5", ""},
      {R"(  STATE s : String INITIAL "idle")", true, "s", "String", "idle", ""},
      {R"(  STATE s : String INITIAL "")", true, "s", "String", "", ""},
      {"  STATE p : Duration INITIAL 1.5ms", true, "p", "Duration", "1.5", "ms"},
      {"  STATE p : Duration INITIAL 1.5 ms ", true, "p", "Duration", "1.5", "ms"},
      {"  STATE w : Duration INITIAL 60 s", true, "w", "Duration", "60", "s"},
      {"  STATE a b : Integer INITIAL 1", false},
      {"  STATE : Integer INITIAL 1", false},
      {"  STATE n Integer INITIAL 1", false},
      {"  STATE n : Int INITIAL 1", false},
      {"  STATE n : Integer 1", false},
      {"  STATE n : Integer INITIAL +3", false},
      {"  STATE n : Integer INITIAL -", false},
      {"  STATE n : Integer INITIAL 3.0", false},
      {"  STATE n : Integer INITIAL 3 -- three", false},
      {"  STATE r : Real INITIAL .5", false},
      {"  STATE r : Real INITIAL 5.", false},
      {"  STATE r : Real INITIAL 1,5", false},
      {"  STATE b : Boolean INITIAL True", false},
      {R"(  STATE s : String INITIAL "a"b")", false},
      {"  STATE p : Duration INITIAL 1.5 sec", false},
      {"  STATE p : Duration INITIAL -1 s", false},
      {"  STATE p : Duration INITIAL 1 s s", false},
      {"  STATE n : Integer INITIAL 1 FOLLOWS go.n", false},
  };
  for (const Row& r : rows) {
    CardFields card;
    ASSERT_EQ(leggiStato(r.line, card), r.ok) << r.line;
    if (!r.ok) continue;
    EXPECT_EQ(card.nomeD, r.name);
    EXPECT_EQ(card.tipoD, r.type);
    EXPECT_EQ(card.valore, r.value);
    EXPECT_EQ(card.unita, r.unit);
    EXPECT_EQ(card.prefisso, "  ");
  }
}

}  // namespace
