// The declarations a card lists, from real reports of the card fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edazioni/blocchi.h"
#include "edazioni/dichiarazioni.h"
#include "fixture.h"

namespace {

using edtest::loadFixture;

// One line per card, with only the fields that are set, to compare lists at a glance.
std::string shown(const CardFields& c) {
  std::string out = std::string(wordOf(c.genere)) + " " + std::to_string(c.da) + "-" + std::to_string(c.a);
  auto add = [&](const char* name, std::string_view value) {
    if (!value.empty()) out += std::string(" ") + name + "=[" + std::string(value) + "]";
  };
  add("nomeD", c.nomeD);
  add("frase", c.frase);
  add("come", wordOf(c.come));
  add("chi", c.chi);
  add("verso", wordOf(c.verso));
  add("tipoD", c.tipoD);
  add("valore", c.valore);
  add("unita", c.unita);
  add("prefisso", c.prefisso);
  if (c.contratto) out += " contratto";
  return out;
}

std::vector<std::string> shownAll(const std::vector<CardFields>& cards) {
  std::vector<std::string> out;
  for (const CardFields& c : cards) out.push_back(shown(c));
  return out;
}

TEST(Dichiarazioni, OnlyWhatTheCardCanShow) {
  // Left out: an event with parameters (5), a formula (16), a detail (17-18) and a
  // verbal promise on one line (21).
  const auto pump = loadFixture("cards", "Pump");
  const std::vector<std::string> want = {
      "scopo 3-3 frase=[Moves water from the tank] prefisso=[  PURPOSE ]",
      "evento 4-4 nomeD=[start] verso=[IN] prefisso=[  ]",
      "stato 6-6 nomeD=[running] tipoD=[Boolean] valore=[false] prefisso=[  ]",
      "stato 7-7 nomeD=[level] tipoD=[Integer] valore=[-3] prefisso=[  ]",
      "stato 8-8 nomeD=[ratio] tipoD=[Real] valore=[0.5] prefisso=[  ]",
      "stato 9-9 nomeD=[label] tipoD=[String] valore=[idle] prefisso=[  ]",
      "stato 10-10 nomeD=[pause] tipoD=[Duration] valore=[1.5] unita=[ms] prefisso=[  ]",
      "stato 11-11 nomeD=[wait] tipoD=[Duration] valore=[60] unita=[s] prefisso=[  ]",
      "promessa 12-13 nomeD=[g1] frase=[the tank is never emptied] come=[JUDGEMENT] chi=[the plant engineer] "
      "prefisso=[  GUARANTEE g1: ]",
      "promessa 14-15 nomeD=[g2] frase=[it stays quiet at night] come=[INSPECTION] chi=[the noise log] "
      "prefisso=[  GUARANTEE g2 STATUS HYPOTHESIS: ]",
      "ipotesi 19-20 nomeD=[a1] frase=[the mains are on] come=[INSPECTION] chi=[the meter] prefisso=[  ASSUME a1: ]",
  };
  EXPECT_EQ(shownAll(dichiarazioniNote(pump.report, *bloccoDi(pump.report, "CSC", "Pump"))), want);
}

TEST(Dichiarazioni, ApprovedLinesAreListedWithoutTheirFields) {
  const auto valve = loadFixture("cards", "Valve");
  const std::vector<std::string> want = {
      "scopo 3-3 frase=[Opens and closes the line] prefisso=[  PURPOSE ]",
      "evento 4-4 nomeD=[open] verso=[IN] prefisso=[  ]",
      "stato 5-5 nomeD=[shut] tipoD=[Boolean] valore=[true] prefisso=[  ]",
      "promessa 6-7 nomeD=[v1] contratto",
      "promessa 8-9 nomeD=[v2] contratto",
      "promessa 10-10 nomeD=[v3] contratto",
  };
  EXPECT_EQ(shownAll(dichiarazioniNote(valve.report, *bloccoDi(valve.report, "CSC", "Valve"))), want);

  // A purpose over two lines has no card; the approved promise still does.
  const auto tank = loadFixture("cards", "Tank");
  EXPECT_EQ(shownAll(dichiarazioniNote(tank.report, *bloccoDi(tank.report, "CSC", "Tank"))),
            std::vector<std::string>{"promessa 5-6 nomeD=[t1] contratto"});
}

TEST(Dichiarazioni, FirstLineOrderKeepsTheCollectingOrder) {
  // A promise and a state sharing a first line: the promise first, as collected.
  const Json report = Json::parse(R"({"righe": [
      {"n": 1, "testo": "  STATE on : Boolean INITIAL true"},
      {"n": 2, "testo": "  PURPOSE \"x\""}]})");
  const Json block = Json::parse(R"({"scopo": {"riga": 2, "fino": 2},
      "garanzie": [{"tipo": "GUARANTEE", "id": "g1", "da": 1, "a": 1, "stato": "contratto"}],
      "dichiarazioni": [{"tipo": "STATE", "riga": 1, "fino": 1, "nome": "on"}]})");
  std::vector<CardFields> cards = dichiarazioniNote(report, block);
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(wordOf(cards[0].genere), "promessa");
  EXPECT_EQ(wordOf(cards[1].genere), "stato");
  EXPECT_EQ(wordOf(cards[2].genere), "scopo");
}

