// Cards of the blocks of fixture documents, built from the reports the real tool printed
// for them (stored beside each document by make_reports.py) and compared with the
// expected cards. EDITOR_RIGENERA=1 rewrites the expected files instead (review the diff
// before committing them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ed_test_util.h"
#include "edazioni/rapporto.h"
#include "edmodello/colori.h"
#include "edmodello/datifile.h"
#include "edmodello/scheda.h"
#include "edtesti.h"

namespace fs = std::filesystem;

namespace {

const std::string kWorkbench = std::string(VORN_SOURCE_DIR) + "/tests/editor/fixtures/workbench";
const std::string kExpected = std::string(VORN_SOURCE_DIR) + "/tests/editor/expected/workbench";

// The stored report of one fixture document in `lang`.
Json reportOf(const std::string& file, const char* lang) {
  // The report lies beside its document with the language before the extension: Sprinkler.csc in
  // Italian is read from Sprinkler.it.json.
  std::ifstream in(kWorkbench + "/" + fs::path(file).stem().string() + "." + lang + ".json", std::ios::binary);
  return Json::parse(in);
}

// Sorted because the directory iterator gives no fixed order, and the profiles are later gathered
// in this order.
std::vector<std::string> fixtureFiles() {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(kWorkbench))
    if (e.path().extension() == ".csc") files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Every block's card, as the model builds it: errors of the block's range, the document's
// colours with the extension names its resolved imports make visible.
Json cardsOf(const Json& report, const std::vector<ProfileExtensions>& profiles) {
  // Colours are worked out once for the whole document and then shared by the cards of all its
  // blocks.
  const ColoriDocumento colours = coloraRighe(report, esteseDi(report, profiles));
  const DatiFile file(report);
  Json out = Json::array();
  for (const Json& b : report.at("blocchi")) {
    // Both ends belong to the block; the same range selects the errors its card receives.
    const std::int64_t da = b.at("da").get<std::int64_t>(), a = b.at("a").get<std::int64_t>();
    Json entry = Json::object();
    // The first line is part of the label, such as "CSC C 7", so two blocks of the same kind and
    // name can still be told apart in the expected file.
    entry["blocco"] = b.at("tipo").get<std::string>() + " " + b.at("nome").get<std::string>() + " " +
                      std::to_string(da);
    entry["scheda"] = scheda(file, b, erroriIn(report, da, a), colours);
    out.push_back(std::move(entry));
  }
  return out;
}

// Where two JSON values first differ, as a path and the two texts there.
std::string firstDifference(const Json& got, const Json& want, const std::string& path) {
  // Only containers of the same kind and size are walked side by side, which lets one loop
  // condition serve both iterators. Otherwise the two whole values are printed: an array with one
  // element more is shown complete, not by index.
  if (got.type() == want.type() && got.size() == want.size() && (got.is_array() || got.is_object())) {
    auto g = got.begin();
    for (auto w = want.begin(); w != want.end(); ++g, ++w) {
      const std::string key = got.is_object() ? "." + g.key() : "[" + std::to_string(std::distance(got.begin(), g)) + "]";
      // Members are compared by position, so two objects with the same members in another order
      // are reported here.
      if (got.is_object() && g.key() != w.key()) return path + key + ": member " + g.key() + ", expected " + w.key();
      // Goes down only into the first child whose text differs and adds its key, building a path
      // such as [0].scheda.righe[2].colore. At a plain value the walk ends and both texts are
      // printed.
      if (g->dump() != w->dump()) return firstDifference(*g, *w, path + key);
    }
  }
  return path + ": " + got.dump() + "\n  expected " + want.dump();
}

// Unlike a byte comparison of the files, this one parses the expected file first, so its
// indentation does not matter.
void compareCards(const std::string& name, const Json& got) {
  const std::string path = kExpected + "/" + name;
  // Any value of the variable, even an empty one, switches to rewriting, and then nothing is
  // compared.
  if (std::getenv("EDITOR_RIGENERA") != nullptr) {
    fs::create_directories(kExpected);
    std::ofstream(path, std::ios::binary) << got.dump(1) << "\n";
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path << " (run with EDITOR_RIGENERA=1)";
  const Json want = Json::parse(in);
  // Compact text: member order and absent versus null both count.
  if (got.dump() == want.dump()) return;
  ADD_FAILURE() << name << " differs from the expected cards: " << firstDifference(got, want, "");
}

// Two passes per language: the first loads all reports and gathers the profiles' extension names,
// the second builds the cards. In one pass, a document importing a profile from a file later in
// the order would be coloured without its names.
TEST(EdSchede, FixtureCardsMatchTheExpectedOnes) {
  for (const char* lang : {"en", "it"}) {
    edtest::LangGuard guard(std::string(lang) == "it" ? Lang::Italian : Lang::English);
    std::map<std::string, Json> reports;
    std::vector<ProfileExtensions> profiles;
    for (const std::string& f : fixtureFiles()) {
      reports[f] = reportOf(f, lang);
      for (ProfileExtensions& p : profiliDi(reports[f])) profiles.push_back(std::move(p));
    }
    for (const auto& [f, report] : reports) {
      // Only the texts of "blocca" follow the editor's language: one document shows them.
      if (std::string(lang) == "it" && f != "Sprinkler.csc") continue;
      // In Italian the other documents are skipped only here, after loading, so their profiles are
      // still known to this one.
      const Json cards = cardsOf(report, profiles);
      compareCards(fs::path(f).stem().string() + "." + lang + ".json", cards);
      // Same reports, same text: nothing depends on addresses or hash order.
      EXPECT_EQ(cards.dump(), cardsOf(report, profiles).dump());
    }
  }
}

}  // namespace

namespace {

// A report of the given lines, with the block and the report lists given as JSON.
Json reportWith(const std::vector<std::string>& lines, const char* block, const char* rapporto) {
  // Builds a report with a single block, numbering the lines from 1 as the "da" and "a" of the
  // block count them.
  Json righe = Json::array();
  for (std::size_t i = 0; i < lines.size(); ++i)
    righe.push_back(Json{{"n", i + 1}, {"tipo", "riconosciuta"}, {"testo", lines[i]}});
  Json r = Json::parse(rapporto);
  // A test writes only the lists it is about; the others are added empty, because a card is
  // refused when such a list is not a list.
  for (const char* list : {"errori", "non_riconosciute", "non_controllate", "ipotesi", "da_giudicare", "non_eseguiti"})
    if (!r.contains(list)) r[list] = Json::array();
  return Json{{"righe", righe}, {"blocchi", Json::array({Json::parse(block)})}, {"rapporto", r}};
}

// The members of the line entry of line n that the row looks at.
struct LineRow {
  const char* name;
  std::int64_t n;
  const char* want;  // the entry without "testo" and "seg"
};

// Builds the card of the report's only block and compares single line entries. Text and segments
// are taken out first, so a row shows only colour, note, range and the optional members.
void expectLines(const Json& report, const std::vector<LineRow>& rows) {
  const Json& block = report.at("blocchi").at(0);
  const Json card = scheda(report, block, erroriIn(report, block.at("da"), block.at("a")),
                           coloraRighe(report, {}));
  for (const LineRow& r : rows) {
    // Stays null when no entry has that number, so a row can expect "null" for a line outside the
    // block.
    Json found;
    // Each entry is taken as a copy because members are erased from it; the card itself stays
    // whole for the next row.
    for (Json e : card.at("righe"))
      if (e.at("n") == r.n) {
        e.erase("testo");
        e.erase("seg");
        found = e;
      }
    EXPECT_EQ(found.dump(), r.want) << r.name;
  }
}

TEST(EdSchede, LineRulesOfAnEntity) {
  const Json report = reportWith(
      {"ENTITY Plant VERSION 1", "  COMPOSED OF", "    a : A", "    b : B", "  END", "  REPEAT 1..3 EVERY 5",
       "  REPEAT FOREVER EVERY 2 ms", "  REPEAT 1...4 EVERY 1 s", "  REPEAT 2 EVERY 1 s", "  junk", "  STATUS RATIFIED BY D-9",
       "END"},
      R"({"tipo":"ENTITY","nome":"Plant","da":1,"a":12,"stato":"contratto","decisione":"D-8",
          "scopo":{"riga":1,"fino":3},"dichiarazioni":[],
          "garanzie":[{"da":11,"a":11,"stato":"contratto","decisione":null,"grado":"non_riconosciuta"}],
          "citazioni":[{"riga":3,"tipo":"PART","nome":"A","trovata":{}},{"riga":4,"tipo":"PART","nome":"B","trovata":{}}]})",
      R"({"non_riconosciute":[{"riga":10,"testo":"junk","motivo":"first"},{"riga":10,"testo":"junk","motivo":7},
                              {"riga":6,"testo":"x","motivo":"why"},{"riga":6,"testo":"x","motivo":"later"}]})");
  expectLines(report, {
      {.name = "an entity's header is its own statement", .n = 1,
       .want = R"({"n":1,"colore":"","g":-1,"nota":"testo","ca":1,"cb":1})"},
      {.name = "the composition range comes before the purpose's", .n = 3,
       .want = R"({"n":3,"colore":"","g":-1,"nota":"testo","ca":2,"cb":4})"},
      {.name = "an END before the last line", .n = 5,
       .want = R"({"n":5,"colore":"","g":-1,"nota":"testo","ca":5,"cb":5})"},
      {.name = "four words repeat nothing; the later reason", .n = 6,
       .want = R"({"n":6,"colore":"","g":-1,"nota":"testo","ca":6,"cb":6,"nonric":"later"})"},
      {.name = "for ever", .n = 7,
       .want = R"({"n":7,"colore":"","g":-1,"nota":"testo","ca":7,"cb":7,"ripete":{"sempre":true,"ogni":"2 ms"}})"},
      {.name = "first and last piece of the count split at ..", .n = 8,
       .want = R"({"n":8,"colore":"","g":-1,"nota":"testo","ca":8,"cb":8,"ripete":{"sempre":false,"da":"1","a":".4","ogni":"1 s"}})"},
      {.name = "a count without ..", .n = 9,
       .want = R"({"n":9,"colore":"","g":-1,"nota":"testo","ca":9,"cb":9})"},
      {.name = "a reason that is not a text", .n = 10,
       .want = R"({"n":10,"colore":"","g":-1,"nota":"testo","ca":10,"cb":10,"nonric":""})"},
      {.name = "a status line takes the block's decision; no fourth grade", .n = 11,
       .want = R"({"n":11,"colore":"verde","g":-1,"nota":"contratto","approvata":"D-8"})"},
      {.name = "the closing END", .n = 12, .want = R"({"n":12,"colore":"","g":-1,"nota":""})"},
  });
}

