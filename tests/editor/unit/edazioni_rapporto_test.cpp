// Reading the check report: tolerant and strict readers, the report's line texts, block
// lookups and the end of a block's heading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ed_test_util.h"
#include "edazioni/blocchi.h"
#include "edazioni/rapporto.h"
#include "edazioni/righe.h"
#include "fixture.h"

namespace {

using edtest::loadFixture;

// Tolerant readers take a report of unknown quality and do not throw: a member that is absent or
// of another type reads as "", 0, false, an empty array or a null pointer. A caller therefore
// cannot tell a missing member from one that really holds the neutral value; the strict readers
// exist for that.
TEST(Rapporto, TolerantReaders) {
  const Json j = Json::parse(R"({"s": "x", "null": null, "i": 3, "f": 3.0, "neg": -2,
      "big": 18446744073709551615, "t": true, "one": 1, "o": {"k": 1}, "a": [1, 2]})");
  EXPECT_EQ(str(j, "s"), "x");
  for (const char* key : {"null", "i", "o", "a", "missing"}) EXPECT_EQ(str(j, key), "") << key;
  EXPECT_EQ(num(j, "i"), 3);
  EXPECT_EQ(num(j, "neg"), -2);
  // Only an integer that fits a signed 64-bit value is read. 3.0 parses as a floating-point
  // number, and the big one, 2^64 - 1, would turn into -1 if it were simply converted; both read
  // as 0 instead.
  for (const char* key : {"f", "big", "s", "null", "missing"}) EXPECT_EQ(num(j, key), 0) << key;
  EXPECT_TRUE(flag(j, "t"));
  // Only the JSON literal true counts: a 1 or a non-empty string is not converted to a truth
  // value.
  for (const char* key : {"one", "s", "missing"}) EXPECT_FALSE(flag(j, key)) << key;
  EXPECT_EQ(arr(j, "a").size(), 2u);
  EXPECT_TRUE(arr(j, "o").empty());
  // Objects come back as a pointer, so "no such object" is a null pointer and stays distinct from
  // an empty object. An array is not taken for an object.
  EXPECT_NE(objectAt(j, "o"), nullptr);
  EXPECT_EQ(objectAt(j, "a"), nullptr);
  EXPECT_EQ(member(j, "missing"), nullptr);
  // Anything but an object has no members.
  EXPECT_EQ(str(Json::array({"s"}), "s"), "");
  // A default-constructed Json is null, the second kind of value that has no members to look up.
  EXPECT_EQ(num(Json(), "i"), 0);
}

// The strict readers return the same values when the type fits, but throw ReportError when the
// member is absent or of another type. Empty arrays and objects and a false are valid values here,
// not missing ones.
TEST(Rapporto, StrictReadersNameTheMember) {
  const Json j = Json::parse(R"({"s": "x", "i": 3, "f": 3.0, "b": false, "a": [], "o": {}})");
  EXPECT_EQ(requireStr(j, "s"), "x");
  EXPECT_EQ(requireNum(j, "i"), 3);
  EXPECT_FALSE(requireBool(j, "b"));
  EXPECT_TRUE(requireArr(j, "a").empty());
  EXPECT_TRUE(requireObj(j, "o").empty());
  struct Row {
    const char* key;
    // The readers return different types. Wrapping each in a lambda without captures that drops
    // the result gives them all this one signature, so they fit in one table.
    void (*read)(const Json&, const char*);
  };
  // Each row asks for a type its member does not have, such as "f", whose 3.0 is not accepted as
  // an integer; "missing" covers absence.
  const Row rows[] = {
      {"i", [](const Json& o, const char* k) { requireStr(o, k); }},
      {"f", [](const Json& o, const char* k) { requireNum(o, k); }},
      {"missing", [](const Json& o, const char* k) { requireBool(o, k); }},
      {"o", [](const Json& o, const char* k) { requireArr(o, k); }},
      {"a", [](const Json& o, const char* k) { requireObj(o, k); }},
  };
  for (const Row& r : rows) {
    try {
      r.read(j, r.key);
      // Reached only if the reader returned instead of throwing. It records the failure and lets
      // the remaining rows run.
      ADD_FAILURE() << r.key << " was read";
    } catch (const ReportError& e) {
      EXPECT_EQ(e.key(), r.key);
      EXPECT_NE(std::string(e.what()).find(r.key), std::string::npos);
    }
  }
}

