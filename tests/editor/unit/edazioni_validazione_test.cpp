// The card's checks: every message, in the order the rules are tried.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ed_test_util.h"
#include "edazioni/blocchi.h"
#include "edazioni/validazione.h"
#include "edtesti.h"
#include "fixture.h"

namespace {

using edtest::loadFixture;

// Counts copies, not bytes: repeat(kAccented, 200) is 400 bytes but 200 characters, which is what
// lets the limit rows tell the two apart. A count of zero or less gives an empty string.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Written as byte escapes so the size stays visible. 200 copies make 400 bytes and still pass a
// limit of 200, so a check that measured std::string::size() would fail these rows.
const std::string kAccented = "\xC3\xA0";      // two bytes, one character
// Outside the Basic Multilingual Plane, so it takes two units in UTF-16. 400 copies are 1600 bytes
// and 800 UTF-16 units, yet they must pass a limit of 400: only a count of whole code points gives
// that.
const std::string kWide = "\xF0\x9F\x8C\xB1";  // four bytes, one character

// A blank text is reported as missing even when its blanks are tabs or newlines, so " \t\n" asks
// for a sentence and not for a single line. Among bad characters the first one in the text
// decides: a newline before a quote gives formOneLine, a quote before a newline gives
// formNoQuotes.
TEST(Validazione, Sentence) {
  // Has to stand before the table, because each tx() call builds its text while the rows are being
  // initialised, and the plain English literals at the end of the test hold only in this language.
  edtest::LangGuard english(Lang::English);
  struct Row {
    std::string text;
    // The limit belongs to the caller, in characters and inclusive: 200 passes at 200, 201 does
    // not. The card check further down uses 200 for a purpose and 400 for other sentences.
    std::size_t max;
    // Empty means the text is accepted; the validators return the message itself, not a flag.
    std::string message;
  };
  const Row rows[] = {
      {.text = "Moves water", .max = 200, .message = ""},
      {.text = repeat("a", 200), .max = 200, .message = ""},
      {.text = repeat("a", 201), .max = 200, .message = tx(Tx::formTooLong, {"200"})},
      {.text = repeat(kAccented, 200), .max = 200, .message = ""},
      {.text = repeat(kAccented, 201), .max = 200, .message = tx(Tx::formTooLong, {"200"})},
      {.text = repeat(kWide, 400), .max = 400, .message = ""},
      {.text = repeat(kWide, 401), .max = 400, .message = tx(Tx::formTooLong, {"400"})},
      {.text = "", .max = 200, .message = tx(Tx::formWriteSentence)},
      {.text = "  ", .max = 200, .message = tx(Tx::formWriteSentence)},
      {.text = " \t\n", .max = 200, .message = tx(Tx::formWriteSentence)},
      {.text = "a\tb", .max = 200, .message = tx(Tx::formOneLine)},
      {.text = "a\x7F", .max = 200, .message = tx(Tx::formOneLine)},
      {.text = "say \"hi\"", .max = 200, .message = tx(Tx::formNoQuotes)},
      {.text = "a\nthen \"b\"", .max = 200, .message = tx(Tx::formOneLine)},
      {.text = "\"a\nb", .max = 200, .message = tx(Tx::formNoQuotes)},
      // Length comes before the characters.
      {.text = repeat("\"", 201), .max = 200, .message = tx(Tx::formTooLong, {"200"})},
  };
  // The cut keeps a failing 400-character row readable. Twenty bytes is a whole number of both
  // two-byte and four-byte characters, so the repeated rows are not split inside one.
  for (const Row& r : rows)
    EXPECT_EQ(validaFrase(r.text, r.max), r.message) << r.text.substr(0, 20);
  // The table compares tx() with tx() and would still pass if a wording changed. These literals
  // pin the actual English text.
  EXPECT_EQ(validaFrase("", 200), "Write a sentence.");
  EXPECT_EQ(validaFrase("x\"", 200), "It cannot contain quotation marks (\"): use the apostrophe.");
}

// Blank space and empty lines around a formula are ignored, but an empty line between two others
// is refused, even if it holds only spaces. Newlines are allowed here, unlike in a sentence, while
// tabs, DEL and carriage returns are not. With "\r\n\r\n" the bad character is reported rather
// than the empty line.
TEST(Validazione, Formula) {
  edtest::LangGuard english(Lang::English);
  struct Row {
    std::string text;
    std::string message;
  };
  std::string nine;
  // Nine short lines, 54 characters in all, so the line count can refuse them but the limit of 400
  // cannot. The row that cuts the text after its first newline keeps eight lines and passes, which
  // also shows that the final newline does not count as another line.
  for (int i = 0; i < 9; ++i) nine += "x = " + std::to_string(i) + "\n";
  const Row rows[] = {
      {.text = "ALWAYS hot", .message = ""},
      {.text = "\n  ALWAYS hot  \n\n", .message = ""},
      {.text = "ALWAYS hot\nOR cold", .message = ""},
      {.text = repeat("a", 400), .message = ""},
      {.text = repeat("a", 401), .message = tx(Tx::formTooLong, {"400"})},
      {.text = " \n ", .message = tx(Tx::formWriteFormula)},
      {.text = "ALWAYS hot\n\nOR cold", .message = tx(Tx::formNoEmptyLines)},
      {.text = "ALWAYS hot\n  \nOR cold", .message = tx(Tx::formNoEmptyLines)},
      {.text = "ALWAYS hot\r\n\r\nOR cold", .message = tx(Tx::formBadCharacter)},
      {.text = "ALWAYS\thot", .message = tx(Tx::formBadCharacter)},
      {.text = "ALWAYS hot\x7F", .message = tx(Tx::formBadCharacter)},
      {.text = nine, .message = tx(Tx::formAtMostEightLines)},
      {.text = nine.substr(nine.find('\n') + 1), .message = ""},
  };
  for (const Row& r : rows) EXPECT_EQ(validaFormula(r.text), r.message) << r.text;
}

// A new name starts with an ASCII letter, goes on with letters, digits or underscores, and has at
// most 64 characters. Keywords are matched with their case: "end" and "record" pass, "END" and
// "Record" do not.
TEST(Validazione, Name) {
  edtest::LangGuard english(Lang::English);
  const std::vector<std::string> taken = {"level", "start"};
  struct Row {
    std::string name;
    std::string message;
  };
  const Row rows[] = {
      {.name = "Speed_2", .message = ""},
      {.name = "end", .message = ""},
      {.name = "record", .message = ""},
      {.name = repeat("a", 64), .message = ""},
      {.name = "", .message = tx(Tx::formWriteName)},
      {.name = "2speed", .message = tx(Tx::formNameInvalid, {"2speed"})},
      {.name = "_speed", .message = tx(Tx::formNameInvalid, {"_speed"})},
      {.name = kAccented + "speed", .message = tx(Tx::formNameInvalid, {kAccented + "speed"})},
      {.name = "sp-eed", .message = tx(Tx::formNameInvalid, {"sp-eed"})},
      {.name = repeat("a", 65), .message = tx(Tx::formNameInvalid, {repeat("a", 65)})},
      {.name = "END", .message = tx(Tx::formKeyword, {"END"})},
      {.name = "Record", .message = tx(Tx::formKeyword, {"Record"})},
      {.name = "ms", .message = tx(Tx::formTimeUnit, {"ms"})},
      {.name = "s", .message = tx(Tx::formTimeUnit, {"s"})},
      {.name = "level", .message = tx(Tx::formNameTaken)},
  };
  for (const Row& r : rows) EXPECT_EQ(validaNomeD(r.name, taken), r.message) << r.name;

  // The name the declaration has, left as it is: every name the tool takes, and still its own.
  struct KeptRow {
    std::string name;
    // The name already in the declaration. When the typed name equals it, the ASCII, length and
    // time-unit rules are waived; when they differ, the typed name is judged as new, so "ms" in
    // place of "s" is refused.
    std::string kept;
    std::string message;
  };
  // Eight letters outside ASCII: refused as a new name, accepted as a kept one.
  const std::string greek = "ταχύτητα";
  // Keeping a name does not excuse a clash: "level" kept as "level" is still refused while it is
  // in the taken list. The caller must therefore leave the card's own name out of that list, as
  // nomiUsati does below. A kept "END" is reported as invalid, not as a keyword.
  const KeptRow kept[] = {
      {.name = greek, .kept = greek, .message = ""},
      {.name = "_speed", .kept = "_speed", .message = ""},
      {.name = repeat(kAccented, 100), .kept = repeat(kAccented, 100), .message = ""},
      {.name = "s", .kept = "s", .message = ""},
      {.name = "ms", .kept = "ms", .message = ""},
      // Changed, the forms' rule; kept, a name the tool never took stays refused.
      {.name = greek + "2", .kept = greek, .message = tx(Tx::formNameInvalid, {greek + "2"})},
      {.name = "ms", .kept = "s", .message = tx(Tx::formTimeUnit, {"ms"})},
      {.name = "x[Idx]", .kept = "x[Idx]", .message = tx(Tx::formNameInvalid, {"x[Idx]"})},
      {.name = "sp-eed", .kept = "sp-eed", .message = tx(Tx::formNameInvalid, {"sp-eed"})},
      {.name = "END", .kept = "END", .message = tx(Tx::formNameInvalid, {"END"})},
      {.name = "level", .kept = "level", .message = tx(Tx::formNameTaken)},
  };
  for (const KeptRow& r : kept) EXPECT_EQ(validaNomeD(r.name, taken, r.kept), r.message) << r.name;
  // The card's check hands the kept name on, for an event as for a state.
  CardFields state{.genere = CardKind::state, .nomeD = greek, .tipoD = "Integer", .valore = "3"};
  CardFields event{.genere = CardKind::event, .nomeD = greek, .verso = EventDirection::out};
  EXPECT_EQ(validaDich(state, taken, greek), "");
  EXPECT_EQ(validaDich(event, taken, greek), "");
  // With no third argument nothing counts as kept, so the same card falls back to the rule for new
  // names.
  EXPECT_EQ(validaDich(state, taken), tx(Tx::formNameInvalid, {greek}));
  // The literal is split on purpose. A hex escape takes in every hex digit that follows, so "\x9C"
  // joined to "END" would read the E as part of the escape. The closing quote needs no split,
  // since a space follows it.
  EXPECT_EQ(validaNomeD("END", {}),
            "\xE2\x80\x9C"
            "END\xE2\x80\x9D is a keyword of the language.");
}

// The declared type picks the rule, and its name is matched exactly: "boolean" is no type.
// Integers stop at 18 digits, so 19 nines, which would overflow a signed 64-bit number, are
// refused. A Real needs digits on both sides of its point, if it has one. A Duration takes no
// minus sign. A String may be empty or only spaces, where a sentence may not.
TEST(Validazione, Value) {
  edtest::LangGuard english(Lang::English);
  struct Row {
    // Only the Duration rows set a unit; the default lets the others leave it out.
    std::string tipoD, valore, unita = {};
    std::string message;
  };
  const Row rows[] = {
      {.tipoD = "Boolean", .valore = "true", .message = ""},
      {.tipoD = "Boolean", .valore = "false", .message = ""},
      {.tipoD = "Boolean", .valore = "True", .message = tx(Tx::formChooseYesNo)},
      {.tipoD = "Integer", .valore = "-3", .message = ""},
      {.tipoD = "Integer", .valore = "007", .message = ""},
      {.tipoD = "Integer", .valore = repeat("9", 18), .message = ""},
      {.tipoD = "Integer", .valore = "-" + repeat("9", 17), .message = ""},
      {.tipoD = "Integer", .valore = repeat("9", 19), .message = tx(Tx::formWriteInteger)},
      {.tipoD = "Integer", .valore = "-", .message = tx(Tx::formWriteInteger)},
      {.tipoD = "Integer", .valore = "+3", .message = tx(Tx::formWriteInteger)},
      {.tipoD = "Integer", .valore = "3.0", .message = tx(Tx::formWriteInteger)},
      {.tipoD = "Integer", .valore = "", .message = tx(Tx::formWriteInteger)},
      {.tipoD = "Real", .valore = "-20.0", .message = ""},
      {.tipoD = "Real", .valore = "5", .message = ""},
      {.tipoD = "Real", .valore = ".5", .message = tx(Tx::formWriteReal)},
      {.tipoD = "Real", .valore = "5.", .message = tx(Tx::formWriteReal)},
      {.tipoD = "Real", .valore = "1.2.3", .message = tx(Tx::formWriteReal)},
      {.tipoD = "Real", .valore = "0,5", .message = tx(Tx::formWriteReal)},
      {.tipoD = "Real", .valore = repeat("1", 25), .message = tx(Tx::formWriteReal)},
      {.tipoD = "Duration", .valore = "1.5", .unita = "ms", .message = ""},
      {.tipoD = "Duration", .valore = "60", .unita = "s", .message = ""},
      {.tipoD = "Duration", .valore = "-1", .unita = "s", .message = tx(Tx::formWriteDuration)},
      {.tipoD = "Duration", .valore = "", .unita = "s", .message = tx(Tx::formWriteDuration)},
      {.tipoD = "Duration", .valore = "60", .unita = "min", .message = tx(Tx::formChooseUnit)},
      {.tipoD = "Duration", .valore = "60", .unita = "", .message = tx(Tx::formChooseUnit)},
      {.tipoD = "String", .valore = "", .message = ""},
      {.tipoD = "String", .valore = "   ", .message = ""},
      {.tipoD = "String", .valore = "idle", .message = ""},
      {.tipoD = "String", .valore = "a \"b\"", .message = tx(Tx::formNoQuotes)},
      {.tipoD = "String", .valore = repeat("a", 401), .message = tx(Tx::formTooLong, {"400"})},
      // A blank value that is not plain spaces would break the line between its quotes.
      {.tipoD = "String", .valore = "\n", .message = tx(Tx::formOneLine)},
      {.tipoD = "String", .valore = " \t ", .message = tx(Tx::formOneLine)},
      {.tipoD = "", .valore = "1", .message = tx(Tx::formChooseType)},
      {.tipoD = "boolean", .valore = "true", .message = tx(Tx::formChooseType)},
  };
  for (const Row& r : rows)
    EXPECT_EQ(validaValore(r.tipoD, r.valore, r.unita), r.message) << r.tipoD << " " << r.valore;
}

// The first failing field gives the message. For a state the name comes before the value: "hot"
// with "maybe" reports the taken name. For an event it comes before the direction: "IN" with
// "sideways" reports the keyword. For a promise or assumption the sentence comes first, then the
// way of checking, then who checks.
TEST(Validazione, CardByKind) {
  edtest::LangGuard english(Lang::English);
  const std::vector<std::string> taken = {"hot"};
  struct Row {
    CardFields card;
    std::string message;
  };
  // The conversions from words are tried with words they do not know, such as
  // eventDirectionOf("in") or checkOf("judgement"): the English enumerator names are not accepted
  // words. The result must reach validaDich as a refusable value and end in a message.
  const Row rows[] = {
      {.card = {.genere = CardKind::purpose, .frase = repeat("a", 200)}, .message = ""},
      {.card = {.genere = CardKind::purpose, .frase = repeat("a", 201)},
       .message = tx(Tx::formTooLong, {"200"})},
      {.card = {.genere = CardKind::state, .nomeD = "cold", .tipoD = "Boolean", .valore = "true"},
       .message = ""},
      {.card = {.genere = CardKind::state, .nomeD = "hot", .tipoD = "Boolean", .valore = "maybe"},
       .message = tx(Tx::formNameTaken)},
      {.card = {.genere = CardKind::state, .nomeD = "cold", .tipoD = "Boolean", .valore = "maybe"},
       .message = tx(Tx::formChooseYesNo)},
      {.card = {.genere = CardKind::event, .nomeD = "boil", .verso = EventDirection::out},
       .message = ""},
      {.card = {.genere = CardKind::event, .nomeD = "boil", .verso = eventDirectionOf("in")},
       .message = tx(Tx::formChooseDirection)},
      {.card = {.genere = CardKind::event, .nomeD = "IN", .verso = eventDirectionOf("sideways")},
       .message = tx(Tx::formKeyword, {"IN"})},
      // A formula ignores who checks it.
      {.card = {.genere = CardKind::guarantee,
                .frase = "ALWAYS hot",
                .come = Check::formula,
                .chi = "\"bad\""},
       .message = ""},
      {.card = {.genere = CardKind::guarantee, .frase = "", .come = Check::formula},
       .message = tx(Tx::formWriteFormula)},
      {.card = {.genere = CardKind::assumption,
                .frase = "it is on",
                .come = Check::judgement,
                .chi = "the cook"},
       .message = ""},
      {.card = {.genere = CardKind::assumption, .frase = "", .come = checkOf(""), .chi = ""},
       .message = tx(Tx::formWriteSentence)},
      {.card = {.genere = CardKind::guarantee,
                .frase = "it is on",
                .come = checkOf(""),
                .chi = "the cook"},
       .message = tx(Tx::formChooseCheck)},
      {.card = {.genere = CardKind::guarantee,
                .frase = "it is on",
                .come = checkOf("judgement"),
                .chi = ""},
       .message = tx(Tx::formChooseCheck)},
      {.card = {.genere = CardKind::guarantee,
                .frase = "it is on",
                .come = Check::inspection,
                .chi = " "},
       .message = tx(Tx::formWriteSentence)},
      {.card = {.genere = CardKind::guarantee,
                .frase = "it is on",
                .come = Check::inspection,
                .chi = repeat("b", 401)},
       .message = tx(Tx::formTooLong, {"400"})},
      {.card = {.genere = CardKind::guarantee,
                .frase = repeat("a", 401),
                .come = Check::inspection,
                .chi = "x"},
       .message = tx(Tx::formTooLong, {"400"})},
      {.card = {.genere = cardKindOf("dettaglio")}, .message = tx(Tx::unknownKind)},
      {.card = {.genere = cardKindOf("")}, .message = tx(Tx::unknownKind)},
  };
  // GoogleTest evaluates the streamed part only when the comparison fails, so wordOf is not called
  // for the rows that pass, unknown kinds included.
  for (const Row& r : rows)
    EXPECT_EQ(validaDich(r.card, taken), r.message) << wordOf(r.card.genere) << " " << r.card.frase;
}

// The block is looked up before the card's kind is judged: "Field" with "evento" reports a missing
// block, though an ENTITY would refuse an event anyway. Kind and name must both match, so "Farm"
// asked for as a CSC is not found.
TEST(Validazione, PreparaScheda) {
  edtest::LangGuard english(Lang::English);
  // Both fixtures must outlive the table, whose rows hold pointers into their reports.
  const auto farm = loadFixture("card_edits", "Farm");
  const auto kettle = loadFixture("card_edits", "Kettle");
  struct Row {
    const Json* report;
    const char* kind;
    const char* name;
    const char* genere;
    std::string message;  // "" when the block is found
  };
  const Row rows[] = {
      {.report = &kettle.report, .kind = "CSC", .name = "Kettle", .genere = "stato", .message = ""},
      {.report = &kettle.report,
       .kind = "CSC",
       .name = "Kettle",
       .genere = "ipotesi",
       .message = ""},
      {.report = &farm.report,
       .kind = "ENTITY",
       .name = "Farm",
       .genere = "promessa",
       .message = ""},
      {.report = &farm.report, .kind = "ENTITY", .name = "Farm", .genere = "scopo", .message = ""},
      {.report = &farm.report,
       .kind = "ENTITY",
       .name = "Farm",
       .genere = "evento",
       .message = tx(Tx::declarationsOnlyInCsc)},
      {.report = &farm.report,
       .kind = "ENTITY",
       .name = "Farm",
       .genere = "ipotesi",
       .message = tx(Tx::declarationsOnlyInCsc)},
      {.report = &farm.report,
       .kind = "ENTITY",
       .name = "Farm",
       .genere = "stato",
       .message = tx(Tx::declarationsOnlyInCsc)},
      {.report = &farm.report,
       .kind = "ENTITY",
       .name = "Field",
       .genere = "evento",
       .message = tx(Tx::blockNotInFile, {"Field"})},
      {.report = &farm.report,
       .kind = "CSC",
       .name = "Farm",
       .genere = "promessa",
       .message = tx(Tx::blockNotInFile, {"Farm"})},
  };
  for (const Row& r : rows) {
    // A marker instead of an empty string, so the success rows can prove that error is left alone
    // when the block is found.
    std::string error = "untouched";
    const Json* block = preparaScheda(*r.report, r.kind, r.name, cardKindOf(r.genere), error);
    if (r.message.empty()) {
      // ASSERT and not EXPECT, because the next line dereferences the block.
      ASSERT_NE(block, nullptr) << r.name << " " << r.genere;
      EXPECT_EQ(str(*block, "nome"), r.name);
      EXPECT_EQ(error, "untouched");
    } else {
      EXPECT_EQ(block, nullptr) << r.name << " " << r.genere;
      EXPECT_EQ(error, r.message);
    }
  }
  std::string error;
  // The returned pointer is ignored; this call serves only to pin the English wording.
  preparaScheda(farm.report, "ENTITY", "Field", CardKind::event, error);
  EXPECT_EQ(error, "I cannot find Field in its file");
}

// The second argument singles out one declaration whose name is left out, so that a card being
// edited does not clash with itself. 0 leaves out nothing and 7 leaves out "level".
TEST(Validazione, TakenNames) {
  const auto pump = loadFixture("cards", "Pump");
  const Json& block = *bloccoDi(pump.report, "CSC", "Pump");
  // Order matters, since comparing vectors compares position by position.
  const std::vector<std::string> all = {"start", "stopped", "running", "level",
                                        "ratio", "label",   "pause",   "wait"};
  EXPECT_EQ(nomiUsati(block, 0), all);
  std::vector<std::string> withoutLevel = all;
  // Index 3 is "level"; adding a name before it in the list means moving this offset too.
  withoutLevel.erase(withoutLevel.begin() + 3);
  EXPECT_EQ(nomiUsati(block, 7), withoutLevel);
  // Guarantees and the purpose are no names.
  EXPECT_EQ(nomiUsati(block, 12), all);
}

// The same checks under the other language: the wording follows the guard in force when the
// validator is called.
TEST(Validazione, Italian) {
  edtest::LangGuard italian(Lang::Italian);
  EXPECT_EQ(validaFrase("  ", 200), "Scrivi una frase.");
  EXPECT_EQ(validaValore("Duration", "60", "min"), "Scegli secondi o millisecondi.");
}

}  // namespace