TEST(EdSchede, ColoursOfProfilesAndDetails) {
  // Two blocks share these lines: the profile on 1 to 6 and the connector on 7 to 12. Each report
  // below describes only one of them, so the numbers in its rows are those of the whole text.
  const std::vector<std::string> lines = {
      "PROFILE P VERSION 1", "", "  -- x", "  STATUS RATIFIED BY D-1", "  bad", "END",
      "CSC C VERSION 1", "  SCENARIO s DETAILS r GIVEN x EXPECT ADMITTED", "  @0 s a", "  REPEAT 1..2 EVERY 1 s",
      "  @1 s b", "END"};
  const Json profile = reportWith(lines, R"({"tipo":"PROFILE","nome":"P","da":1,"a":6,"stato":"contratto",
      "dichiarazioni":[],"garanzie":[],"citazioni":[]})", R"({"errori":[{"riga":5,"codice":"E01","messaggio":"m"}]})");
  expectLines(profile, {
      {.name = "an approved profile is green, blank lines too", .n = 2,
       .want = R"({"n":2,"colore":"verde","g":-1,"nota":""})"},
      {.name = "comments too", .n = 3, .want = R"({"n":3,"colore":"verde","g":-1,"nota":"testo","ca":3,"cb":3})"},
      {.name = "errors win", .n = 5, .want = R"({"n":5,"colore":"rosso","g":-1,"nota":"testo","ca":5,"cb":5})"},
  });
  // A pending detail scenario is yellow with its steps, up to the block's last line only.
  const Json csc = reportWith(lines, R"({"tipo":"CSC","nome":"C","da":7,"a":11,"stato":"ipotesi",
      "dichiarazioni":[{"tipo":"SCENARIO","nome":"s","riga":8,"fino":8,"testo":"  SCENARIO s DETAILS r GIVEN x"}],
      "garanzie":[],"citazioni":[]})", R"({"ipotesi":[{"riga":8,"tipo":"SCENARIO"}]})");
  expectLines(csc, {
      {.name = "the scenario", .n = 8, .want = R"({"n":8,"colore":"giallo","g":-1,"nota":"testo","ca":8,"cb":11})"},
      {.name = "a repeated step", .n = 11,
       .want = R"({"n":11,"colore":"giallo","g":-1,"nota":"testo","ca":8,"cb":11,"ripetuto":true})"},
      {.name = "past the block", .n = 12, .want = "null"},
  });
  // The same scenario, now with the END inside the block and no entry among the "ipotesi". The
  // block's own state is still "ipotesi", so the green comes from the scenario's absence from that
  // list.
  const Json approved = reportWith(lines, R"({"tipo":"CSC","nome":"C","da":7,"a":12,"stato":"ipotesi",
      "dichiarazioni":[{"tipo":"SCENARIO","nome":"s","riga":8,"fino":8,"testo":"  SCENARIO s DETAILS r GIVEN x"}],
      "garanzie":[],"citazioni":[]})", "{}");
  expectLines(approved, {{.name = "an approved detail is green", .n = 9,
                          .want = R"({"n":9,"colore":"verde","g":-1,"nota":"testo","ca":8,"cb":11})"}});
}

