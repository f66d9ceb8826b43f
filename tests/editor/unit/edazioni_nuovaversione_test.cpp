// A new version of a block, on the fixtures' real reports: the comment, the header's
// number, the STATUS clauses put back to hypothesis, and every refusal in its order.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ed_test_util.h"
#include "edazioni/nuovaversione.h"
#include "edit_expect.h"
#include "edtesti.h"
#include "fixture.h"

namespace {

using edtest::changed;
using edtest::loadFixture;

// The UTF-8 byte-order mark, needed as text because the Mug fixture's first line begins with it
// and the expected edit must keep it in front.
const std::string kBom = "\xEF\xBB\xBF";

TEST(NuovaVersione, Comment) {
  // Set before the table is built, since the rows call tx while they are being filled in.
  edtest::LangGuard english(Lang::English);
  struct Row {
    std::string sentence;
    std::string message;
  };
  // Two hundred letters of two bytes each: 400 bytes but 200 characters. The row that accepts it
  // shows that the limit counts characters, not bytes.
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += "\xC3\xA8";
  // The rows also fix the order of the checks. 201 tabs are asked for a sentence, so blankness is
  // judged before length; "x" with 200 tabs is 201 characters and called too long, so length is
  // judged before control characters. The length is taken before trimming: the accented text plus
  // one blank is already over 200. A tab or a delete character inside the sentence gets the same
  // answer as a line break.
  const Row rows[] = {
      {.sentence = "the valve closes faster", .message = ""},
      {.sentence = "it says \"fast\"", .message = ""},
      {.sentence = std::string(200, 'a'), .message = ""},
      {.sentence = accented, .message = ""},
      {.sentence = accented + " ", .message = tx(Tx::versionTooLong)},
      {.sentence = "", .message = tx(Tx::versionWriteChange)},
      {.sentence = " \t\r\n", .message = tx(Tx::versionWriteChange)},
      {.sentence = "two\nlines", .message = tx(Tx::versionOneLine)},
      {.sentence = "a\tb", .message = tx(Tx::versionOneLine)},
      {.sentence = "a\x7F", .message = tx(Tx::versionOneLine)},
      {.sentence = std::string(201, '\t'), .message = tx(Tx::versionWriteChange)},
      {.sentence = "x" + std::string(200, '\t'), .message = tx(Tx::versionTooLong)},
  };
  for (const Row& r : rows) EXPECT_EQ(validaCommento(r.sentence), r.message) << r.sentence;
  // In the rows both sides come from the same texts; this literal also pins the wording.
  EXPECT_EQ(validaCommento(""), "write what changes, in one sentence");
}

TEST(NuovaVersione, TokenAfterAWord) {
  struct Row {
    std::string line;
    std::string key;
    // Whether a colon ends the token; if false, the colon is taken as part of it.
    bool stopAtColon = false;
    // The whole line after the change, or "" when there was no token to replace.
    std::string result;
  };
  // Only the token after the first whole-word key changes; blanks, the trailing comment with its
  // own VERSION, and the line ending stay. With "0.1:" the colon is replaced along with the number
  // unless stopAtColon is set, and then ": x" survives. A key with no token after it gives "", and
  // with stopAtColon so does a key followed directly by the colon.
  const Row rows[] = {
      {.line = "CSC Valve VERSION 1.9\n", .key = "VERSION", .result = "CSC Valve VERSION 2.0\n"},
      // The key is a whole word: a name that holds it is left alone.
      {.line = "ENTITY SubVERSIONer VERSION 0.1",
       .key = "VERSION",
       .result = "ENTITY SubVERSIONer VERSION 2.0"},
      {.line = "CSC VERSIONS VERSION 1", .key = "VERSION", .result = "CSC VERSIONS VERSION 2.0"},
      {.line = "CSC A_VERSION VERSION 1", .key = "VERSION", .result = "CSC A_VERSION VERSION 2.0"},
      {.line = "ENTITY A\tVERSION\t 0.1\t-- was VERSION 0.0\r\n",
       .key = "VERSION",
       .result = "ENTITY A\tVERSION\t 2.0\t-- was VERSION 0.0\r\n"},
      {.line = "VERSION 3", .key = "VERSION", .result = "VERSION 2.0"},
      {.line = "CSC A VERSION 0.1:", .key = "VERSION", .result = "CSC A VERSION 2.0"},
      {.line = "CSC A VERSION 0.1: x",
       .key = "VERSION",
       .stopAtColon = true,
       .result = "CSC A VERSION 2.0: x"},
      {.line = "CSC A VERSION :", .key = "VERSION", .stopAtColon = true, .result = ""},
      {.line = "CSC A VERSION", .key = "VERSION", .result = ""},
      {.line = "CSC A VERSION   ", .key = "VERSION", .result = ""},
      {.line = "CSC A VERSION \r\n", .key = "VERSION", .result = ""},
      {.line = "CSC A VERSION1.0", .key = "VERSION", .result = ""},
      {.line = "CSC SubVERSIONer 0.1", .key = "VERSION", .result = ""},
      {.line = "", .key = "VERSION", .result = ""},
  };
  // The new token is "2.0" in every row, so a result differs from its line only there.
  for (const Row& r : rows)
    EXPECT_EQ(sostituisciDopo(r.line, r.key, "2.0", r.stopAtColon), r.result) << r.line;
}

// Each row runs the whole edit on a fixture and compares the complete text, so a change in any
// place not listed in edits fails too.
TEST(NuovaVersione, Edits) {
  edtest::LangGuard english(Lang::English);
  const std::string why = "it closes faster";
  struct Row {
    const char* folder;
    const char* file;
    const char* kind;
    const char* name;
    std::string version;
    std::string sentence;
    // The promises to put back to hypothesis; each must be approved by its own STATUS.
    std::vector<std::string> ids;
    // Pairs of old and new fragments that changed() applies to the fixture's text to build the
    // expected result; left out for a refusal.
    std::vector<std::pair<std::string, std::string>> edits = {};
    std::string message = {};  // "" when the edit works
  };
  // The refusal rows carry several wrong inputs at once to fix the order: block, form of the
  // number, same number, sentence, then the chosen lines. The first of them has a bad number, no
  // sentence and an unknown id, yet reports only the missing block. A new number must have the
  // right form and differ from the present one: after 1.9 both "1.10" and "2" are taken. Blanks
  // around the sentence are trimmed before it is written into the comment.
  const Row rows[] = {
      // An approved CSC: the comment above the header, the new number, the header's STATUS
      // and the chosen line back to hypothesis; the others stay approved.
      {.folder = "cards",
       .file = "Valve",
       .kind = "CSC",
       .name = "Valve",
       .version = "2.0",
       .sentence = why,
       .ids = {"v2"},
       .edits = {{"CSC Valve VERSION 1.9\n",
                  "-- VERSION 2.0: " + why + "\nCSC Valve VERSION 2.0\n"},
                 {"  STATUS RATIFIED BY D-1\n", "  STATUS HYPOTHESIS\n"},
                 {"GUARANTEE v2 STATUS RATIFIED BY D-2:", "GUARANTEE v2 STATUS HYPOTHESIS:"}}},
      {.folder = "cards",
       .file = "Valve",
       .kind = "CSC",
       .name = "Valve",
       .version = "1.10",
       .sentence = "  " + why + " ",
       .ids = {},
       .edits = {{"CSC Valve VERSION 1.9\n",
                  "-- VERSION 1.10: " + why + "\nCSC Valve VERSION 1.10\n"},
                 {"  STATUS RATIFIED BY D-1\n", "  STATUS HYPOTHESIS\n"}}},
      // A line chosen twice is changed once; the order of the choice does not matter.
      {.folder = "cards",
       .file = "Valve",
       .kind = "CSC",
       .name = "Valve",
       .version = "2",
       .sentence = why,
       .ids = {"v3", "v2", "v3"},
       .edits = {{"CSC Valve VERSION 1.9\n", "-- VERSION 2: " + why + "\nCSC Valve VERSION 2\n"},
                 {"  STATUS RATIFIED BY D-1\n", "  STATUS HYPOTHESIS\n"},
                 {"v2 STATUS RATIFIED BY D-2:", "v2 STATUS HYPOTHESIS:"},
                 {"v3 STATUS RATIFIED BY D-3:", "v3 STATUS HYPOTHESIS:"}}},
      // The byte-order mark stays first; the header's STATUS line loses its comment, the
      // chosen line keeps what follows its clause.
      {.folder = "card_edits",
       .file = "Mug",
       .kind = "CSC",
       .name = "Mug",
       .version = "1.1",
       .sentence = "a \"big\" mug",
       .ids = {"m3"},
       .edits = {{kBom + "CSC Mug VERSION 1.0\n",
                  kBom + "-- VERSION 1.1: a \"big\" mug\nCSC Mug VERSION 1.1\n"},
                 {"  STATUS RATIFIED BY D-7 -- at the tasting\n", "  STATUS HYPOTHESIS\n"},
                 {"m3 STATUS RATIFIED BY D-9: VERBAL \"it has a handle\" -- checked by hand\n",
                  "m3 STATUS HYPOTHESIS: VERBAL \"it has a handle\" -- checked by hand\n"}}},
      // A block that is not approved: its STATUS stays; the comment takes the header's ending.
      {.folder = "card_edits",
       .file = "Boiler",
       .kind = "CSC",
       .name = "Boiler",
       .version = "2.1",
       .sentence = why,
       .ids = {},
       .edits = {{"CSC Boiler VERSION 2.0\r\n",
                  "-- VERSION 2.1: " + why + "\r\nCSC Boiler VERSION 2.1\r\n"}}},
      // An entity: its header has no STATUS to look for.
      {.folder = "card_edits",
       .file = "Farm",
       .kind = "ENTITY",
       .name = "Farm",
       .version = "0.2",
       .sentence = why,
       .ids = {"f1"},
       .edits = {{"ENTITY Farm VERSION 0.1\n",
                  "-- VERSION 0.2: " + why + "\nENTITY Farm VERSION 0.2\n"},
                 {"f1 STATUS RATIFIED BY D-3:", "f1 STATUS HYPOTHESIS:"}}},
      {.folder = "card_edits",
       .file = "Farm",
       .kind = "ENTITY",
       .name = "SubVERSIONer",
       .version = "0.2",
       .sentence = why,
       .ids = {},
       .edits = {{"\nENTITY SubVERSIONer VERSION 0.1\n",
                  "\n-- VERSION 0.2: " + why + "\nENTITY SubVERSIONer VERSION 0.2\n"}}},
      // Refusals, first failing step first.
      {.folder = "cards",
       .file = "Valve",
       .kind = "ENTITY",
       .name = "Valve",
       .version = "x",
       .sentence = "",
       .ids = {"v9"},
       .message = tx(Tx::blockNotInFile, {"Valve"})},
      {.folder = "cards",
       .file = "Valve",
       .kind = "CSC",
       .name = "Valve",
       .version = "0,2",
       .sentence = "",
       .ids = {},
       .message = tx(Tx::versionNumberForm)},
      {.folder = "cards",
       .file = "Valve",
       .kind = "CSC",
       .name = "Valve",
       .version = "",
       .sentence = why,
       .ids = {},
       .message = tx(Tx::versionNumberForm)},
      {.folder = "cards",
       .file = "Valve",
       .kind = "CSC",
       .name = "Valve",
       .version = "1.9",
       .sentence = "",
       .ids = {},
       .message = tx(Tx::versionNumberSame, {"1.9"})},
      {.folder = "cards",
       .file = "Valve",
       .kind = "CSC",
       .name = "Valve",
       .version = "2.0",
       .sentence = " ",
       .ids = {"v9"},
       .message = tx(Tx::versionWriteChange)},
      {.folder = "cards",
       .file = "Valve",
       .kind = "CSC",
       .name = "Valve",
       .version = "2.0",
       .sentence = std::string(201, 'a'),
       .ids = {},
       .message = tx(Tx::versionTooLong)},
      {.folder = "cards",
       .file = "Valve",
       .kind = "CSC",
       .name = "Valve",
       .version = "2.0",
       .sentence = "a\nb",
       .ids = {},
       .message = tx(Tx::versionOneLine)},
      // Approved only through the header, or not there at all.
      {.folder = "cards",
       .file = "Valve",
       .kind = "CSC",
       .name = "Valve",
       .version = "2.0",
       .sentence = why,
       .ids = {"v2", "v1"},
       .message = tx(Tx::lineNotApprovedOwn, {"v1", "Valve"})},
      {.folder = "cards",
       .file = "Valve",
       .kind = "CSC",
       .name = "Valve",
       .version = "2.0",
       .sentence = why,
       .ids = {"v9"},
       .message = tx(Tx::lineNotApprovedOwn, {"v9", "Valve"})},
      {.folder = "card_edits",
       .file = "Kettle",
       .kind = "CSC",
       .name = "Kettle",
       .version = "0.4",
       .sentence = why,
       .ids = {"g1"},
       .message = tx(Tx::lineNotApprovedOwn, {"g1", "Kettle"})},
  };
  for (const Row& r : rows) {
    // Text and report come from the same fixture, so the line numbers in the report fit the text;
    // the next test breaks that match on purpose.
    const auto fx = loadFixture(r.folder, r.file);
    const std::string what = std::string(r.name) + " " + r.version;
    const EditResult got =
        nuovaVersione(fx.text, fx.report, r.kind, r.name, r.version, r.sentence, r.ids);
    // An empty message means the edit has to work, so an unexpected refusal shows its own words
    // here.
    EXPECT_EQ(got.error, r.message) << what;
    // A refusal gives no text at all, not a partly changed one: with v2 and v1 chosen, v2 alone
    // would be fine, but v1 refuses the whole edit.
    EXPECT_EQ(got.text, r.message.empty() ? changed(fx.text, r.edits) : "") << what;
    // Holds for successes and refusals alike: casella.da stays 0 after this action.
    EXPECT_EQ(got.casella.da, 0) << what;
  }
}

// The text no longer matches its report: each guard of the text refuses.
TEST(NuovaVersione, TextThatChangedMeanwhile) {
  edtest::LangGuard english(Lang::English);
  // Loaded once and shared by the rows, which only point to them; both must outlive the table.
  const auto valve = loadFixture("cards", "Valve");
  const auto farm = loadFixture("card_edits", "Farm");
  struct Row {
    const edtest::Fixture* fx;
    const char* kind;
    const char* name;
    // Applied to the text alone; the report still describes the text as it was before.
    std::vector<std::pair<std::string, std::string>> edits;  // what changed in the text
    std::vector<std::string> ids;
    std::string message;
  };
  const Row rows[] = {
      {.fx = &farm,
       .kind = "ENTITY",
       .name = "Barn",
       .edits = {{"\nENTITY Barn VERSION 1\nEND\n", "\n"}},
       .ids = {},
       .message = tx(Tx::headerNotFound, {"Barn"})},
      {.fx = &valve,
       .kind = "CSC",
       .name = "Valve",
       .edits = {{"VERSION 1.9", "VERSION1.9"}},
       .ids = {},
       .message = tx(Tx::headerVersionNotFound, {"Valve"})},
      {.fx = &valve,
       .kind = "CSC",
       .name = "Valve",
       .edits = {{"VERSION 1.9", "VERSION"}},
       .ids = {},
       .message = tx(Tx::headerVersionNotFound, {"Valve"})},
      {.fx = &valve,
       .kind = "CSC",
       .name = "Valve",
       .edits = {{"STATUS RATIFIED BY D-1", "STATUS HYPOTHESIS"}},
       .ids = {},
       .message = tx(Tx::headerStatusLineNotFound, {"Valve"})},
      {.fx = &valve,
       .kind = "CSC",
       .name = "Valve",
       .edits = {{"v2 STATUS RATIFIED BY D-2", "v2 STATUS HYPOTHESIS"}},
       .ids = {"v2"},
       .message = tx(Tx::statusNotInLine, {"8", "Valve"})},
      {.fx = &valve,
       .kind = "CSC",
       .name = "Valve",
       .edits = {{"  GUARANTEE v2 STATUS RATIFIED BY D-2: VERBAL \"it closes in a second\"\n"
                  "                VERIFY BY JUDGEMENT \"the fitter\"\n"
                  "  GUARANTEE v3 STATUS RATIFIED BY D-3: ALWAYS shut OR NOT shut\nEND\n",
                  ""}},
       .ids = {"v3"},
       .message = tx(Tx::statusNotInLine, {"10", "Valve"})},
  };
  for (const Row& r : rows) {
    const std::string text = changed(r.fx->text, r.edits);
    // The number and the sentence are valid for every row, and 7.0 differs from each block's
    // present number, so only the checks against the text can refuse.
    const EditResult got = nuovaVersione(text, r.fx->report, r.kind, r.name, "7.0", "why", r.ids);
    EXPECT_EQ(got.error, r.message) << r.message;
    // Earlier steps may already have succeeded, as with the header when v2's line fails, but none
    // of that work is handed back.
    EXPECT_EQ(got.text, "") << r.message;
  }
}

// The expected texts are written out in full instead of through tx, so both the Italian wording
// and the places where the number and the names go are checked.
TEST(NuovaVersione, MessagesInItalian) {
  edtest::LangGuard italian(Lang::Italian);
  // The fixture is asked for in Italian too, to go with the language of the messages.
  const auto valve = loadFixture("cards", "Valve", "it");
  EXPECT_EQ(nuovaVersione(valve.text, valve.report, "CSC", "Valve", "1.9", "x", {}).error,
            "è il numero di adesso (1.9): scrivine uno diverso");
  // v1 is approved only through the header, so it cannot be chosen; the message names first the
  // line and then the block.
  EXPECT_EQ(nuovaVersione(valve.text, valve.report, "CSC", "Valve", "2.0", "x", {"v1"}).error,
            "la riga v1 di Valve non è approvata con una sua decisione, o non c'è più: guarda "
            "com'è adesso e "
            "riprova");
}

}  // namespace
