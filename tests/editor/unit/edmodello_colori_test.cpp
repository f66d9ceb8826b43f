/*
 * Checks how lines of a document are cut into coloured segments, and how the extension names that
 * affect those colours are found. One helper takes from a report the line spans of the extensions
 * its profiles declare, another the names each connector block can use through its imports. The
 * colouring takes both together with the lines, or takes a whole report and places its lines by
 * number first. Results are compared as compact JSON text, so the order and the cut of the
 * segments count as much as their kinds.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "edmodello/colori.h"


namespace {

Json caricaJson(const std::string& rel) {
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/" + rel, std::ios::binary);
  return Json::parse(in);
}

// One array per line, empty lines included, so the position in the result is the line number minus
// one.
Json comeJson(const ColoriDocumento& doc) {
  Json out = Json::array();
  for (const RigaColorata& r : doc) out.push_back(segmentiJson(r));
  return out;
}

// The shared table: the page's scanner runs the same cases (those without whole-folder inputs).
TEST(EdColori, SharedScannerCases) {
  const Json table = caricaJson("tests/editor/scanner_cases.json");
  // Without this check an emptied or cut table would pass, since the loop below would have little
  // or nothing to compare.
  ASSERT_GT(table.at("cases").size(), 40u);
  for (const Json& c : table.at("cases")) {
    // The views in lines point into these strings, so texts must stay alive and unchanged while
    // lines is in use.
    const std::vector<std::string> texts = c.at("lines").get<std::vector<std::string>>();
    const std::vector<std::string_view> lines(texts.begin(), texts.end());
    std::vector<ExtensionSpan> spans;
    // Most inputs are optional: a case without "spans" or "visible" runs with empty lists.
    for (const Json& s : c.value("spans", Json::array()))
      spans.push_back(ExtensionSpan{s.at(0).get<std::int64_t>(), s.at(1).get<std::int64_t>()});
    std::vector<VisibleExtensions> visible;
    for (const Json& v : c.value("visible", Json::array()))
      visible.push_back(VisibleExtensions{v.at("from").get<std::int64_t>(),
                                          v.at("to").get<std::int64_t>(),
                                          v.at("names").get<std::vector<std::string>>()});
    const ColoriDocumento got = coloraRigheSu(lines, spans, visible);
    EXPECT_EQ(comeJson(got).dump(), c.at("segments").dump()) << c.at("name").get<std::string>();
    // Joined, a line's segments give the line back.
    for (std::size_t i = 0; i < lines.size() && i < got.size(); ++i) {
      // Colouring may only cut a line, never drop or alter a character. The loop stops at the
      // shorter of the two lists; a wrong number of lines has already been reported by the
      // comparison above.
      std::string joined;
      for (const Segment& s : got[i]) joined += s.testo;
      EXPECT_EQ(joined, lines[i]) << c.at("name").get<std::string>();
    }
  }
}

// The report's lines: gaps stay empty, a later element replaces an earlier one.
TEST(EdColori, LinesFromTheReport) {
  const Json report = Json::parse(R"({"righe":[
      {"n":1,"testo":"\"a"},{"n":3,"testo":"b\" END"},{"n":1,"testo":"CSC"}],
      "blocchi":[]})");
  const ColoriDocumento doc = coloraRighe(report, {});
  EXPECT_EQ(comeJson(doc).dump(),
            R"([[["CSC","chiave"]],[["",""]],[["b",""],["\" END","stringa"]]])")
      << "the string of a replaced line never opened";
}

TEST(EdColori, ExtensionSpans) {
  struct Row {
    const char* name;
    const char* blocchi;
    std::vector<std::pair<std::int64_t, std::int64_t>> want;
  };
  // In the first row A begins at 3 and ends at 6 because B begins at 7; B, the last, ends at 11,
  // the line before the block's END at 12. In the second row the line before END is 4, but the
  // extension itself reaches 9, and the larger number wins.
  const Row rows[] = {
      {.name = "reach to the next extension, the last to the line before END",
       .blocchi = R"([{"tipo":"PROFILE","da":1,"a":12,"estensioni":[
                      {"nome":"A","da":3,"a":3},{"nome":"B","da":7,"a":7}]}])",
       .want = {{3, 6}, {7, 11}}},
      {.name = "an extension's own last line when it reaches further",
       .blocchi = R"([{"tipo":"PROFILE","da":1,"a":5,"estensioni":[{"nome":"A","da":2,"a":9}]}])",
       .want = {{2, 9}}},
      {.name = "header validity plays no part; other kinds and missing lists give none",
       .blocchi = R"([{"tipo":"PROFILE","intestazione_valida":false,"da":1,"a":4,
                       "estensioni":[{"nome":"A","da":2,"a":2}]},
                      {"tipo":"PROFILE","da":5,"a":9},
                      {"tipo":"PROFILE","da":5,"a":9,"estensioni":null},
                      {"tipo":"CSC","da":10,"a":12,"estensioni":[{"nome":"X","da":11,"a":11}]}])",
       .want = {{2, 3}}},
  };
  for (const Row& r : rows) {
    const Json report = Json{{"blocchi", Json::parse(r.blocchi)}};
    std::vector<std::pair<std::int64_t, std::int64_t>> got;
    for (const ExtensionSpan& s : estensioniDi(report)) got.emplace_back(s.primo, s.ultimo);
    EXPECT_EQ(got, r.want) << r.name;
  }
}

TEST(EdColori, VisibleExtensionNames) {
  // Two versions of the same profile with different names, so that an import matched by name alone
  // would bring in the wrong ones.
  const std::vector<ProfileExtensions> profiles = {
      {.nome = "Slow", .versione = "1.0", .nomi = {"Lag", "Drift"}},
      {.nome = "Slow", .versione = "2.0", .nomi = {"Lag2"}},
      {.nome = "Fast", .versione = "", .nomi = {"Zip"}},
  };
  // An import counts when "trovata" is an object, even an empty one, and both name and version
  // match a profile; a null version matches the empty one. Block 1 thus gets Lag, Drift and Zip.
  // In block 2 one import was not found, one cites the unknown version 3.0 and one citation is no
  // IMPORT. In block 3 "slow" fails on its small letter and Slow 2.0 gives Lag2.
  const Json report = Json::parse(R"({"blocchi":[
      {"tipo":"CSC","da":1,"a":5,"citazioni":[
        {"tipo":"IMPORT","riga":2,"nome":"Slow","versione_citata":"1.0","trovata":{"dove":null}},
        {"tipo":"IMPORT","riga":3,"nome":"Fast","versione_citata":null,"trovata":{"dove":"F.csc"}}]},
      {"tipo":"CSC","da":6,"a":9,"citazioni":[
        {"tipo":"IMPORT","riga":7,"nome":"Slow","versione_citata":"2.0","trovata":null},
        {"tipo":"IMPORT","riga":8,"nome":"Slow","versione_citata":"3.0","trovata":{}},
        {"tipo":"USING","riga":8,"nome":"Slow","versione_citata":"1.0","trovata":{}}]},
      {"tipo":"CSC","da":10,"a":12,"citazioni":[
        {"tipo":"IMPORT","riga":11,"nome":"slow","versione_citata":"1.0","trovata":{}},
        {"tipo":"IMPORT","riga":11,"nome":"Slow","versione_citata":"2.0","trovata":{}}]}]})");
  const std::vector<VisibleExtensions> got = esteseDi(report, profiles);
  ASSERT_EQ(got.size(), 2u) << "the middle block imports nothing that was found and matches";
  EXPECT_EQ(got[0].da, 1);
  EXPECT_EQ(got[0].a, 5);
  // Names follow the order of the imports, not the alphabet.
  EXPECT_EQ(got[0].nomi, (std::vector<std::string>{"Lag", "Drift", "Zip"}));
  EXPECT_EQ(got[1].da, 10);
  EXPECT_EQ(got[1].nomi, (std::vector<std::string>{"Lag2"}));
}

}  // namespace
