// The card's edits and new versions, saved by the built vorn exactly as the editor saves:
// the fixture's real report, the edit, then `vorn save FILE --expect FINGERPRINT` with the
// new text. The tool's guards accept each result (contract protection included, for new
// versions of approved blocks), the file holds exactly the edit's bytes, and what a card
// wrote reads back into the same card from the tool's new report.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ed_test_util.h"
#include "edazioni/edazioni.h"
#include "edit_expect.h"
#include "fixture.h"

namespace {

using Txt = const std::string&;
using Rpt = const Json&;
using Edit = std::function<EditResult(Txt text, Rpt report)>;

// One save to try: the fixture, the edit to make on it and, where the edit leaves a card behind,
// what that card must read back as. `kind` and `block` serve only that read-back, so a row without
// `readBack` can leave them at their defaults. The edit itself carries its own block name inside
// its closure.
struct CardRow {
  const char* folder;
  const char* file;
  const char* what;
  Edit edit;
  CardFields readBack = {};  // when it has a `genere`: the card the new report must list
  const char* kind = "CSC";
  const char* block = "";
};

// The fields a card shows, to compare a card written with the one read back.
std::string shownFields(const CardFields& c) {
  // Joins the fields in a fixed order with a bar between them, so that a value that moved to the
  // neighbouring field gives a different string: a name "a" with no sentence is "a|", a sentence
  // "a" with no name is "|a". The line number `da` is left out on purpose, since a card is written
  // without one and read back with the line where it landed.
  return std::string(wordOf(c.genere)) + "|" + c.nomeD + "|" + c.frase + "|" + std::string(wordOf(c.come)) +
         "|" + c.chi + "|" + std::string(wordOf(c.verso)) +
         "|" + c.tipoD + "|" + c.valore + "|" + c.unita;
}

Edit add(const char* kind, const char* name, CardFields card) {
  // Captures by value because the closure runs long after `add` has returned. The card is copied
  // whole, but `kind` and `name` are copied as pointers, so callers must pass strings that outlive
  // the row, as the literals here do.
  return [=](Txt t, Rpt r) {
    std::string id;
    // `aggiungiDich` needs somewhere to put the id it chose. It is dropped here: the rows state
    // the expected id in `readBack` instead, for example g3 for a second promise added after g1
    // and g2.
    return aggiungiDich(t, r, kind, name, card, id);
  };
}

// One edit saved and checked again: the report the tool gives afterwards.
Json expectSavedAsWritten(const CardRow& r) {
  const auto f = edtest::loadFixture(r.folder, r.file);
  return edtest::expectSavedAsWritten(r.folder, r.file, f, r.edit(f.text, f.report), r.what);
}

// Each row is proved twice. First the edit's text goes through the tool's own save; then the
// report the tool makes of the saved file is turned back into cards, and one of them must show the
// same fields. The second step catches an edit that is accepted by the tool but means something
// else to it.
TEST(SalvaScheda, TheToolSavesEveryCardEditAsWritten) {
  const CardFields verbal{
      .genere = CardKind::guarantee, .frase = "it whistles", .come = Check::judgement, .chi = "the cook"};
  // The line feed in the sentence makes the declaration span two lines in the file. The rows that
  // write this card set no `readBack`, so for them the save alone is checked.
  const CardFields formula{
      .genere = CardKind::guarantee, .frase = "ALWAYS (hot\nOR NOT hot)", .come = Check::formula};
  const CardFields assumption{
      .genere = CardKind::assumption, .frase = "the plug is in", .come = Check::inspection, .chi = "a look"};
  const CardFields state{
      .genere = CardKind::state, .nomeD = "wait", .tipoD = "Duration", .valore = "1.5", .unita = "ms"};
  const CardFields text{
      .genere = CardKind::state, .nomeD = "label", .tipoD = "String", .valore = "it's off"};
  const CardFields event{
      .genere = CardKind::event, .nomeD = "boiled", .verso = EventDirection::out};
  // Works on a copy, so the shared cards above keep their empty names. Promises and assumptions
  // need it because their id is chosen by the edit or kept from the old line, never taken from the
  // card; a state or event is written under the name the card holds.
  auto named = [](CardFields c, const char* id) {
    c.nomeD = id;
    return c;
  };
  // Several edits capture the cards and `named` by reference, so the rows must not outlive this
  // test's locals. `add` copies its card instead, because there the card is a parameter that is
  // gone when the edit runs.
  const CardRow rows[] = {
      {.folder = "card_edits",
       .file = "Kettle",
       .what = "purpose",
       .edit = [](Txt t, Rpt r) { return cambiaScopo(t, r, "CSC", "Kettle", "Makes tea"); },
       .readBack = {.genere = CardKind::purpose, .frase = "Makes tea"},
       .kind = "CSC",
       .block = "Kettle"},
      {.folder = "card_edits",
       .file = "Boiler",
       .what = "purpose, CR LF",
       .edit = [](Txt t, Rpt r) { return cambiaScopo(t, r, "CSC", "Boiler", " Heats water "); },
       .readBack = {.genere = CardKind::purpose, .frase = "Heats water"},
       .kind = "CSC",
       .block = "Boiler"},
      {.folder = "card_edits",
       .file = "Farm",
       .what = "first purpose of an entity",
       .edit = [](Txt t, Rpt r) { return cambiaScopo(t, r, "ENTITY", "Barn", "Keeps hay"); },
       .readBack = {.genere = CardKind::purpose, .frase = "Keeps hay"},
       .kind = "ENTITY",
       .block = "Barn"},
      {.folder = "card_edits",
       .file = "Kettle",
       .what = "new guarantee",
       .edit = add("CSC", "Kettle", verbal),
       .readBack = named(verbal, "g3"),
       .kind = "CSC",
       .block = "Kettle"},
      {.folder = "card_edits",
       .file = "Kettle",
       .what = "new formula guarantee",
       .edit = add("CSC", "Kettle", formula)},
      {.folder = "card_edits",
       .file = "Kettle",
       .what = "new assumption",
       .edit = add("CSC", "Kettle", assumption),
       .readBack = named(assumption, "a2"),
       .kind = "CSC",
       .block = "Kettle"},
      {.folder = "card_edits",
       .file = "Kettle",
       .what = "new state",
       .edit = add("CSC", "Kettle", state),
       .readBack = state,
       .kind = "CSC",
       .block = "Kettle"},
      {.folder = "card_edits",
       .file = "Kettle",
       .what = "first event, before END",
       .edit = add("CSC", "Kettle", event),
       .readBack = event,
       .kind = "CSC",
       .block = "Kettle"},
      {.folder = "card_edits",
       .file = "Boiler",
       .what = "new event, CR LF",
       .edit = add("CSC", "Boiler", event),
       .readBack = event,
       .kind = "CSC",
       .block = "Boiler"},
      {.folder = "card_edits",
       .file = "Boiler",
       .what = "first assumption, CR LF",
       .edit = add("CSC", "Boiler", assumption),
       .readBack = named(assumption, "b-a1"),
       .kind = "CSC",
       .block = "Boiler"},
      {.folder = "card_edits",
       .file = "Pail",
       .what = "first guarantee",
       .edit = add("CSC", "Pail", verbal),
       .readBack = named(verbal, "p1"),
       .kind = "CSC",
       .block = "Pail"},
      {.folder = "card_edits",
       .file = "Farm",
       .what = "guarantee of an entity with variants",
       .edit = add("ENTITY", "Farm", verbal),
       .readBack = named(verbal, "f4"),
       .kind = "ENTITY",
       .block = "Farm"},
      {.folder = "card_edits",
       .file = "Spout",
       .what = "state after an unterminated last line",
       .edit = add("CSC", "Spout", text),
       .readBack = text,
       .kind = "CSC",
       .block = "Spout"},
      {.folder = "card_edits",
       .file = "Kettle",
       .what = "guarantee becomes a formula",
       .edit = [&](Txt t, Rpt r) { return cambiaDich(t, r, "CSC", "Kettle", 6, "g1", formula); }},
      {.folder = "cards",
       .file = "Pump",
       .what = "guarantee with its own STATUS HYPOTHESIS",
       .edit = [&](Txt t, Rpt r) { return cambiaDich(t, r, "CSC", "Pump", 14, "g2", verbal); },
       .readBack = named(verbal, "g2"),
       .kind = "CSC",
       .block = "Pump"},
      {.folder = "card_edits",
       .file = "Kettle",
       .what = "state renamed",
       .edit = [&](Txt t, Rpt r) { return cambiaDich(t, r, "CSC", "Kettle", 4, "hot", text); },
       .readBack = text,
       .kind = "CSC",
       .block = "Kettle"},
      {.folder = "card_edits",
       .file = "Boiler",
       .what = "event changed, CR LF",
       .edit =
           [&](Txt t, Rpt r) {
             return cambiaDich(t, r, "CSC", "Boiler", 4, "ignite", named(event, "spark"));
           },
       .readBack = named(event, "spark"),
       .kind = "CSC",
       .block = "Boiler"},
      {.folder = "card_edits",
       .file = "Spout",
       .what = "unterminated last line changed",
       .edit =
           [&](Txt t, Rpt r) {
             // The name stays "open" while type, value and unit change, so a declaration's own
             // name must not count as already taken. The line has no line feed at its end in the
             // fixture.
             return cambiaDich(t, r, "CSC", "Spout", 4, "open", named(state, "open"));
           },
       .readBack = named(state, "open"),
       .kind = "CSC",
       .block = "Spout"},
      {.folder = "card_edits",
       .file = "Farm",
       .what = "entity guarantee changed",
       .edit = [&](Txt t, Rpt r) { return cambiaDich(t, r, "ENTITY", "Farm", 6, "f2", verbal); },
       .readBack = named(verbal, "f2"),
       .kind = "ENTITY",
       .block = "Farm"},
      {.folder = "card_edits",
       .file = "Kettle",
       .what = "assumption removed",
       .edit = [](Txt t, Rpt r) { return togliDich(t, r, "CSC", "Kettle", 9, CardKind::assumption, "a1"); }},
      {.folder = "card_edits",
       .file = "Boiler",
       .what = "event removed, CR LF",
       .edit = [](Txt t, Rpt r) { return togliDich(t, r, "CSC", "Boiler", 4, CardKind::event, "ignite"); }},
  };
  for (const CardRow& r : rows) {
    const Json report = expectSavedAsWritten(r);
    // Rows that leave nothing to look for stop here: the removals and the two formula rows. Their
    // save has already been checked by the call above.
    if (r.readBack.genere == CardKind::none) continue;
    // Looks in the report made after the save, not in the fixture's, since only the new one knows
    // the block as written.
    const Json* block = bloccoDi(report, r.kind, r.block);
    // A fatal check, because `block` is dereferenced just below. It also leaves the whole test, so
    // the rows after a failing one are not tried.
    ASSERT_NE(block, nullptr) << r.what;
    bool found = false;
    // One match among the block's cards is enough. Neither its position nor the cards around it
    // matter here; the exact bytes were compared when saving.
    for (const CardFields& c : dichiarazioniNote(report, *block))
      found = found || shownFields(c) == shownFields(r.readBack);
    EXPECT_TRUE(found) << r.what << ": no card " << shownFields(r.readBack);
  }
}

// The edits only have to get past the tool's guards and land byte for byte, so the reports
// returned are not looked at. The rows vary what can upset the rewriting of a header and its
// lines: which approved lines are chosen, line endings, a byte-order mark, and a block name that
// itself contains the word VERSION.
TEST(SalvaScheda, TheToolSavesEveryNewVersion) {
  const std::string why = "it closes faster";
  const CardRow rows[] = {
      {.folder = "cards",
       .file = "Valve",
       .what = "approved CSC, one line chosen",
       .edit = [&](Txt t, Rpt r) { return nuovaVersione(t, r, "CSC", "Valve", "2.0", why, {"v2"}); }},
      {.folder = "cards",
       .file = "Valve",
       .what = "approved CSC, every own line chosen",
       .edit =
           [&](Txt t, Rpt r) {
             // The ids are given as v3 then v2. Together they are the lines Valve has approved on
             // its own: choosing v2 alone leaves just v3 approved, as the next test shows.
             return nuovaVersione(t, r, "CSC", "Valve", "1.10", why, {"v3", "v2"});
           }},
      {.folder = "cards",
       .file = "Valve",
       .what = "approved CSC, no line chosen",
       .edit = [&](Txt t, Rpt r) { return nuovaVersione(t, r, "CSC", "Valve", "2.0", why, {}); }},
      {.folder = "card_edits",
       .file = "Mug",
       .what = "approved CSC, header on line 1 after a byte-order mark",
       .edit =
           [&](Txt t, Rpt r) {
             // The reason contains double quotes, the character that also delimits sentences in
             // these files. The edit has to write it in a form the tool still accepts.
             return nuovaVersione(t, r, "CSC", "Mug", "1.1", "a \"big\" mug", {"m3"});
           }},
      {.folder = "card_edits",
       .file = "Boiler",
       .what = "CSC pending approval, CR LF",
       .edit = [&](Txt t, Rpt r) { return nuovaVersione(t, r, "CSC", "Boiler", "2.1", why, {}); }},
      {.folder = "card_edits",
       .file = "Farm",
       .what = "entity with an approved line",
       .edit = [&](Txt t, Rpt r) { return nuovaVersione(t, r, "ENTITY", "Farm", "0.2", why, {"f1"}); }},
      {.folder = "card_edits",
       .file = "Farm",
       .what = "entity whose name holds VERSION",
       .edit = [&](Txt t,
                   Rpt r) { return nuovaVersione(t, r, "ENTITY", "SubVERSIONer", "0.2", why, {}); }},
      {.folder = "cards",
       .file = "Tank",
       .what = "CSC pending approval with an approved line",
       .edit = [&](Txt t, Rpt r) { return nuovaVersione(t, r, "CSC", "Tank", "4", why, {"t1"}); }},
  };
  for (const CardRow& r : rows) expectSavedAsWritten(r);
}

// A new version is how an approved line gets changed: the version first, then the card.
TEST(SalvaScheda, ANewVersionLetsTheCardChangeTheChosenLine) {
  const auto f = edtest::loadFixture("cards", "Valve");
  // This test saves twice to the same file, so it keeps one scratch folder of its own: the second
  // save must find what the first one left.
  edtest::Scratch dir;
  edtest::copyFixtureFolder("cards", dir);
  const CardFields card{.genere = CardKind::guarantee,
                        .frase = "it closes in half a second",
                        .come = Check::judgement,
                        .chi = "the fitter"};
  // The starting point: without a new version, the same card on the same line is refused. If this
  // passed, the rest of the test would prove nothing.
  ASSERT_EQ(cambiaDich(f.text, f.report, "CSC", "Valve", 8, "v2", card).error,
            tx(Tx::lineApprovedChange));

  const EditResult version =
      nuovaVersione(f.text, f.report, "CSC", "Valve", "2.0", "faster", {"v2"});
  ASSERT_TRUE(version.ok()) << version.error;
  ASSERT_EQ(
      edtest::saveWithVorn(dir, "Valve.csc", str(f.report, "impronta"), version.text).run.code, 0);
  // The first save changed the text, its fingerprint and the standing of v2. The fixture's report
  // is stale from here on, so the second edit needs a report of the file as it now is.
  const Json report = edtest::checkWithVorn(dir, "Valve.csc");
  const Json& block = *bloccoDi(report, "CSC", "Valve");
  EXPECT_EQ(str(block, "versione"), "2.0");
  EXPECT_EQ(str(block, "stato"), "ipotesi");
  // The line not chosen stays approved with its own decision.
  std::vector<std::string> own;
  // Choosing v2 takes its approval away and must leave v3's alone, so v3 is expected as the one id
  // left.
  for (const Json* item : righeApprovateSue(block)) own.push_back(str(*item, "id"));
  EXPECT_EQ(own, std::vector<std::string>{"v3"});

  const EditResult changed = cambiaDich(version.text, report, "CSC", "Valve", 9, "v2", card);
  ASSERT_TRUE(changed.ok()) << changed.error;
  // The expected fingerprint is the new report's. The fixture's names the text from before the
  // first save, which is no longer in the folder.
  const edtest::Saved saved =
      edtest::saveWithVorn(dir, "Valve.csc", str(report, "impronta"), changed.text);
  EXPECT_EQ(saved.run.code, 0) << saved.run.err;
  EXPECT_EQ(saved.bytes, changed.text);
}

// What the new version leaves approved is still protected.
TEST(SalvaScheda, TheLinesNotChosenStayContract) {
  const auto f = edtest::loadFixture("cards", "Valve");
  edtest::Scratch dir;
  edtest::copyFixtureFolder("cards", dir);
  const EditResult version =
      nuovaVersione(f.text, f.report, "CSC", "Valve", "2.0", "faster", {"v2"});
  ASSERT_TRUE(version.ok()) << version.error;
  std::string tampered = version.text;
  // Both phrases are 11 characters long (6 + 1 + 4), so nothing else in the text moves. If the
  // phrase were not there, `find` would return npos and `replace` would throw, so the test cannot
  // go on with an unaltered text.
  tampered.replace(tampered.find("ALWAYS shut"), 11, "ALWAYS open");
  // The fingerprint is the right one for the file in the folder. The refusal can therefore come
  // only from the changed line, which the message checked below confirms by naming v3.
  const edtest::Saved saved =
      edtest::saveWithVorn(dir, "Valve.csc", str(f.report, "impronta"), tampered);
  EXPECT_EQ(saved.run.code, 1);
  EXPECT_NE(saved.run.err.find("the line GUARANTEE v3 of Valve is part of the contract"),
            std::string::npos)
      << saved.run.err;
  // A refused save must leave the file as it was: the fixture's text, without even the valid new
  // version that came with the altered line.
  EXPECT_EQ(saved.bytes, f.text);
}

}  // namespace
