// The card's edits on the fixtures' real reports: the purpose, and adding, changing and
// removing declarations. Expected texts are the fixture's own bytes with named lines
// changed, so that no expectation goes through the line model under test.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ed_test_util.h"
#include "edazioni/scheda.h"
#include "edit_expect.h"
#include "edtesti.h"
#include "fixture.h"

namespace {

using edtest::changed;
using edtest::loadFixture;

/// The first `n` lines of `text`.
std::string firstLines(const std::string& text, int n) {
  // `end` is always the position just after the last line feed found, so each line kept keeps its
  // ending. For "a\nb\nc" and 2 it goes 0, 2, 4 and the result is "a\nb\n". The text must hold at
  // least `n` line feeds: when none is found, npos + 1 is 0 and the search starts again from the
  // top.
  std::size_t end = 0;
  for (int i = 0; i < n; ++i) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

// Sixteen is the width of "  GUARANTEE g3: ", and also of "  ASSUME    a2: ", whose extra spaces
// line the two up. It fits ids of two characters; a longer id or a STATUS in the prefix needs its
// own count.
const std::string kVerifyIndent16(16, ' ');

// One expected outcome: the new text as edits of the fixture's bytes, or one refusal.
struct Want {
  // Pairs of old and new bytes, applied to the fixture's text by `changed`. An empty new part
  // means a removal.
  std::vector<std::pair<std::string, std::string>> edits = {};
  std::string message = {};  // "" when the edit works
  // Compared even when left empty, so a row that does not set it also claims that no text box is
  // offered.
  TextBoxRef casella = {};   // where a refusal opens the text box
};

// Checks every part of a result, so an edit cannot be half right: a refusal that still carries
// text fails, and so does a success that also points to a text box.
void expectOutcome(const EditResult& got, const std::string& text, const Want& want,
                   const std::string& what) {
  EXPECT_EQ(got.error, want.message) << what;
  // A refused edit must return no text at all. `text` is then not used, which is why the callers
  // that test a shortened text can pass "" for it.
  const std::string expected = want.message.empty() ? changed(text, want.edits) : "";
  EXPECT_EQ(got.text, expected) << what;
  // The last four checks tell where the page would open the text box: the block's kind and name,
  // and its first and last line.
  EXPECT_EQ(got.casella.tipo, want.casella.tipo) << what;
  EXPECT_EQ(got.casella.nome, want.casella.nome) << what;
  EXPECT_EQ(got.casella.da, want.casella.da) << what;
  EXPECT_EQ(got.casella.a, want.casella.a) << what;
}

// `righeDichiarazione` turns a card into lines without endings, so the caller can add the file's
// own. For a purpose, promise or assumption the prefix already holds the keyword and id; for a
// state or event it is only the indent, and the keyword and name come from the card.
TEST(Scheda, DeclarationLines) {
  struct Row {
    CardFields card;
    std::string prefix;
    std::vector<std::string> lines;
  };
  // The width of the prefix sets where later lines start. "  ASSUME é1: " is 13 characters but 14
  // bytes, and the expected indent is 13. Among the states only the String value gains quotes;
  // numbers and booleans are written as they are, and the unit follows only when there is one.
  const Row rows[] = {
      {.card = {.genere = CardKind::event, .nomeD = "boiled", .verso = EventDirection::out},
       .prefix = "  ",
       .lines = {"  EVENT OUT boiled"}},
      {.card = {.genere = CardKind::purpose, .frase = "Boils water"},
       .prefix = "  PURPOSE ",
       .lines = {"  PURPOSE \"Boils water\""}},
      {.card = {.genere = CardKind::guarantee,
                .frase = "it boils",
                .come = Check::judgement,
                .chi = "the cook"},
       .prefix = "  GUARANTEE g3: ",
       .lines = {"  GUARANTEE g3: VERBAL \"it boils\"",
                 kVerifyIndent16 + "VERIFY BY JUDGEMENT \"the cook\""}},
      // The formula: space and line feeds at both ends go, each line is trimmed, and the
      // lines after the first stand under its start.
      {.card = {.genere = CardKind::guarantee,
                .frase = "\n ALWAYS hot \n\t OR cold\nOR NOT hot  \n",
                .come = Check::formula},
       .prefix = "  GUARANTEE g3: ",
       .lines = {"  GUARANTEE g3: ALWAYS hot", kVerifyIndent16 + "OR cold",
                 kVerifyIndent16 + "OR NOT hot"}},
      {.card = {.genere = CardKind::assumption, .frase = "one line", .come = Check::formula},
       .prefix = "  ASSUME    a2: ",
       .lines = {"  ASSUME    a2: one line"}},
      // Continuation lines line up under the prefix by characters, not bytes.
      {.card =
           {.genere = CardKind::assumption, .frase = "x", .come = Check::inspection, .chi = "y"},
       .prefix = "  ASSUME \xC3\xA9"
                 "1: ",
       .lines = {"  ASSUME \xC3\xA9"
                 "1: VERBAL \"x\"",
                 std::string(13, ' ') + "VERIFY BY INSPECTION \"y\""}},
      {.card = {.genere = CardKind::state, .nomeD = "label", .tipoD = "String", .valore = "idle"},
       .prefix = "  ",
       .lines = {"  STATE label : String INITIAL \"idle\""}},
      {.card = {.genere = CardKind::state,
                .nomeD = "wait",
                .tipoD = "Duration",
                .valore = "60",
                .unita = "s"},
       .prefix = "\t",
       .lines = {"\tSTATE wait : Duration INITIAL 60 s"}},
      {.card = {.genere = CardKind::state, .nomeD = "t", .tipoD = "Real", .valore = "-20.0"},
       .prefix = "  ",
       .lines = {"  STATE t : Real INITIAL -20.0"}},
      {.card = {.genere = CardKind::state, .nomeD = "on", .tipoD = "Boolean", .valore = "true"},
       .prefix = "",
       .lines = {"STATE on : Boolean INITIAL true"}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(righeDichiarazione(r.card, r.prefix), r.lines) << wordOf(r.card.genere);
}

// Two steps of naming a new line: `ultimoNumero` splits an id into prefix and number, and
// `nuovoId` uses such prefixes to make the next id. They are tested together because the odd
// splits in the first table explain the odd ids in the second.
TEST(Scheda, LineIds) {
  struct Split {
    std::string id;
    std::string prefix;
    std::int64_t number;
  };
  // An id splits only when digits end it, something stands before them and the number fits in 64
  // bits. Otherwise the whole id is the prefix and the number is 0. The largest value that fits,
  // 9223372036854775807, still splits; one more does not. A number of 0 alone does not mean "no
  // split": g0 splits as well, and only its shorter prefix shows it.
  const Split splits[] = {
      {.id = "g12", .prefix = "g", .number = 12},
      {.id = "g01", .prefix = "g", .number = 1},
      {.id = "p-a3", .prefix = "p-a", .number = 3},
      {.id = "g0", .prefix = "g", .number = 0},
      {.id = "12", .prefix = "12", .number = 0},
      {.id = "ga", .prefix = "ga", .number = 0},
      {.id = "", .prefix = "", .number = 0},
      {.id = "g9223372036854775807", .prefix = "g", .number = 9223372036854775807},
      {.id = "g9223372036854775808", .prefix = "g9223372036854775808", .number = 0},
      {.id = "g99999999999999999999999", .prefix = "g99999999999999999999999", .number = 0},
  };
  for (const Split& s : splits) {
    const LineId got = ultimoNumero(s.id);
    EXPECT_EQ(got.prefix, s.prefix) << s.id;
    EXPECT_EQ(got.number, s.number) << s.id;
  }

  // A block made of its "garanzie" alone: nuovoId reads nothing else.
  auto block = [](std::vector<std::pair<const char*, const char*>> lines) {
    // The `tipo` and `id` of each line are all a row needs to give. An empty list still makes the
    // "garanzie" array, so it stands for a block that has no lines yet.
    Json b = Json::object();
    b["garanzie"] = Json::array();
    for (auto [tipo, id] : lines) b["garanzie"].push_back(Json{{"tipo", tipo}, {"id", id}});
    return b;
  };
  struct Row {
    Json block;
    const char* genere;
    const char* name;
    std::string id;
  };
  // The number is the first one free, not the highest plus one: with a1 and a4 taken, the answer
  // is a2. An assumption without one of its own kind to follow borrows the promises' prefix and
  // adds "-a", so g1 and g2 give g-a1. In the mixed row k2 sets the prefix, k1 is taken by an
  // assumption and k2 by itself, hence k3. The block's name counts only when no line gives a
  // prefix.
  const Row rows[] = {
      {.block = block({{"GUARANTEE", "g1"}, {"GUARANTEE", "g2"}}),
       .genere = "promessa",
       .name = "Pump",
       .id = "g3"},
      {.block = block({{"GUARANTEE", "g1"}, {"GUARANTEE", "g2"}}),
       .genere = "ipotesi",
       .name = "Pump",
       .id = "g-a1"},
      {.block = block({{"GUARANTEE", "g1"}, {"ASSUME", "a1"}, {"ASSUME", "a4"}}),
       .genere = "ipotesi",
       .name = "Pump",
       .id = "a2"},
      {.block = block({}), .genere = "promessa", .name = "Pump", .id = "p1"},
      {.block = block({}), .genere = "ipotesi", .name = "Pump", .id = "p-a1"},
      // g01 gives the prefix g; g1 itself is still free.
      {.block = block({{"GUARANTEE", "g01"}}), .genere = "promessa", .name = "Pump", .id = "g1"},
      // Ids of digits alone or ending in a letter give no prefix, yet stay taken.
      {.block = block({{"GUARANTEE", "12"}, {"GUARANTEE", "q1a"}}),
       .genere = "promessa",
       .name = "Pump",
       .id = "p1"},
      {.block = block({{"GUARANTEE", "p1"}, {"GUARANTEE", "p2"}}),
       .genere = "ipotesi",
       .name = "1",
       .id = "p-a1"},
      // The first numbered line of each kind gives the prefix; ids of every kind are taken.
      {.block =
           block({{"GUARANTEE", "x"}, {"GUARANTEE", "k2"}, {"GUARANTEE", "g1"}, {"ASSUME", "k1"}}),
       .genere = "promessa",
       .name = "Pump",
       .id = "k3"},
      {.block = block({{"GUARANTEE", "k2"}, {"ASSUME", "k-a1"}}),
       .genere = "ipotesi",
       .name = "Pump",
       .id = "k-a2"},
      // A DETAILS line or a scenario of the block holds an id too.
      {.block = block({{"GUARANTEE", "g1"}, {"SCENARIO", "g2"}}),
       .genere = "promessa",
       .name = "Pump",
       .id = "g3"},
      // An id whose number overflows stays taken, and sets no prefix.
      {.block = block({{"GUARANTEE", "g99999999999999999999"}}),
       .genere = "promessa",
       .name = "Gate",
       .id = "g1"},
      // The name's first character is a whole code point; only ASCII letters are lowered.
      {.block = block({}),
       .genere = "promessa",
       .name = "\xC3\x89tang",
       .id = "\xC3\x89"
             "1"},
      {.block = block({}), .genere = "ipotesi", .name = "_pump", .id = "_-a1"},
  };
  // The kind is kept in the rows as the word used by the page and turned into the enum here. On
  // failure the block is printed whole, since the answer depends on all its ids.
  for (const Row& r : rows)
    EXPECT_EQ(nuovoId(r.block, cardKindOf(r.genere), r.name), r.id) << r.block.dump() << r.genere;
}

TEST(Scheda, FindDeclaration) {
  const std::vector<CardFields> decls = {
      {.genere = CardKind::purpose, .da = 3},
      {.genere = CardKind::guarantee, .da = 6, .nomeD = "g1"},
      {.genere = CardKind::state, .da = 6, .nomeD = "hot"},
  };
  // The result points into `decls` itself, so addresses are compared. A purpose has no name and is
  // looked up with "".
  EXPECT_EQ(cercaDich(decls, 3, CardKind::purpose, ""), &decls[0]);
  EXPECT_EQ(cercaDich(decls, 6, CardKind::state, "hot"), &decls[2]);
  EXPECT_EQ(cercaDich(decls, 6, CardKind::guarantee, "g1"), &decls[1]);
  EXPECT_EQ(cercaDich(decls, 6, CardKind::guarantee, "hot"), nullptr);
  EXPECT_EQ(cercaDich(decls, 7, CardKind::state, "hot"), nullptr);
  EXPECT_EQ(cercaDich(decls, 3, CardKind::assumption, ""), nullptr);
}

TEST(Scheda, Purpose) {
  // Comes before the table because the messages in it are built by `tx` while the array is being
  // filled. They must be in the language in which the edit will later report its refusals.
  edtest::LangGuard english(Lang::English);
  struct Row {
    const char* folder;
    const char* file;
    const char* kind;
    const char* name;
    std::string sentence;
    Want want;
  };
  const Row rows[] = {
      {.folder = "card_edits",
       .file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .sentence = "  Makes tea \t",
       .want = {.edits = {{"  PURPOSE \"Boils water for tea\"\n", "  PURPOSE \"Makes tea\"\n"}}}},
      {.folder = "card_edits",
       .file = "Boiler",
       .kind = "CSC",
       .name = "Boiler",
       .sentence = "Heats water",
       .want = {.edits = {{"  PURPOSE \"Heats the house\"\r\n", "  PURPOSE \"Heats water\"\r\n"}}}},
      // The byte-order mark stays the file's first bytes.
      {.folder = "card_edits",
       .file = "Mug",
       .kind = "CSC",
       .name = "Mug",
       .sentence = "Holds coffee",
       .want = {.edits = {{"  PURPOSE \"Holds tea\"\n", "  PURPOSE \"Holds coffee\"\n"}}}},
      {.folder = "card_edits",
       .file = "Farm",
       .kind = "ENTITY",
       .name = "Farm",
       .sentence = "Grows food",
       .want = {.edits = {{"  PURPOSE \"Grows the food\"\n", "  PURPOSE \"Grows food\"\n"}}}},
      // No purpose yet: it is written right under the header.
      {.folder = "card_edits",
       .file = "Farm",
       .kind = "ENTITY",
       .name = "Barn",
       .sentence = "Keeps hay",
       .want = {.edits = {{"ENTITY Barn VERSION 1\n",
                           "ENTITY Barn VERSION 1\n  PURPOSE \"Keeps hay\"\n"}}}},
      {.folder = "cards",
       .file = "Tank",
       .kind = "CSC",
       .name = "Tank",
       .sentence = "Stores water",
       .want = {.message = tx(Tx::purposeInTextBox, {"Tank"}),
                .casella = {.tipo = "csc", .nome = "Tank", .da = 3, .a = 4}}},
      {.folder = "card_edits",
       .file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .sentence = " ",
       .want = {.message = tx(Tx::formWriteSentence)}},
      {.folder = "card_edits",
       .file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .sentence = "a \"tea\"",
       .want = {.message = tx(Tx::formNoQuotes)}},
      {.folder = "card_edits",
       .file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .sentence = std::string(201, 'a'),
       .want = {.message = tx(Tx::formTooLong, {"200"})}},
      {.folder = "card_edits",
       .file = "Kettle",
       .kind = "ENTITY",
       .name = "Kettle",
       .sentence = "x",
       .want = {.message = tx(Tx::blockNotInFile, {"Kettle"})}},
  };
  for (const Row& r : rows) {
    const auto fx = loadFixture(r.folder, r.file);
    expectOutcome(cambiaScopo(fx.text, fx.report, r.kind, r.name, r.sentence), fx.text, r.want,
                  std::string(r.file) + " " + r.sentence);
  }
  // The wording is spelled out here instead of going through `tx`, so this line also checks the
  // English message and the place of the name in it. The text "x" has nothing to do with Tank: the
  // report alone decides that its purpose spans more than a card can hold.
  EXPECT_EQ(cambiaScopo("x", loadFixture("cards", "Tank").report, "CSC", "Tank", "y").error,
            "the purpose of Tank is changed in the text box");

  // A text shorter than its report: the purpose's line is not there to replace.
  const auto kettle = loadFixture("card_edits", "Kettle");
  expectOutcome(
      cambiaScopo(firstLines(kettle.text, 2), kettle.report, "CSC", "Kettle", "Makes tea"), "",
      {.message = tx(Tx::cardLineChanged, {"3", "Kettle"})}, "short text");
}

// Covers the three things adding has to decide: where the line goes, which id it gets and when to
// refuse. A new line follows the last of its kind; if there is none, it goes just before END in a
// CSC, while in the entity Barn it goes right under the header.
TEST(Scheda, Add) {
  edtest::LangGuard english(Lang::English);
  const CardFields verbal{
      .genere = CardKind::guarantee, .frase = "it whistles", .come = Check::judgement, .chi = "the cook"};
  const CardFields assumption{
      .genere = CardKind::assumption, .frase = "the plug is in", .come = Check::inspection, .chi = "a look"};
  // The second line comes with two spaces of its own, which must not show in the file: every line
  // after the first is set under the start of the formula.
  const CardFields formula{.genere = CardKind::guarantee,
                           .frase = "ALWAYS (hot\n  OR litres > 0.5\nOR NOT hot)",
                           .come = Check::formula};
  const CardFields event{
      .genere = CardKind::event, .nomeD = "boiled", .verso = EventDirection::out};
  const CardFields state{
      .genere = CardKind::state, .nomeD = "wait", .tipoD = "Duration", .valore = "60", .unita = "s"};
  const std::string verify16 = kVerifyIndent16 + "VERIFY BY ";
  struct Row {
    const char* file;
    const char* kind;
    const char* name;
    CardFields card;
    // What the edit must report as written: a fresh id for a promise or assumption, the card's own
    // name for a state or event. Refused rows leave it empty and it is not used.
    std::string id = {};  // the written id
    Want want;
  };
  // The expected VERIFY indent follows the id's length: "  ASSUME    b-a1: " is 18 characters
  // wide, so Boiler's line is indented by 18 and not 16. Boiler's rows expect CR LF on every added
  // line, and Spout's expects a line feed before the new line but none after it, because its text
  // ended without one.
  const Row rows[] = {
      // After the last of its kind, with a fresh id.
      {.file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .card = verbal,
       .id = "g3",
       .want = {.edits = {{"OR NOT hot\n", "OR NOT hot\n  GUARANTEE g3: VERBAL \"it whistles\"\n" +
                                               verify16 + "JUDGEMENT \"the cook\"\n"}}}},
      {.file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .card = formula,
       .id = "g3",
       .want = {.edits = {{"OR NOT hot\n", "OR NOT hot\n  GUARANTEE g3: ALWAYS (hot\n" +
                                               kVerifyIndent16 + "OR litres > 0.5\n" +
                                               kVerifyIndent16 + "OR NOT hot)\n"}}}},
      {.file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .card = assumption,
       .id = "a2",
       .want = {.edits = {{"\"there is water inside\"\n" + kVerifyIndent16 +
                               "VERIFY BY JUDGEMENT \"the cook\"\n",
                           "\"there is water inside\"\n" + kVerifyIndent16 +
                               "VERIFY BY JUDGEMENT \"the cook\"\n  ASSUME    a2: VERBAL \"the "
                               "plug is in\"\n" +
                               verify16 + "INSPECTION \"a look\"\n"}}}},
      {.file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .card = state,
       .id = "wait",
       .want = {.edits = {{"INITIAL 1.5\n",
                           "INITIAL 1.5\n  STATE wait : Duration INITIAL 60 s\n"}}}},
      // No event yet: just before END, not after the states.
      {.file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .card = event,
       .id = "boiled",
       .want = {.edits = {{"END\n", "  EVENT OUT boiled\nEND\n"}}}},
      {.file = "Boiler",
       .kind = "CSC",
       .name = "Boiler",
       .card = event,
       .id = "boiled",
       .want = {.edits = {{"ignite\r\n", "ignite\r\n  EVENT OUT boiled\r\n"}}}},
      {.file = "Boiler",
       .kind = "CSC",
       .name = "Boiler",
       .card = assumption,
       .id = "b-a1",
       .want = {.edits = {{"END\r\n", "  ASSUME    b-a1: VERBAL \"the plug is in\"\r\n" +
                                          std::string(18, ' ') +
                                          "VERIFY BY INSPECTION \"a look\"\r\nEND\r\n"}}}},
      {.file = "Pail",
       .kind = "CSC",
       .name = "Pail",
       .card = verbal,
       .id = "p1",
       .want = {.edits = {{"END\n", "  GUARANTEE p1: VERBAL \"it whistles\"\n" + verify16 +
                                        "JUDGEMENT \"the cook\"\nEND\n"}}}},
      // An entity's new guarantee joins its common lines, never a VARIANT segment.
      {.file = "Farm",
       .kind = "ENTITY",
       .name = "Farm",
       .card = verbal,
       .id = "f4",
       .want =
           {.edits =
                {{"VERIFY BY JUDGEMENT \"the family\"\n",
                  "VERIFY BY JUDGEMENT \"the family\"\n  GUARANTEE f4: VERBAL \"it whistles\"\n" +
                      verify16 + "JUDGEMENT \"the cook\"\n"}}}},
      {.file = "Farm",
       .kind = "ENTITY",
       .name = "Barn",
       .card = verbal,
       .id = "b1",
       .want = {.edits = {{"VERSION 1\n", "VERSION 1\n  GUARANTEE b1: VERBAL \"it whistles\"\n" +
                                              verify16 + "JUDGEMENT \"the cook\"\n"}}}},
      // After an unterminated last line the new line ends the text.
      {.file = "Spout",
       .kind = "CSC",
       .name = "Spout",
       .card = {.genere = CardKind::state, .nomeD = "flow", .tipoD = "Integer", .valore = "-3"},
       .id = "flow",
       .want = {.edits = {{"INITIAL false", "INITIAL false\n  STATE flow : Integer INITIAL -3"}}}},
      // Without END there is no place for the first of a kind.
      {.file = "Spout",
       .kind = "CSC",
       .name = "Spout",
       .card = assumption,
       .id = "s-a1",
       .want = {.message = tx(Tx::endLineMissing, {"Spout"}),
                .casella = {.tipo = "csc", .nome = "Spout", .da = 4, .a = 4}}},
      {.file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .card = {.genere = CardKind::state, .nomeD = "hot", .tipoD = "Boolean", .valore = "true"},
       .want = {.message = tx(Tx::formNameTaken)}},
      {.file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .card = {.genere = CardKind::state, .nomeD = "cups", .tipoD = "Integer", .valore = "3.0"},
       .want = {.message = tx(Tx::formWriteInteger)}},
      {.file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .card = {.genere = CardKind::guarantee, .frase = "", .come = Check::formula},
       .want = {.message = tx(Tx::formWriteFormula)}},
      {.file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .card = {.genere = CardKind::purpose, .frase = "x"},
       .want = {.message = tx(Tx::unknownKind)}},
      {.file = "Farm",
       .kind = "ENTITY",
       .name = "Farm",
       .card = event,
       .want = {.message = tx(Tx::declarationsOnlyInCsc)}},
      {.file = "Farm",
       .kind = "ENTITY",
       .name = "Field",
       .card = event,
       .want = {.message = tx(Tx::blockNotInFile, {"Field"})}},
  };
  for (const Row& r : rows) {
    const auto fx = loadFixture("card_edits", r.file);
    // A marker no edit would write. A refused edit must leave the caller's id alone, so the marker
    // has to be still there afterwards.
    std::string id = "untouched";
    const std::string what = std::string(r.file) + " " + std::string(wordOf(r.card.genere));
    expectOutcome(aggiungiDich(fx.text, fx.report, r.kind, r.name, r.card, id), fx.text, r.want,
                  what);
    // Read after the call above has filled `id` in. The expected value follows the message: the
    // row's id when the edit works, the marker when it is refused.
    EXPECT_EQ(id, r.want.message.empty() ? r.id : "untouched") << what;
  }

  // The id comes from the block, whatever the page sent.
  const auto pump = loadFixture("cards", "Pump");
  CardFields named = assumption;
  // A name on an assumption card must have no effect. The id expected is a2, as if the field were
  // empty, and "zz" must not appear in the text either.
  named.nomeD = "zz";
  std::string id;
  const EditResult added = aggiungiDich(pump.text, pump.report, "CSC", "Pump", named, id);
  EXPECT_EQ(id, "a2");
  // The second half of the promise about ids: the line written carries the same a2 that was handed
  // back.
  EXPECT_EQ(added.text,
            changed(pump.text, {{"\"the meter\"\n",
                                 "\"the meter\"\n  ASSUME    a2: VERBAL \"the plug is in\"\n" +
                                     verify16 + "INSPECTION \"a look\"\n"}}));
}

// A change first has to find the old declaration by line, kind and old name, and only then looks
// at the new fields. `cambiaDich` gets no separate kind: it is the card's, so a declaration can
// change its contents here but not become one of another kind.
TEST(Scheda, Change) {
  edtest::LangGuard english(Lang::English);
  struct Row {
    const char* folder;
    const char* file;
    const char* kind;
    const char* name;
    std::int64_t riga;
    const char* vecchio;
    CardFields card;
    Want want;
  };
  // The declaration is rewritten whole, not patched. Farm's VERIFY line moves from 4 spaces to 16,
  // and Kettle's g1 loses its VERIFY line when it becomes a formula. Pump's prefix "  GUARANTEE g2
  // STATUS HYPOTHESIS: " is 34 characters wide, hence the 34 spaces. "hot" may stay "hot", but it
  // may not become "litres", a name already taken in the block.
  const Row rows[] = {
      // A verbal promise becomes a formula; its id stays whatever the card says.
      {.folder = "card_edits",
       .file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .riga = 6,
       .vecchio = "g1",
       .card = {.genere = CardKind::guarantee,
                .nomeD = "zz",
                .frase = "ALWAYS NOT hot",
                .come = Check::formula},
       .want = {.edits = {{"  GUARANTEE g1: VERBAL \"it switches off when the water boils\"\n" +
                               kVerifyIndent16 + "VERIFY BY INSPECTION \"the thermostat\"\n",
                           "  GUARANTEE g1: ALWAYS NOT hot\n"}}}},
      // The prefix, STATUS HYPOTHESIS included, stays; the VERIFY line stands under its end.
      {.folder = "cards",
       .file = "Pump",
       .kind = "CSC",
       .name = "Pump",
       .riga = 14,
       .vecchio = "g2",
       .card = {.genere = CardKind::guarantee,
                .frase = "it hums",
                .come = Check::judgement,
                .chi = "the neighbours"},
       .want = {.edits = {{"VERBAL \"it stays quiet at night\"\n" + kVerifyIndent16 +
                               "VERIFY BY INSPECTION \"the noise log\"\n",
                           "VERBAL \"it hums\"\n" + std::string(34, ' ') +
                               "VERIFY BY JUDGEMENT \"the neighbours\"\n"}}}},
      {.folder = "card_edits",
       .file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .riga = 4,
       .vecchio = "hot",
       .card = {.genere = CardKind::state, .nomeD = "hot", .tipoD = "Boolean", .valore = "true"},
       .want = {.edits = {{"  STATE hot : Boolean INITIAL false\n",
                           "  STATE hot : Boolean INITIAL true\n"}}}},
      {.folder = "card_edits",
       .file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .riga = 4,
       .vecchio = "hot",
       .card = {.genere = CardKind::state, .nomeD = "label", .tipoD = "String", .valore = "warm"},
       .want = {.edits = {{"  STATE hot : Boolean INITIAL false\n",
                           "  STATE label : String INITIAL \"warm\"\n"}}}},
      {.folder = "card_edits",
       .file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .riga = 4,
       .vecchio = "hot",
       .card = {.genere = CardKind::state, .nomeD = "litres", .tipoD = "Boolean", .valore = "true"},
       .want = {.message = tx(Tx::formNameTaken)}},
      {.folder = "card_edits",
       .file = "Boiler",
       .kind = "CSC",
       .name = "Boiler",
       .riga = 4,
       .vecchio = "ignite",
       .card = {.genere = CardKind::event, .nomeD = "spark", .verso = EventDirection::in},
       .want = {.edits = {{"  EVENT IN ignite\r\n", "  EVENT IN spark\r\n"}}}},
      // A replaced unterminated last line ends with a line feed.
      {.folder = "card_edits",
       .file = "Spout",
       .kind = "CSC",
       .name = "Spout",
       .riga = 4,
       .vecchio = "open",
       .card = {.genere = CardKind::state, .nomeD = "open", .tipoD = "Boolean", .valore = "true"},
       .want = {.edits = {{"  STATE open : Boolean INITIAL false",
                           "  STATE open : Boolean INITIAL true\n"}}}},
      {.folder = "card_edits",
       .file = "Farm",
       .kind = "ENTITY",
       .name = "Farm",
       .riga = 6,
       .vecchio = "f2",
       .card = {.genere = CardKind::guarantee,
                .frase = "it fits two fields",
                .come = Check::inspection,
                .chi = "the map"},
       .want = {.edits = {{"  GUARANTEE f2: VERBAL \"it fits one field\"\n    VERIFY BY INSPECTION "
                           "\"the map\"\n",
                           "  GUARANTEE f2: VERBAL \"it fits two fields\"\n" + kVerifyIndent16 +
                               "VERIFY BY INSPECTION \"the map\"\n"}}}},
      // A card drawn before the text changed: its line no longer holds that declaration.
      {.folder = "card_edits",
       .file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .riga = 5,
       .vecchio = "hot",
       .card = {.genere = CardKind::state, .nomeD = "hot", .tipoD = "Boolean", .valore = "true"},
       .want = {.message = tx(Tx::cardLineChanged, {"5", "Kettle"})}},
      // A formula promise is edited in the text box, not on the card.
      {.folder = "card_edits",
       .file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .riga = 8,
       .vecchio = "g2",
       .card = {.genere = CardKind::guarantee, .frase = "ALWAYS hot", .come = Check::formula},
       .want = {.message = tx(Tx::cardLineChanged, {"8", "Kettle"})}},
      {.folder = "cards",
       .file = "Valve",
       .kind = "CSC",
       .name = "Valve",
       .riga = 8,
       .vecchio = "v2",
       .card = {.genere = CardKind::guarantee,
                .frase = "it closes",
                .come = Check::judgement,
                .chi = "the fitter"},
       .want = {.message = tx(Tx::lineApprovedChange)}},
      {.folder = "card_edits",
       .file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .riga = 6,
       .vecchio = "g1",
       .card =
           {.genere = CardKind::guarantee, .frase = "it boils", .come = checkOf(""), .chi = "x"},
       .want = {.message = tx(Tx::formChooseCheck)}},
      {.folder = "card_edits",
       .file = "Farm",
       .kind = "ENTITY",
       .name = "Farm",
       .riga = 6,
       .vecchio = "f2",
       .card = {.genere = CardKind::state, .nomeD = "f", .tipoD = "Boolean", .valore = "true"},
       .want = {.message = tx(Tx::declarationsOnlyInCsc)}},
  };
  for (const Row& r : rows) {
    const auto fx = loadFixture(r.folder, r.file);
    // The old name is part of the label, since one file has many rows and a failure has to tell
    // them apart.
    expectOutcome(cambiaDich(fx.text, fx.report, r.kind, r.name, r.riga, r.vecchio, r.card),
                  fx.text, r.want, std::string(r.file) + " " + r.vecchio);
  }

  // Lines that the text no longer has are refused, never saved unchanged.
  const auto kettle = loadFixture("card_edits", "Kettle");
  const CardFields card{.genere = CardKind::assumption, .frase = "x", .come = Check::judgement, .chi = "y"};
  // Eleven lines keep the first line of a4 and cut off what follows it. Finding the start is
  // therefore not enough: all the lines the report gives to the declaration must be there.
  expectOutcome(
      cambiaDich(firstLines(kettle.text, 11), kettle.report, "CSC", "Kettle", 11, "a4", card), "",
      {.message = tx(Tx::cardLineChanged, {"11", "Kettle"})}, "short text");
}

// Removing takes out every line of one declaration and touches nothing else. It uses the same
// lookup as a change, with the same refusal when line, kind and name do not fit together.
TEST(Scheda, Remove) {
  edtest::LangGuard english(Lang::English);
  struct Row {
    const char* folder;
    const char* file;
    const char* name;
    std::int64_t riga;
    // Given as a separate word because removing involves no card that could carry the kind.
    const char* genere;
    const char* vecchio;
    Want want;
  };
  const Row rows[] = {
      {.folder = "card_edits",
       .file = "Kettle",
       .name = "Kettle",
       .riga = 9,
       .genere = "ipotesi",
       .vecchio = "a1",
       .want = {.edits = {{"  ASSUME    a1: VERBAL \"the lid is closed\"\n" + kVerifyIndent16 +
                               "VERIFY BY JUDGEMENT \"the cook\"\n",
                           ""}}}},
      {.folder = "card_edits",
       .file = "Kettle",
       .name = "Kettle",
       .riga = 5,
       .genere = "stato",
       .vecchio = "litres",
       .want = {.edits = {{"  STATE litres : Real INITIAL 1.5\n", ""}}}},
      {.folder = "card_edits",
       .file = "Boiler",
       .name = "Boiler",
       .riga = 4,
       .genere = "evento",
       .vecchio = "ignite",
       .want = {.edits = {{"  EVENT IN ignite\r\n", ""}}}},
      {.folder = "card_edits",
       .file = "Kettle",
       .name = "Kettle",
       .riga = 3,
       .genere = "scopo",
       .vecchio = "",
       .want = {.message = tx(Tx::purposeNotRemovable)}},
      {.folder = "card_edits",
       .file = "Kettle",
       .name = "Kettle",
       .riga = 9,
       .genere = "ipotesi",
       .vecchio = "a4",
       .want = {.message = tx(Tx::cardLineChanged, {"9", "Kettle"})}},
      {.folder = "card_edits",
       .file = "Kettle",
       .name = "Kettle",
       .riga = 8,
       .genere = "promessa",
       .vecchio = "g2",
       .want = {.message = tx(Tx::cardLineChanged, {"8", "Kettle"})}},
      // Approved with its own decision, or through the approved header: contract either way.
      {.folder = "card_edits",
       .file = "Mug",
       .name = "Mug",
       .riga = 4,
       .genere = "promessa",
       .vecchio = "m1",
       .want = {.message = tx(Tx::lineApprovedRemove)}},
      {.folder = "card_edits",
       .file = "Mug",
       .name = "Mug",
       .riga = 6,
       .genere = "promessa",
       .vecchio = "m2",
       .want = {.message = tx(Tx::lineApprovedRemove)}},
      {.folder = "card_edits",
       .file = "Kettle",
       .name = "Pot",
       .riga = 5,
       .genere = "stato",
       .vecchio = "litres",
       .want = {.message = tx(Tx::blockNotInFile, {"Pot"})}},
  };
  for (const Row& r : rows) {
    const auto fx = loadFixture(r.folder, r.file);
    // The table is for CSC blocks only, so the kind is fixed here. The case of an entity follows
    // on its own below.
    expectOutcome(togliDich(fx.text, fx.report, "CSC", r.name, r.riga, cardKindOf(r.genere), r.vecchio),
                  fx.text, r.want, std::string(r.file) + " " + r.vecchio);
  }
  const auto farm = loadFixture("card_edits", "Farm");
  // The VERIFY line here is indented by 4 spaces and not 16. It must go all the same, so the lines
  // to remove cannot be recognised by their indent.
  expectOutcome(
      togliDich(farm.text, farm.report, "ENTITY", "Farm", 6, CardKind::guarantee, "f2"), farm.text,
      {.edits =
           {{"  GUARANTEE f2: VERBAL \"it fits one field\"\n    VERIFY BY INSPECTION \"the map\"\n",
             ""}}},
      "Farm f2");

  // Half of a declaration is never removed: its last line is gone from the text.
  const auto kettle = loadFixture("card_edits", "Kettle");
  expectOutcome(
      togliDich(firstLines(kettle.text, 11), kettle.report, "CSC", "Kettle", 11, CardKind::assumption, "a4"),
      "", {.message = tx(Tx::cardLineChanged, {"11", "Kettle"})}, "short text");
}

TEST(Scheda, MessagesInItalian) {
  edtest::LangGuard italian(Lang::Italian);
  // The report is loaded in Italian as well, so that nothing in this test depends on the English
  // fixtures.
  const auto valve = loadFixture("cards", "Valve", "it");
  const CardFields card{.genere = CardKind::guarantee, .frase = "x", .come = Check::judgement, .chi = "y"};
  // Both sentences are written out in full, not fetched through `tx`. The tables above would not
  // notice a wrong wording, since their expected messages come from `tx` too.
  EXPECT_EQ(cambiaDich(valve.text, valve.report, "CSC", "Valve", 8, "v2", card).error,
            "questa riga è già approvata (è un contratto): per cambiarla usa Nuova versione");
  EXPECT_EQ(togliDich(valve.text, valve.report, "CSC", "Valve", 3, CardKind::purpose, "").error,
            "lo scopo non si toglie: si cambia");
}

}  // namespace