TEST(EdSchede, BrokenReportsGiveNoCard) {
  const Json good = reportWith({"CSC C VERSION 1", "END"},
                               R"({"tipo":"CSC","da":1,"a":2,"dichiarazioni":[],"garanzie":[],"citazioni":[]})", "{}");
  // The undamaged report must give a card; otherwise the exceptions expected below could have some
  // other cause.
  EXPECT_NO_THROW(scheda(good, good["blocchi"][0], {}, {}));
  for (const char* member : {"garanzie", "dichiarazioni", "citazioni"}) {
    // A fresh copy each time, so exactly one member is absent when the card is built.
    Json block = good["blocchi"][0];
    block.erase(member);
    EXPECT_THROW(scheda(good, block, {}, {}), ReportError) << member;
  }
  for (const char* list : {"errori", "non_riconosciute", "ipotesi", "da_giudicare", "non_eseguiti"}) {
    Json bad = good;
    // An object in place of a list must be refused even though it is empty, rather than be read as
    // a list without items.
    bad["rapporto"][list] = Json::object();
    EXPECT_THROW(scheda(bad, bad["blocchi"][0], {}, {}), ReportError) << list;
  }
  Json bad = good;
  // The list itself is in order here; its one item has a name but no line numbers.
  bad["rapporto"]["non_eseguiti"] = Json::array({Json{{"nome", "x"}}});
  EXPECT_THROW(scheda(bad, bad["blocchi"][0], {}, {}), ReportError) << "an item without its lines";
  // A block whose last line comes before its first has no lines.
  Json reversed = good["blocchi"][0];
  // The range 2 to 1 holds no line, so the card is built with an empty list instead of an error.
  reversed["da"] = 2;
  reversed["a"] = 1;
  EXPECT_EQ(scheda(good, reversed, {}, {}).at("righe").dump(), "[]");
}

}  // namespace

namespace {

// Lines out of order (never written by the tool) still give one entry per line of the
// block, in the report's order.
TEST(EdSchede, LinesInTheReportsOrder) {
  Json report = reportWith({"CSC C VERSION 1", "END", "-- x"},
                           R"({"tipo":"CSC","da":1,"a":2,"dichiarazioni":[],"garanzie":[],"citazioni":[]})", "{}");
  std::swap(report["righe"][0], report["righe"][1]);
  const Json card = scheda(report, report["blocchi"][0], {}, coloraRighe(report, {}));
  std::vector<std::int64_t> ns;
  for (const Json& e : card.at("righe")) ns.push_back(e.at("n"));
  // The entries follow the swapped order of "righe" and are not sorted by number.
  EXPECT_EQ(ns, (std::vector<std::int64_t>{2, 1}));
}

}  // namespace
