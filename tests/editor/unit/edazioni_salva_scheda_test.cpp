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
  return c.genere + "|" + c.nomeD + "|" + c.frase + "|" + c.come + "|" + c.chi + "|" + c.verso +
         "|" + c.tipoD + "|" + c.valore + "|" + c.unita;
}

Edit add(const char* kind, const char* name, CardFields card) {
  return [=](Txt t, Rpt r) {
    std::string id;
    return aggiungiDich(t, r, kind, name, card, id);
  };
}

// One edit saved and checked again: the report the tool gives afterwards.
Json expectSavedAsWritten(const CardRow& r) {
  const auto f = edtest::loadFixture(r.folder, r.file);
  return edtest::expectSavedAsWritten(r.folder, r.file, f, r.edit(f.text, f.report), r.what);
}

TEST(SalvaScheda, TheToolSavesEveryCardEditAsWritten) {
  const CardFields verbal{
      .genere = "promessa", .frase = "it whistles", .come = "JUDGEMENT", .chi = "the cook"};
  const CardFields formula{
      .genere = "promessa", .frase = "ALWAYS (hot\nOR NOT hot)", .come = "FORMULA"};
  const CardFields assumption{
      .genere = "ipotesi", .frase = "the plug is in", .come = "INSPECTION", .chi = "a look"};
  const CardFields state{
      .genere = "stato", .nomeD = "wait", .tipoD = "Duration", .valore = "1.5", .unita = "ms"};
  const CardFields text{
      .genere = "stato", .nomeD = "label", .tipoD = "String", .valore = "it's off"};
  const CardFields event{.genere = "evento", .nomeD = "boiled", .verso = "OUT"};
  auto named = [](CardFields c, const char* id) {
    c.nomeD = id;
    return c;
  };
  const CardRow rows[] = {
      {"card_edits",
       "Kettle",
       "purpose",
       [](Txt t, Rpt r) { return cambiaScopo(t, r, "CSC", "Kettle", "Makes tea"); },
       {.genere = "scopo", .frase = "Makes tea"},
       "CSC",
       "Kettle"},
      {"card_edits",
       "Boiler",
       "purpose, CR LF",
       [](Txt t, Rpt r) { return cambiaScopo(t, r, "CSC", "Boiler", " Heats water "); },
       {.genere = "scopo", .frase = "Heats water"},
       "CSC",
       "Boiler"},
      {"card_edits",
       "Farm",
       "first purpose of an entity",
       [](Txt t, Rpt r) { return cambiaScopo(t, r, "ENTITY", "Barn", "Keeps hay"); },
       {.genere = "scopo", .frase = "Keeps hay"},
       "ENTITY",
       "Barn"},
      {"card_edits", "Kettle", "new guarantee", add("CSC", "Kettle", verbal), named(verbal, "g3"),
       "CSC", "Kettle"},
      {"card_edits", "Kettle", "new formula guarantee", add("CSC", "Kettle", formula)},
      {"card_edits", "Kettle", "new assumption", add("CSC", "Kettle", assumption),
       named(assumption, "a2"), "CSC", "Kettle"},
      {"card_edits", "Kettle", "new state", add("CSC", "Kettle", state), state, "CSC", "Kettle"},
      {"card_edits", "Kettle", "first event, before END", add("CSC", "Kettle", event), event, "CSC",
       "Kettle"},
      {"card_edits", "Boiler", "new event, CR LF", add("CSC", "Boiler", event), event, "CSC",
       "Boiler"},
      {"card_edits", "Boiler", "first assumption, CR LF", add("CSC", "Boiler", assumption),
       named(assumption, "b-a1"), "CSC", "Boiler"},
      {"card_edits", "Pail", "first guarantee", add("CSC", "Pail", verbal), named(verbal, "p1"),
       "CSC", "Pail"},
      {"card_edits", "Farm", "guarantee of an entity with variants", add("ENTITY", "Farm", verbal),
       named(verbal, "f4"), "ENTITY", "Farm"},
      {"card_edits", "Spout", "state after an unterminated last line", add("CSC", "Spout", text),
       text, "CSC", "Spout"},
      {"card_edits", "Kettle", "guarantee becomes a formula",
       [&](Txt t, Rpt r) { return cambiaDich(t, r, "CSC", "Kettle", 6, "g1", formula); }},
      {"cards", "Pump", "guarantee with its own STATUS HYPOTHESIS",
       [&](Txt t, Rpt r) { return cambiaDich(t, r, "CSC", "Pump", 14, "g2", verbal); },
       named(verbal, "g2"), "CSC", "Pump"},
      {"card_edits", "Kettle", "state renamed",
       [&](Txt t, Rpt r) { return cambiaDich(t, r, "CSC", "Kettle", 4, "hot", text); }, text, "CSC",
       "Kettle"},
      {"card_edits", "Boiler", "event changed, CR LF",
       [&](Txt t, Rpt r) {
         return cambiaDich(t, r, "CSC", "Boiler", 4, "ignite", named(event, "spark"));
       },
       named(event, "spark"), "CSC", "Boiler"},
      {"card_edits", "Spout", "unterminated last line changed",
       [&](Txt t, Rpt r) {
         return cambiaDich(t, r, "CSC", "Spout", 4, "open", named(state, "open"));
       },
       named(state, "open"), "CSC", "Spout"},
      {"card_edits", "Farm", "entity guarantee changed",
       [&](Txt t, Rpt r) { return cambiaDich(t, r, "ENTITY", "Farm", 6, "f2", verbal); },
       named(verbal, "f2"), "ENTITY", "Farm"},
      {"card_edits", "Kettle", "assumption removed",
       [](Txt t, Rpt r) { return togliDich(t, r, "CSC", "Kettle", 9, "ipotesi", "a1"); }},
      {"card_edits", "Boiler", "event removed, CR LF",
       [](Txt t, Rpt r) { return togliDich(t, r, "CSC", "Boiler", 4, "evento", "ignite"); }},
  };
  for (const CardRow& r : rows) {
    const Json report = expectSavedAsWritten(r);
    if (r.readBack.genere.empty()) continue;
    const Json* block = bloccoDi(report, r.kind, r.block);
    ASSERT_NE(block, nullptr) << r.what;
    bool found = false;
    for (const CardFields& c : dichiarazioniNote(report, *block))
      found = found || shownFields(c) == shownFields(r.readBack);
    EXPECT_TRUE(found) << r.what << ": no card " << shownFields(r.readBack);
  }
}

