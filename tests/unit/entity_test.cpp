#include "check/entity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/analyze.h"
#include "lex.h"
#include "testi.h"
#include "test_util.h"

namespace {

using testutil::errorCodes;
using testutil::unrecognisedLines;

// An ENTITY around the given body lines, closed by END.
FileResult entityOf(const std::string& body) {
  return analyze("ENTITY E VERSION 1\nPURPOSE \"p\"\n" + body + "END\n");
}

// A citation as "K name[@version] line [part] [min..max] [opt] [ns] [vN]".
std::string showCite(const Citation& c) {
  std::string out = std::string(citeKindWord(c.kind)) + " ";
  if (c.kind == CiteKind::Part) out += c.part + ":";
  out += c.name;
  if (!c.citedVersion.empty()) out += "@" + c.citedVersion;
  out += " " + std::to_string(c.line);
  // The flag decides, not the texts: a part whose bounds were refused, such as [1.5 .. 2], is
  // shown with no brackets at all.
  if (c.hasMultiplicity) out += " [" + c.min + ".." + c.max + "]";
  if (c.optional) out += " opt";
  if (c.notSearched) out += " ns";
  // Variant 0 is the main segment, before any VARIANT line. Segments count from 1 in the order
  // they are written, whatever their dimension.
  if (c.variant != 0) out += " v" + std::to_string(c.variant);
  return out;
}

std::string citesOf(const FileResult& r) {
  std::string out;
  // at(0) throws if no block was read, which fails the test instead of reading past the end of the
  // vector.
  for (const Citation& c : r.blocks.at(0).citations)
    out += (out.empty() ? "" : " | ") + showCite(c);
  return out;
}

struct EntityCase {
  const char* name;
  const char* body;  // starts at line 3
  const char* cites;
  const char* errors;
  const char* unrecognised;
};

// Errors of a whole-block check that closing an entity may add (VARIANT groups) are not
// this file's concern: the cases keep every group with two choices.
TEST(Entity, ConnectorsAndParts) {
  const EntityCase cases[] = {
      {.name = "offers twice in one segment",
       .body = "OFFERS Clock\nOFFERS Clock\n",
       .cites = "OFFERS Clock 3 | OFFERS Clock 4 ns",
       .errors = "4:7 E01",
       .unrecognised = ""},
      {.name = "other version is another connector",
       .body = "OFFERS Clock VERSION 2\nOFFERS Clock VERSION 1\n",
       .cites = "OFFERS Clock@2 3 | OFFERS Clock@1 4",
       .errors = "",
       .unrecognised = ""},
      {.name = "any version repeats a versioned one",
       .body = "OFFERS Clock VERSION 2\nOFFERS Clock\n",
       .cites = "OFFERS Clock@2 3 | OFFERS Clock 4 ns",
       .errors = "4:7 E01",
       .unrecognised = ""},
      {.name = "offers and uses are apart",
       .body = "OFFERS Clock\nUSES Clock\n",
       .cites = "OFFERS Clock 3 | USES Clock 4",
       .errors = "",
       .unrecognised = ""},
      {.name = "exclusive choices",
       .body = "VARIANT mode = a\nUSES Clock\nVARIANT mode = b\nUSES Clock\n",
       .cites = "USES Clock 4 v1 | USES Clock 6 v2",
       .errors = "",
       .unrecognised = ""},
      {.name = "independent groups repeat",
       .body = "VARIANT mode = a\nUSES Clock\nVARIANT power = on\nUSES Clock\n"
               "VARIANT mode = b\nUSES A\nVARIANT power = off\nUSES B\n",
       .cites = "USES Clock 4 v1 | USES Clock 6 ns v2 | USES A 8 v3 | USES B 10 v4",
       .errors = "6:5 E01",
       .unrecognised = ""},
      {.name = "connector shapes not read",
       .body = "OFFERS Clock EXTRA\nOFFERS clock-x\nUSES\nUSES C VERSION -1\n",
       .cites = "",
       .errors = "",
       .unrecognised = "3 4 5 6"},
      {.name = "part lines",
       .body = "p : Motor [1 .. 2]\nq : Motor VERSION 3 [0 .. 1]\nr : Motor\ns : Motor VERSION 4\n",
       .cites = "PART p:Motor 3 [1..2] | PART q:Motor@3 4 [0..1] opt | PART r:Motor 5 | PART "
                "s:Motor@4 6",
       .errors = "",
       .unrecognised = ""},
      {.name = "part shapes not read",
       .body = "p : Motor VERSION\nq : Motor [1 .. 2] x\nr : 5\nq Motor\np : Motor [1 .. 2\n",
       .cites = "",
       .errors = "",
       .unrecognised = "3 4 5 6 7"},
      {.name = "bounds",
       .body = "a : A [007 .. 10]\nb : B [0 .. 0]\nc : C [3 .. 2]\nd : D [1.5 .. 2]\n"
               "e : E [0 .. 5]\nf : F [9 .. 10]\ng : G [1 .. 99999999999999999999]\n",
       .cites = "PART a:A 3 [7..10] | PART b:B 4 [0..0] | PART c:C 5 [3..2] | PART d:D 6 | "
                "PART e:E 7 [0..5] opt | PART f:F 8 [9..10] | PART g:G 9 [1..99999999999999999999]",
       .errors = "4:6 E19 5:6 E19 6:6 E19",
       .unrecognised = ""},
      {.name = "part repeated in the main segment",
       .body = "p : Motor\np : Pump\n",
       .cites = "PART p:Motor 3 | PART p:Pump 4 ns",
       .errors = "4:0 E01",
       .unrecognised = ""},
      {.name = "part under two choices",
       .body = "VARIANT mode = a\np : Motor\nVARIANT mode = b\np : Pump\n",
       .cites = "PART p:Motor 4 v1 | PART p:Pump 6 v2",
       .errors = "",
       .unrecognised = ""},
      {.name = "part under main and a choice",
       .body = "p : Motor\nVARIANT mode = a\np : Pump\nVARIANT mode = b\nq : Q\n",
       .cites = "PART p:Motor 3 | PART p:Pump 5 ns v1 | PART q:Q 7 v2",
       .errors = "5:0 E01",
       .unrecognised = ""},
  };
  for (const EntityCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FileResult r = entityOf(c.body);
    EXPECT_EQ(citesOf(r), c.cites);
    EXPECT_EQ(errorCodes(r), c.errors);
    EXPECT_EQ(unrecognisedLines(r), c.unrecognised);
  }
}

TEST(Entity, OtherStatements) {
  const EntityCase cases[] = {
      {.name = "purpose inside a segment",
       .body = "VARIANT m = a\nPURPOSE \"q\"\nUSES A\nVARIANT m = b\nUSES B\n",
       .cites = "USES A 5 v1 | USES B 7 v2",
       .errors = "4:0 E21",
       .unrecognised = "4"},
      {.name = "CSC declarations refused",
       .body = "CAPABILITY C\nEVENT IN e\nSTATE s : Integer = 1\nDEFINE d = 1\nTYPE T = Integer\n"
               "ASSUME A1: VERBAL \"x\"\n",
       .cites = "",
       .errors = "3:0 E18 4:0 E18 5:0 E18 6:0 E18 7:0 E18 8:0 E18",
       .unrecognised = "3 4 5 6 7 8"},
      {.name = "badly written variant opens a segment",
       .body = "VARIANT mode a\nUSES Clock\n",
       .cites = "USES Clock 4 v1",
       .errors = "3:0 E21",
       .unrecognised = "3"},
      {.name = "composed of once per segment",
       .body = "COMPOSED OF\nCOMPOSED OF\nVARIANT m = a\nCOMPOSED OF\nCOMPOSED\nUSES A\n"
               "VARIANT m = b\nUSES B\n",
       .cites = "USES A 8 v1 | USES B 10 v2",
       .errors = "",
       .unrecognised = "4 7"},
      {.name = "step before any scenario",
       .body = "@ 1 s x = 1\n",
       .cites = "",
       .errors = "",
       .unrecognised = "3"},
      {.name = "anything else",
       .body = "42\n\"text\"\nBIND x : VERBAL \"y\"\n",
       .cites = "",
       .errors = "",
       .unrecognised = "3 4 5"},
  };
  for (const EntityCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FileResult r = entityOf(c.body);
    EXPECT_EQ(citesOf(r), c.cites);
    EXPECT_EQ(errorCodes(r), c.errors);
    EXPECT_EQ(unrecognisedLines(r), c.unrecognised);
  }
}

TEST(Entity, VariantSegmentsCountRecognisedStatements) {
  const FileResult r = entityOf(
      "USES A\nVARIANT m = a\nCOMPOSED OF\nUSES B\np : P\nnonsense here\nVARIANT m = b\n"
      "VARIANT x\nUSES C\n");
  const std::vector<VariantEntry>& v = r.blocks.at(0).variants;
  // The checks below index the vector, so a wrong size has to stop the test here.
  ASSERT_EQ(v.size(), 3u);
  EXPECT_TRUE(v[0].valid);
  EXPECT_EQ(v[0].dimension, "m");
  EXPECT_EQ(v[0].choice, "a");
  EXPECT_EQ(v[0].line, 4);
  EXPECT_EQ(v[0].statements, 2);  // USES B and the part; not COMPOSED OF, not the nonsense
  EXPECT_EQ(v[1].statements, 0);
  EXPECT_FALSE(v[2].valid);
  EXPECT_EQ(v[2].dimension, "");
  EXPECT_EQ(v[2].statements, 1);
}

TEST(Entity, PartsAreDeclaredOncePerName) {
  const FileResult r = entityOf("VARIANT mode = a\np : Motor\nVARIANT mode = b\np : Pump\nq : Q\n");
  std::string decls;
  for (const DeclEntry& d : r.blocks.at(0).declarations)
    decls += d.name + ":" + std::string(declKindWord(d.kind)) + ":" + std::to_string(d.line) + ":" +
             std::to_string(d.variant) + " ";
  // Both lines declaring p are listed, each with its own segment, although the symbols hold a
  // single entry for the name.
  EXPECT_EQ(decls, "p:PART:4:1 p:PART:6:2 q:PART:7:2 ");
  EXPECT_EQ(r.blocks.at(0).symbols.count("p"), 1u);
}

TEST(Entity, FirstStatementLine) {
  const FileResult r = analyze("ENTITY E VERSION 1\n\nUSES A\nEND\n");
  EXPECT_EQ(r.blocks.at(0).firstStatementLine, 3);
}

TEST(Entity, MessagesInBothLanguages) {
  // The language has to be set before the analysis, since the message text is built while analyze
  // runs.
  const testutil::LangGuard italian(Lang::Italian);
  FileResult r = entityOf("p : A [1 .. 0]\n");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].message,
            "la parte p ha un numero di copie non valido: [1 .. 0]. Scrivi [minimo .. massimo] "
            "con due numeri interi: il minimo 0 o più, il massimo almeno 1 e non più piccolo "
            "del minimo");
}

