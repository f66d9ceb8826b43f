// Declaration lines read back into a card: exactly the card's own forms, nothing else.
#include <gtest/gtest.h>

#include <string>

#include "edazioni/letture.h"

namespace {

// The small readers are tested on their own first: words, quoted strings, blanks and numbers.
TEST(Letture, WordHelpers) {
  // parola moves pos forward and writes where the word begins into start, so the calls below
  // depend on their order: each one goes on from where the last stopped.
  std::size_t pos = 0, start = 0;
  const std::string_view line = "  GUARANTEE\tg1:  VERBAL\r";
  EXPECT_EQ(parola(line, pos, start), "GUARANTEE");
  // The two leading blanks are skipped, so the word begins at index 2 and not at 0.
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(parola(line, pos, start), "g1:");
  // The carriage return is not part of the word: it counts as a blank, so lines with Windows
  // endings read the same.
  EXPECT_EQ(parola(line, pos, start), "VERBAL");
  EXPECT_EQ(parola(line, pos, start), "");
  // A new line of text needs pos set back to 0, or the search would begin where the previous line
  // ended.
  pos = 0;
  const std::string_view blanks = "  \t ";
  EXPECT_EQ(parola(blanks, pos, start), "");
  // With nothing but blanks, both positions end at the size, here 4, so the caller can see that
  // the line is used up.
  EXPECT_EQ(pos, blanks.size());
  EXPECT_EQ(start, blanks.size());

  // A marker value, to show later that a failed read leaves the output alone.
  std::string text = "untouched";
  // Reading starts at index 1, after the x; blanks around the quoted part are allowed on both
  // sides, while those inside the quotes are kept.
  EXPECT_TRUE(stringaA(R"(x  "a b"  )", 1, text));
  EXPECT_EQ(text, "a b");
  // An empty pair of quotes is a success with an empty text, so the return value and not the text
  // tells whether the read worked.
  EXPECT_TRUE(stringaA("\"\"\r", 0, text));
  EXPECT_EQ(text, "");
  text = "untouched";
  // In order: a quote inside the string, one never closed, a single quote alone, text before the
  // string, text after it, and nothing at all.
  for (const char* bad : {R"("a"b")", R"("a)", R"(")", R"(a "b")", R"("a" b)", ""}) {
    EXPECT_FALSE(stringaA(bad, 0, text)) << bad;
    EXPECT_EQ(text, "untouched");
  }

  EXPECT_TRUE(soloSpazi("ab \t\r", 2));
  // A position past the end is allowed and counts as blank, since nothing is left to read.
  EXPECT_TRUE(soloSpazi("ab", 5));
  // A form feed is not one of the accepted blanks, unlike the space, the tab and the carriage
  // return.
  EXPECT_FALSE(soloSpazi("ab \f", 2));

  // Digits with at most one dot, and digits on both sides of it; leading zeros pass. A sign is
  // refused here, because senzaSegno takes it off separately.
  for (const char* ok : {"0", "12", "1.5", "007.250"}) EXPECT_TRUE(numeroOk(ok)) << ok;
  for (const char* bad : {"", ".5", "5.", "1.2.3", "1,5", "-1", "1e3"}) EXPECT_FALSE(numeroOk(bad)) << bad;
  // One leading minus goes, and only if something follows it. "-" stays whole and "--3" keeps its
  // second minus, so neither turns into a plain number; a plus is left in place.
  EXPECT_EQ(senzaSegno("-3"), "3");
  EXPECT_EQ(senzaSegno("-"), "-");
  EXPECT_EQ(senzaSegno("--3"), "-3");
  EXPECT_EQ(senzaSegno("+3"), "+3");
}

TEST(Letture, Purpose) {
  struct Row {
    // The defaults let a refused row give only its line and ok, since the loop compares nothing
    // else for it.
    const char* line = "";
    bool ok = false;
    const char* frase = "";
    const char* prefisso = "";
  };
  // The prefix is everything before the opening quote, copied with its own blanks and tabs. A line
  // is refused if anything but blanks follows the closing quote, even a comment, if the string
  // holds another quote, or if no blank parts the keyword from the string.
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
    // A wrong answer ends the test here, because the card's fields mean something only after a
    // successful read.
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
    // Kept as a word and compared through wordOf, so the table reads like the lines themselves.
    const char* come = "";
  };
  // Indented by sixteen blanks, while other rows use two: the depth of the second line does not
  // matter.
  const char* verify = R"(                VERIFY BY INSPECTION "the log")";
  // The prefix runs up to VERBAL with its spacing intact, so "  ASSUME    a1:  " keeps four blanks
  // before the name and two after the colon. The name must touch its one colon: "g1::", "g:1" and
  // "g1 :" are all refused. Between name and colon only STATUS HYPOTHESIS may stand; a RATIFIED
  // clause makes the line unreadable as a card. The check must be on the second line, so a VERIFY
  // written on the first is refused too.
  const Row rows[] = {
      {.first = R"(  GUARANTEE g1: VERBAL "quiet")",
       .second = verify,
       .ok = true,
       .id = "g1",
       .prefisso = "  GUARANTEE g1: ",
       .come = "INSPECTION"},
      {.first = R"(  GUARANTEE g1 STATUS HYPOTHESIS: VERBAL "quiet")",
       .second = verify,
       .ok = true,
       .id = "g1",
       .prefisso = "  GUARANTEE g1 STATUS HYPOTHESIS: ",
       .come = "INSPECTION"},
      {.first = R"(  ASSUME    a1:  VERBAL "quiet")",
       .second = R"(  VERIFY BY JUDGEMENT "a person")",
       .ok = true,
       .id = "a1",
       .prefisso = "  ASSUME    a1:  ",
       .come = "JUDGEMENT"},
      {.first = "  GUARANTEE p-a2: VERBAL \"quiet\"\r",
       .second = "  VERIFY BY JUDGEMENT \"x\"\r",
       .ok = true,
       .id = "p-a2",
       .prefisso = "  GUARANTEE p-a2: ",
       .come = "JUDGEMENT"},
      {.first = R"(  GUARANTEE g1:: VERBAL "quiet")", .second = verify, .ok = false},
      {.first = R"(  GUARANTEE g:1: VERBAL "quiet")", .second = verify, .ok = false},
      {.first = R"(  GUARANTEE g:1 STATUS HYPOTHESIS: VERBAL "quiet")",
       .second = verify,
       .ok = false},
      {.first = R"(  GUARANTEE g1 : VERBAL "quiet")", .second = verify, .ok = false},
      {.first = R"(  GUARANTEE : VERBAL "quiet")", .second = verify, .ok = false},
      {.first = R"(  GUARANTEE g1 STATUS RATIFIED BY D-1: VERBAL "quiet")",
       .second = verify,
       .ok = false},
      {.first = R"(  GUARANTEE g1: ALWAYS running)", .second = verify, .ok = false},
      {.first = R"(  GUARANTEE g1: VERBAL "quiet" VERIFY BY JUDGEMENT "x")",
       .second = verify,
       .ok = false},
      {.first = R"(  DEFINE g1: VERBAL "quiet")", .second = verify, .ok = false},
      {.first = R"(  GUARANTEE g1: VERBAL "quiet")",
       .second = R"(  VERIFY BY TESTING "the log")",
       .ok = false},
      {.first = R"(  GUARANTEE g1: VERBAL "quiet")",
       .second = R"(  VERIFY BY INSPECTION "the log" too)",
       .ok = false},
      {.first = R"(  GUARANTEE g1: VERBAL "quiet")", .second = "", .ok = false},
  };
  for (const Row& r : rows) {
    CardFields card;
    ASSERT_EQ(leggiPromessa(r.first, r.second, card), r.ok) << r.first << " / " << r.second;
    if (!r.ok) continue;
    EXPECT_EQ(card.nomeD, r.id);
    EXPECT_EQ(card.prefisso, r.prefisso);
    EXPECT_EQ(wordOf(card.come), r.come);
    // The same phrase in every accepted row, so it has no column.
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
  // Empty parentheses stay in the name, so "tick()" is read whole, while a parameter list is
  // refused. The direction is matched with its case, and a second word after the name refuses the
  // line.
  const Row rows[] = {
      {.line = "  EVENT IN start", .ok = true, .verso = "IN", .name = "start"},
      {.line = "\tEVENT  OUT stop \r", .ok = true, .verso = "OUT", .name = "stop"},
      {.line = "  EVENT IN tick()", .ok = true, .verso = "IN", .name = "tick()"},
      {.line = "  EVENT IN start now", .ok = false},
      {.line = "  EVENT INOUT start", .ok = false},
      {.line = "  EVENT in start", .ok = false},
      {.line = "  EVENT IN", .ok = false},
      {.line = "  EVENT OUT stopped(code: Integer)", .ok = false},
  };
  for (const Row& r : rows) {
    CardFields card;
    ASSERT_EQ(leggiEvento(r.line, card), r.ok) << r.line;
    if (!r.ok) continue;
    EXPECT_EQ(wordOf(card.verso), r.verso);
    EXPECT_EQ(card.nomeD, r.name);
    // An event's prefix is only the indentation, unlike a purpose's or a promise's, which includes
    // the keyword. Only blanks come before EVENT, so the first E marks its start: in the second
    // row it is at index 1, and the prefix is one tab.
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
  // The value is the text as written, not a number worked out: "007" keeps its zeros and a Real
  // "5" gains no decimals. A String loses its quotes, and a Duration is split, so "1.5ms" and "1.5
  // ms" both give "1.5" and "ms". A minus is accepted for Integer and Real but not for Duration,
  // an Integer takes no dot, and Boolean words are matched with their case. Anything left after
  // the value, such as a comment or a FOLLOWS clause, refuses the line.
  const Row rows[] = {
      {.line = "  STATE running : Boolean INITIAL false",
       .ok = true,
       .name = "running",
       .type = "Boolean",
       .value = "false",
       .unit = ""},
      {.line = "  STATE on:Boolean INITIAL true\r",
       .ok = true,
       .name = "on",
       .type = "Boolean",
       .value = "true",
       .unit = ""},
      {.line = "  STATE level: Integer INITIAL -3",
       .ok = true,
       .name = "level",
       .type = "Integer",
       .value = "-3",
       .unit = ""},
      {.line = "  STATE n : Integer INITIAL 007",
       .ok = true,
       .name = "n",
       .type = "Integer",
       .value = "007",
       .unit = ""},
      {.line = "  STATE r : Real INITIAL -20.0",
       .ok = true,
       .name = "r",
       .type = "Real",
       .value = "-20.0",
       .unit = ""},
      {.line = "  STATE r : Real INITIAL 5",
       .ok = true,
       .name = "r",
       .type = "Real",
       .value = "5",
       .unit = ""},
      {.line = R"(  STATE s : String INITIAL "idle")",
       .ok = true,
       .name = "s",
       .type = "String",
       .value = "idle",
       .unit = ""},
      {.line = R"(  STATE s : String INITIAL "")",
       .ok = true,
       .name = "s",
       .type = "String",
       .value = "",
       .unit = ""},
      {.line = "  STATE p : Duration INITIAL 1.5ms",
       .ok = true,
       .name = "p",
       .type = "Duration",
       .value = "1.5",
       .unit = "ms"},
      {.line = "  STATE p : Duration INITIAL 1.5 ms ",
       .ok = true,
       .name = "p",
       .type = "Duration",
       .value = "1.5",
       .unit = "ms"},
      {.line = "  STATE w : Duration INITIAL 60 s",
       .ok = true,
       .name = "w",
       .type = "Duration",
       .value = "60",
       .unit = "s"},
      {.line = "  STATE a b : Integer INITIAL 1", .ok = false},
      {.line = "  STATE : Integer INITIAL 1", .ok = false},
      {.line = "  STATE n Integer INITIAL 1", .ok = false},
      {.line = "  STATE n : Int INITIAL 1", .ok = false},
      {.line = "  STATE n : Integer 1", .ok = false},
      {.line = "  STATE n : Integer INITIAL +3", .ok = false},
      {.line = "  STATE n : Integer INITIAL -", .ok = false},
      {.line = "  STATE n : Integer INITIAL 3.0", .ok = false},
      {.line = "  STATE n : Integer INITIAL 3 -- three", .ok = false},
      {.line = "  STATE r : Real INITIAL .5", .ok = false},
      {.line = "  STATE r : Real INITIAL 5.", .ok = false},
      {.line = "  STATE r : Real INITIAL 1,5", .ok = false},
      {.line = "  STATE b : Boolean INITIAL True", .ok = false},
      {.line = R"(  STATE s : String INITIAL "a"b")", .ok = false},
      {.line = "  STATE p : Duration INITIAL 1.5 sec", .ok = false},
      {.line = "  STATE p : Duration INITIAL -1 s", .ok = false},
      {.line = "  STATE p : Duration INITIAL 1 s s", .ok = false},
      {.line = "  STATE n : Integer INITIAL 1 FOLLOWS go.n", .ok = false},
  };
  for (const Row& r : rows) {
    CardFields card;
    ASSERT_EQ(leggiStato(r.line, card), r.ok) << r.line;
    if (!r.ok) continue;
    EXPECT_EQ(card.nomeD, r.name);
    EXPECT_EQ(card.tipoD, r.type);
    EXPECT_EQ(card.valore, r.value);
    EXPECT_EQ(card.unita, r.unit);
    // A state's prefix is its indentation alone, and every accepted row is indented by two blanks.
    EXPECT_EQ(card.prefisso, "  ");
  }
}

}  // namespace