TEST(SalvaScheda, TheToolSavesEveryNewVersion) {
  const std::string why = "it closes faster";
  const CardRow rows[] = {
      {"cards", "Valve", "approved CSC, one line chosen",
       [&](Txt t, Rpt r) { return nuovaVersione(t, r, "CSC", "Valve", "2.0", why, {"v2"}); }},
      {"cards", "Valve", "approved CSC, every own line chosen",
       [&](Txt t, Rpt r) {
         return nuovaVersione(t, r, "CSC", "Valve", "1.10", why, {"v3", "v2"});
       }},
      {"cards", "Valve", "approved CSC, no line chosen",
       [&](Txt t, Rpt r) { return nuovaVersione(t, r, "CSC", "Valve", "2.0", why, {}); }},
      {"card_edits", "Mug", "approved CSC, header on line 1 after a byte-order mark",
       [&](Txt t, Rpt r) {
         return nuovaVersione(t, r, "CSC", "Mug", "1.1", "a \"big\" mug", {"m3"});
       }},
      {"card_edits", "Boiler", "CSC pending approval, CR LF",
       [&](Txt t, Rpt r) { return nuovaVersione(t, r, "CSC", "Boiler", "2.1", why, {}); }},
      {"card_edits", "Farm", "entity with an approved line",
       [&](Txt t, Rpt r) { return nuovaVersione(t, r, "ENTITY", "Farm", "0.2", why, {"f1"}); }},
      {"card_edits", "Farm", "entity whose name holds VERSION",
       [&](Txt t, Rpt r) { return nuovaVersione(t, r, "ENTITY", "SubVERSIONer", "0.2", why, {}); }},
      {"cards", "Tank", "CSC pending approval with an approved line",
       [&](Txt t, Rpt r) { return nuovaVersione(t, r, "CSC", "Tank", "4", why, {"t1"}); }},
  };
  for (const CardRow& r : rows) expectSavedAsWritten(r);
}

// A new version is how an approved line gets changed: the version first, then the card.
TEST(SalvaScheda, ANewVersionLetsTheCardChangeTheChosenLine) {
  const auto f = edtest::loadFixture("cards", "Valve");
  edtest::Scratch dir;
  edtest::copyFixtureFolder("cards", dir);
  const CardFields card{.genere = "promessa",
                        .frase = "it closes in half a second",
                        .come = "JUDGEMENT",
                        .chi = "the fitter"};
  ASSERT_EQ(cambiaDich(f.text, f.report, "CSC", "Valve", 8, "v2", card).error,
            tx(Tx::lineApprovedChange));

  const EditResult version =
      nuovaVersione(f.text, f.report, "CSC", "Valve", "2.0", "faster", {"v2"});
  ASSERT_TRUE(version.ok()) << version.error;
  ASSERT_EQ(
      edtest::saveWithVorn(dir, "Valve.csc", str(f.report, "impronta"), version.text).run.code, 0);
  const Json report = edtest::checkWithVorn(dir, "Valve.csc");
  const Json& block = *bloccoDi(report, "CSC", "Valve");
  EXPECT_EQ(str(block, "versione"), "2.0");
  EXPECT_EQ(str(block, "stato"), "ipotesi");
  // The line not chosen stays approved with its own decision.
  std::vector<std::string> own;
  for (const Json* item : righeApprovateSue(block)) own.push_back(str(*item, "id"));
  EXPECT_EQ(own, std::vector<std::string>{"v3"});

  const EditResult changed = cambiaDich(version.text, report, "CSC", "Valve", 9, "v2", card);
  ASSERT_TRUE(changed.ok()) << changed.error;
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
  tampered.replace(tampered.find("ALWAYS shut"), 11, "ALWAYS open");
  const edtest::Saved saved =
      edtest::saveWithVorn(dir, "Valve.csc", str(f.report, "impronta"), tampered);
  EXPECT_EQ(saved.run.code, 1);
  EXPECT_NE(saved.run.err.find("the line GUARANTEE v3 of Valve is part of the contract"),
            std::string::npos)
      << saved.run.err;
  EXPECT_EQ(saved.bytes, f.text);
}

}  // namespace