TEST(Dichiarazioni, ANameAsTheToolTookItOnly) {
  // The card keeps the name it shows: an indexed state's name, written with its index, has no
  // card (the text box shows it); one of other letters has.
  const Json report = Json::parse(R"({"righe": [
      {"n": 1, "testo": "  STATE x[Idx]: Integer INITIAL 0"},
      {"n": 2, "testo": "  STATE ταχύτητα: Integer INITIAL 0"},
      {"n": 3, "testo": "  EVENT IN ώρα"}]})");
  const Json block = Json::parse(R"({"dichiarazioni": [
      {"tipo": "STATE", "riga": 1, "fino": 1, "nome": "x"},
      {"tipo": "STATE", "riga": 2, "fino": 2, "nome": "ταχύτητα"},
      {"tipo": "EVENT", "riga": 3, "fino": 3, "nome": "ώρα"}]})");
  EXPECT_EQ(shownAll(dichiarazioniNote(report, block)),
            (std::vector<std::string>{
                "stato 2-2 nomeD=[ταχύτητα] tipoD=[Integer] valore=[0] prefisso=[  ]",
                "evento 3-3 nomeD=[ώρα] verso=[IN] prefisso=[  ]"}));
}

TEST(Dichiarazioni, DetailsAndLevelsLeaveAPromiseOut) {
  const auto pump = loadFixture("cards", "Pump");
  Json block = *bloccoDi(pump.report, "CSC", "Pump");
  Json& g1 = block["garanzie"][0];
  auto listed = [&] {
    for (const CardFields& c : dichiarazioniNote(pump.report, block))
      if (c.nomeD == "g1") return true;
    return false;
  };
  ASSERT_TRUE(listed());
  g1["livello"] = nullptr;  // the tool writes null for a circle of details: reads 0
  EXPECT_TRUE(listed());
  g1.erase("dettaglia");
  EXPECT_TRUE(listed());
  g1["livello"] = 1;
  EXPECT_FALSE(listed());
  g1["livello"] = 0;
  g1["dettaglia"] = "g0";
  EXPECT_FALSE(listed());
}

TEST(Dichiarazioni, OwnApprovalOnly) {
  const auto valve = loadFixture("cards", "Valve");
  std::vector<std::string> ids;
  for (const Json* g : righeApprovateSue(*bloccoDi(valve.report, "CSC", "Valve"))) ids.push_back(str(*g, "id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"v2", "v3"}));

  // Every way the tool says where a line's state comes from: only its own STATUS counts.
  Json block = Json::parse(R"({"garanzie": []})");
  for (const char* from : {"intestazione", "suo", "dettaglio", "profilo", "intestazione_non_valida"})
    block["garanzie"].push_back({{"id", from}, {"stato", "contratto"}, {"stato_di", from}});
  block["garanzie"].push_back({{"id", "pending"}, {"stato", "ipotesi"}, {"stato_di", "suo"}});
  const std::vector<const Json*> own = righeApprovateSue(block);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0], &block["garanzie"][1]);
}

}  // namespace