TEST(Entity, VersionTail) {
  struct Row {
    const char* text;
    bool ok;
    const char* version;
  };
  // A missing tail is valid and leaves the caller's version alone. A malformed tail fails and
  // leaves it alone too, so starting from "old" shows whether anything was written. The keyword
  // must be in capitals.
  const Row rows[] = {
      {.text = "OFFERS C", .ok = true, .version = "old"},
      {.text = "OFFERS C VERSION 2", .ok = true, .version = "2"},
      {.text = "OFFERS C VERSION 2.1", .ok = true, .version = "2.1"},
      {.text = "OFFERS C VERSION", .ok = false, .version = "old"},
      {.text = "OFFERS C VERSION -2", .ok = false, .version = "old"},
      {.text = "OFFERS C VERSION 2 x", .ok = false, .version = "old"},
      {.text = "OFFERS C version 2", .ok = false, .version = "old"},
      {.text = "OFFERS C VERSION x", .ok = false, .version = "old"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::vector<Token> t = lex(row.text).tokens;
    std::string version = "old";
    // Index 2 is the first token after "OFFERS C", where the tail would start.
    EXPECT_EQ(parseVersionTail(t, 2, version), row.ok);
    EXPECT_EQ(version, row.version);
  }
}

// Plain text order would put "10" before "9". The 21-digit pair does not fit in 64 bits, so the
// comparison has to work on the digits themselves.
TEST(Entity, DigitsCompareAtAnyLength) {
  EXPECT_TRUE(digitsLess("9", "10"));
  EXPECT_FALSE(digitsLess("10", "9"));
  EXPECT_TRUE(digitsLess("123456789012345678901", "123456789012345678902"));
  EXPECT_FALSE(digitsLess("5", "5"));
  EXPECT_TRUE(digitsLess("0", "1"));
}

}  // namespace