// Texts are placed by their number "n", not by their position in the array: line n goes to index n
// - 1. Numbers 1, 2 and 4 give four entries, with "" filling the gap at 3. The rows with 0,
// without a number and with 1000000000000 are dropped; the last must not decide the size of the
// list.
TEST(Rapporto, LineTexts) {
  const Json report = Json::parse(R"({"righe": [{"n": 1, "testo": "a"}, {"n": 2, "testo": "b"},
      {"n": 4, "testo": "d"}, {"n": 0, "testo": "zero"}, {"testo": "no number"},
      {"n": 1000000000000, "testo": "far"}]})");
  // The list holds string views, which own no text, so the report stays in a named variable while
  // they are read.
  const std::vector<std::string_view> texts = righeTesto(report);
  EXPECT_EQ(texts, (std::vector<std::string_view>{"a", "b", "", "d"}));
  // Line numbers start at 1, so 4 reads the last of the four entries, while 0 and 5 fall outside
  // and give "" instead of an access out of bounds.
  EXPECT_EQ(riga(4, texts), "d");
  EXPECT_EQ(riga(0, texts), "");
  EXPECT_EQ(riga(5, texts), "");
  EXPECT_TRUE(righeTesto(Json::object()).empty());
}

TEST(Rapporto, LineTextsOfARealReport) {
  // The tool's lines lose their ending (and the byte-order mark), but a lone CR stays.
  const auto crlf = loadFixture("endings", "Crlf");
  const auto bom = loadFixture("endings", "Bom");
  const auto loneCr = loadFixture("endings", "LoneCr");
  EXPECT_EQ(riga(1, righeTesto(crlf.report)), "ENTITY Crlf VERSION 0.1");
  EXPECT_EQ(riga(1, righeTesto(bom.report)), "ENTITY Bom VERSION 0.1");
  EXPECT_EQ(riga(3, righeTesto(loneCr.report)), "  -- a note\rwith a lone carriage return");
  // ... and so the text's own lines, without their ending, are the report's lines.
  for (const auto* f : {&crlf, &bom, &loneCr}) {
    const DocumentLines doc = righeDi(f->text);
    const std::vector<std::string_view> texts = righeTesto(f->report);
    // Stops the test on a mismatch, because the loop below uses the same index for both lists.
    ASSERT_EQ(doc.lines.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(withoutLineEnd(doc.lines[i]), texts[i]);
  }
}

TEST(Blocchi, LookupsSkipInvalidHeaders) {
  const auto twins = loadFixture("heading", "Twins");
  const Json* found = bloccoEntita(twins.report, "Twins");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(num(*found, "da"), 4);
  // Comparing pointers shows that both lookups return the same element inside the report, not
  // copies of it; the result is valid only as long as that report.
  EXPECT_EQ(bloccoDi(twins.report, "ENTITY", "Twins"), found);
  EXPECT_EQ(bloccoDi(twins.report, "CSC", "Twins"), nullptr);
  EXPECT_EQ(bloccoEntita(twins.report, ""), nullptr);  // the invalid header's empty name
  EXPECT_EQ(bloccoEntita(twins.report, "twins"), nullptr);

  // The tool names no block with an invalid header; were it to, the lookup goes past it.
  Json named = twins.report;
  named["blocchi"][0]["nome"] = "Twins";
  EXPECT_EQ(num(*bloccoEntita(named, "Twins"), "da"), 4);
  Json textual = twins.report;
  // The string "true" is not the JSON value true, so the header counts as invalid and the only
  // block named Twins is no longer found.
  textual["blocchi"][1]["intestazione_valida"] = "true";
  EXPECT_EQ(bloccoEntita(textual, "Twins"), nullptr);

  const auto imported = loadFixture("heading", "Imported");
  // The block exists, but as a CSC: the entity lookup does not fall back to another kind with the
  // same name.
  EXPECT_EQ(bloccoEntita(imported.report, "Imported"), nullptr);
  ASSERT_NE(bloccoDi(imported.report, "CSC", "Imported"), nullptr);
}

struct HeadingRow {
  const char* folder;
  const char* file;
  const char* kind;
  const char* name;
  // Number of the heading's last line, counted from 1: the number to insert after, not the first
  // line of the body.
  std::int64_t end;
};

// Where each fixture's heading ends: after its STATUS and IMPORT lines too, past blank and
// comment lines between them, and past a purpose that runs over two lines.
const HeadingRow kHeadings[] = {
    {.folder = "heading", .file = "Bare", .kind = "ENTITY", .name = "Bare", .end = 1},
    {.folder = "heading", .file = "Purposed", .kind = "ENTITY", .name = "Purposed", .end = 3},
    {.folder = "heading", .file = "Statused", .kind = "ENTITY", .name = "Statused", .end = 5},
    {.folder = "heading", .file = "Imported", .kind = "CSC", .name = "Imported", .end = 6},
    {.folder = "heading", .file = "Twins", .kind = "ENTITY", .name = "Twins", .end = 5},
    {.folder = "garden", .file = "Garden", .kind = "ENTITY", .name = "Garden", .end = 4},
    {.folder = "garden", .file = "Garden", .kind = "ENTITY", .name = "Porch", .end = 15},
    {.folder = "cards", .file = "Tank", .kind = "CSC", .name = "Tank", .end = 4},
    {.folder = "cards", .file = "Valve", .kind = "CSC", .name = "Valve", .end = 3},
    {.folder = "endings", .file = "Lf", .kind = "ENTITY", .name = "Lf", .end = 4},
    {.folder = "endings", .file = "Crlf", .kind = "ENTITY", .name = "Crlf", .end = 4},
    {.folder = "endings", .file = "Bom", .kind = "ENTITY", .name = "Bom", .end = 4},
    {.folder = "endings", .file = "Open", .kind = "ENTITY", .name = "Open", .end = 4},
    {.folder = "endings", .file = "LoneCr", .kind = "ENTITY", .name = "LoneCr", .end = 4},
};

TEST(Blocchi, EndOfHeading) {
  for (const HeadingRow& r : kHeadings) {
    const auto f = loadFixture(r.folder, r.file);
    const Json* block = bloccoDi(f.report, r.kind, r.name);
    ASSERT_NE(block, nullptr) << r.name;
    EXPECT_EQ(dopoIntestazione(f.report, *block), r.end) << r.name;
  }
}

// With no line texts to scan, the end is the purpose's last line, "fino", or the header line "da"
// when there is no purpose. So da 2 with fino 4 gives 4, and a null or absent purpose gives 2.
TEST(Blocchi, EndOfHeadingFromThePurposeAlone) {
  // Without the lines in the report, the header and the purpose still count.
  const Json report = Json::parse(R"({"righe": []})");
  EXPECT_EQ(dopoIntestazione(report, Json::parse(R"({"da": 2, "scopo": null})")), 2);
  EXPECT_EQ(dopoIntestazione(report, Json::parse(R"({"da": 2, "scopo": {"riga": 3, "fino": 4}})")), 4);
  EXPECT_EQ(dopoIntestazione(report, Json::parse(R"({"da": 2})")), 2);
}

TEST(Blocchi, InsertAfterTheHeadingKeepsEveryLineEnd) {
  const std::string BOM = "\xEF\xBB\xBF";
  struct Row {
    const char* file;
    std::string want;
  };
  const Row rows[] = {
      {.file = "Lf",
       .want = "ENTITY Lf VERSION 0.1\n  PURPOSE \"Written with its own line ends\"\n  -- a note\n"
               "  STATUS HYPOTHESIS\n  OFFERS Bell\n  OFFERS Signal\n  COMPOSED OF\n    gone : "
               "Missing\nEND\n"},
      {.file = "Crlf",
       .want = "ENTITY Crlf VERSION 0.1\r\n  PURPOSE \"Written with its own line ends\"\r\n  -- a "
               "note\r\n"
               "  STATUS HYPOTHESIS\r\n  OFFERS Bell\r\n  OFFERS Signal\r\n  COMPOSED OF\r\n    "
               "gone : Missing\r\nEND\r\n"},
      {.file = "Bom",
       .want = BOM +
               "ENTITY Bom VERSION 0.1\n  PURPOSE \"Written with its own line ends\"\n  -- a note\n"
               "  STATUS HYPOTHESIS\n  OFFERS Bell\n  OFFERS Signal\n  COMPOSED OF\n    gone : "
               "Missing\nEND\n"},
      {.file = "Open",
       .want =
           "ENTITY Open VERSION 0.1\n  PURPOSE \"Written with its own line ends\"\n  -- a note\n"
           "  STATUS HYPOTHESIS\n  OFFERS Bell\n  OFFERS Signal\n  COMPOSED OF\n    gone : "
           "Missing\nEND"},
      {.file = "LoneCr",
       .want = "ENTITY LoneCr VERSION 0.1\n  PURPOSE \"Written with its own line ends\"\n"
               "  -- a note\rwith a lone carriage return\n"
               "  STATUS HYPOTHESIS\n  OFFERS Bell\n  OFFERS Signal\n  COMPOSED OF\n    gone : "
               "Missing\nEND\n"},
  };
  for (const Row& r : rows) {
    const auto f = loadFixture("endings", r.file);
    // The number comes from the report but is applied to the text, so both must describe the same
    // content.
    const std::int64_t end = dopoIntestazione(f.report, *bloccoEntita(f.report, r.file));
    EXPECT_EQ(inserisciDopo(f.text, end, "  OFFERS Bell"), r.want) << r.file;
  }
}

// The comparison adds 1 or 0 for each line. A line without "tipo" reads as "" and is not counted,
// and a report without "righe" gives 0.
std::size_t recognised(const Json& report) {
  std::size_t n = 0;
  for (const Json& l : arr(report, "righe")) n += str(l, "tipo") == "riconosciuta";
  return n;
}

// The tool accepts STATUS and IMPORT only in a block's heading: a line put after the
// heading leaves every heading line recognised, which the real tool confirms.
TEST(Blocchi, LinesAfterTheHeadingLeaveItWhole) {
  struct Row {
    const char* folder;
    const char* file;
    const char* kind;
    const char* line;
  };
  const Row rows[] = {
      {.folder = "heading", .file = "Statused", .kind = "ENTITY", .line = "  USES Tick"},
      {.folder = "heading", .file = "Imported", .kind = "CSC", .line = "  EVENT OUT tock"},
      {.folder = "endings", .file = "Crlf", .kind = "ENTITY", .line = "  OFFERS Bell"},
      {.folder = "endings", .file = "Bom", .kind = "ENTITY", .line = "  OFFERS Bell"},
      {.folder = "endings", .file = "LoneCr", .kind = "ENTITY", .line = "  OFFERS Bell"},
  };
  for (const Row& r : rows) {
    const auto f = loadFixture(r.folder, r.file);
    const Json& block = *bloccoDi(f.report, r.kind, r.file);
    edtest::Scratch dir;
    // The check runs on the scratch directory, so these two files are copied beside the edited one
    // for every row, whether or not its line names them.
    for (const char* other : {"Tick", "Units"})
      dir.write(std::string(other) + ".csc", edtest::readFixtureFile(edtest::fixturePath("heading", std::string(other) + ".csc")));
    dir.write(std::string(r.file) + ".csc", inserisciDopo(f.text, dopoIntestazione(f.report, block), r.line));
    const edtest::RunResult run = edtest::runProgram(
        VORN_BINARY, {"--lang", "en", "check", "--json", "--dir", ".", std::string(r.file) + ".csc"}, {},
        dir.path().string());
    // Both 0 and 1 are accepted as exits that leave a report to parse. Any other code stops the
    // test here and shows the program's error output.
    ASSERT_TRUE(run.code == 0 || run.code == 1) << r.file << ": " << run.err;
    const Json after = Json::parse(run.out);
    EXPECT_EQ(after["rapporto"]["non_riconosciute"], Json::array()) << r.file;
    EXPECT_EQ(after["rapporto"]["errori"], Json::array()) << r.file;
    // The edited block must be the first in its file for this index to reach it. An unchanged
    // state shows that the inserted line did not cut the STATUS line off from its heading.
    EXPECT_EQ(after["blocchi"][0]["stato"], block["stato"]) << r.file;
    // Exactly one more: the new line is recognised and no earlier one was lost. If one old line
    // stopped being recognised, the total would stay equal and the test would fail.
    EXPECT_EQ(recognised(after), recognised(f.report) + 1) << r.file;
  }
}

}  // namespace
