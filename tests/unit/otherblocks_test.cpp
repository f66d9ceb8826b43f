/*
 * Feeds small BINDING, VERIFICATION and PROFILE texts to analyze and compares what comes back: the
 * rows kept for each statement, the errors, the unrecognised lines and the items still waiting for
 * approval. Results are flattened into short strings so that one comparison covers content, order
 * and position. Since the expected values hold line and column numbers, adding or removing a line
 * in an input text shifts them. Lines count from 1 and columns from 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/analyze.h"
#include "test_util.h"

namespace {

using testutil::errorCodes;
using testutil::unrecognisedLines;

// Joins the rows as line:kind:id with single blanks between them, in the order analyze gave them,
// so a missing, extra or reordered row changes the string.
std::string pendingOf(const FileResult& r) {
  std::string out;
  for (const PendingApprovalRow& p : r.pendingApproval)
    out += (out.empty() ? "" : " ") + std::to_string(p.line) + ":" +
           std::string(lineKindWord(p.kind)) + ":" + p.id;
  return out;
}

// A BIND row as "element[.member] status [decision] [H line:column] line-lastLine".
std::string showBind(const BindRow& b) {
  std::string out = b.element;
  if (!b.member.empty()) out += "." + b.member;
  // The number is the enum's own value, so reordering the enumerators breaks the expected rows. In
  // the cases below 0 is a line without STATUS, 1 a hypothesis, 2 a ratification with its decision
  // and 3 one without.
  out += " s" + std::to_string(static_cast<int>(b.status));
  if (!b.decision.empty()) out += " " + b.decision;
  if (b.hypothesisLine != 0)
    out += " H" + std::to_string(b.hypothesisLine) + ":" + std::to_string(b.hypothesisColumn);
  out += " @" + std::to_string(b.line) + ":" + std::to_string(b.column);
  if (b.lastLine != b.line) out += "-" + std::to_string(b.lastLine);
  return out;
}

// A BIND statement is kept whole or not at all: one that does not fit the grammar leaves no row
// and its line is listed as unrecognised, mostly without an error. RATIFIED without a decision is
// the middle case, which keeps its row and also reports an error.
TEST(Binding, BindStatements) {
  struct Case {
    const char* name;
    const char* body;  // from line 3
    const char* rows;
    const char* errors;
    const char* unrecognised;
  };
  // Columns point at words: in "BIND level STATUS RATIFIED" the element starts at 5, after "BIND
  // ", and RATIFIED at 18, which is where E04 is placed. The hypothesis mark H3:18 is counted the
  // same way.
  const Case cases[] = {
      {.name = "plain",
       .body = "BIND Clock.tick : VERBAL \"quartz\"\n",
       .rows = "Clock.tick s0 @3:5",
       .errors = "",
       .unrecognised = ""},
      {.name = "hypothesis",
       .body = "BIND speed STATUS HYPOTHESIS : VERBAL \"pwm\"\n",
       .rows = "speed s1 H3:18 @3:5",
       .errors = "",
       .unrecognised = ""},
      {.name = "ratified without decision",
       .body = "BIND level STATUS RATIFIED : VERBAL \"adc\"\n",
       .rows = "level s3 @3:5",
       .errors = "3:18 E04",
       .unrecognised = ""},
      {.name = "ratified by",
       .body = "BIND flow STATUS RATIFIED BY D-12 : VERBAL \"m\"\n",
       .rows = "flow s2 D-12 @3:5",
       .errors = "",
       .unrecognised = ""},
      {.name = "not a decision",
       .body = "BIND f STATUS RATIFIED BY X1 : VERBAL \"m\"\n",
       .rows = "",
       .errors = "",
       .unrecognised = "3"},
      {.name = "decision without the rest",
       .body = "BIND f STATUS RATIFIED BY D-1\n",
       .rows = "",
       .errors = "",
       .unrecognised = "3"},
      {.name = "other status",
       .body = "BIND f STATUS LATER : VERBAL \"m\"\n",
       .rows = "",
       .errors = "",
       .unrecognised = "3"},
      {.name = "ratified then junk",
       .body = "BIND f STATUS RATIFIED X : VERBAL \"m\"\n",
       .rows = "",
       .errors = "",
       .unrecognised = "3"},
      {.name = "no string",
       .body = "BIND f : VERBAL\n",
       .rows = "",
       .errors = "",
       .unrecognised = "3"},
      {.name = "after the string",
       .body = "BIND f : VERBAL \"m\" more\n",
       .rows = "",
       .errors = "",
       .unrecognised = "3"},
      {.name = "unclosed string",
       .body = "BIND f : VERBAL \"m\n",
       .rows = "",
       .errors = "1:0 E07 3:0 E06",
       .unrecognised = "3"},
      {.name = "string over lines",
       .body = "BIND f : VERBAL \"m\nn\"\n",
       .rows = "f s0 @3:5-4",
       .errors = "",
       .unrecognised = ""},
      {.name = "bad element",
       .body = "BIND f. : VERBAL \"m\"\nBIND 3 : VERBAL \"m\"\n",
       .rows = "",
       .errors = "",
       .unrecognised = "3 4"},
      {.name = "shared and foreign statements",
       .body = "IMPORT PROFILE P VERSION 1\nPURPOSE \"p\"\nGUARANTEE G1: VERBAL \"x\"\nMEANS m "
               "OBSERVES a "
               "RESOLUTION 1 s\n",
       .rows = "",
       .errors = "",
       .unrecognised = "4 5 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two lines put before the body make its first line number 3. The block's own STATUS
    // HYPOTHESIS does not show in the rows: a BIND without a STATUS still has status 0.
    const FileResult r =
        analyze(std::string("BINDING Pump VERSION 1\nSTATUS HYPOTHESIS\n") + c.body + "END\n");
    std::string rows;
    for (const BindRow& b : r.blocks.at(0).bindingRows)
      rows += (rows.empty() ? "" : " | ") + showBind(b);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(errorCodes(r), c.errors);
    EXPECT_EQ(unrecognisedLines(r), c.unrecognised);
  }
}

// A BIND line is contract only with its own approval, or with no STATUS of its own after the
// block's approval, and always under a valid header.
TEST(Binding, PendingApproval) {
  struct Case {
    const char* header;
    const char* status;
    const char* body;
    const char* pending;
  };
  // The line's own STATUS outranks the block's in both directions. Under a block ratified by D-1,
  // a BIND marked HYPOTHESIS or RATIFIED without a decision is pending; under a hypothesis block,
  // a BIND ratified by D-2 is not. In the last row VERSION x spoils the header, so neither D-1 nor
  // D-2 counts and the BIND is pending again.
  const Case cases[] = {
      {.header = "BINDING P VERSION 1",
       .status = "",
       .body = "BIND a : VERBAL \"x\"\n",
       .pending = "3:BIND:a"},
      {.header = "BINDING P VERSION 1",
       .status = "STATUS RATIFIED BY D-1\n",
       .body = "BIND a.b : VERBAL \"x\"\n",
       .pending = ""},
      {.header = "BINDING P VERSION 1",
       .status = "STATUS HYPOTHESIS\n",
       .body = "BIND a.b : VERBAL \"x\"\n",
       .pending = "3:BIND:a.b"},
      {.header = "BINDING P VERSION 1",
       .status = "STATUS RATIFIED BY D-1\n",
       .body = "BIND a STATUS HYPOTHESIS : VERBAL \"x\"\n",
       .pending = "3:BIND:a"},
      {.header = "BINDING P VERSION 1",
       .status = "STATUS RATIFIED BY D-1\n",
       .body = "BIND a STATUS RATIFIED : VERBAL \"x\"\n",
       .pending = "3:BIND:a"},
      {.header = "BINDING P VERSION 1",
       .status = "",
       .body = "BIND a STATUS RATIFIED BY D-2 : VERBAL \"x\"\n",
       .pending = ""},
      {.header = "BINDING P VERSION 1",
       .status = "STATUS HYPOTHESIS\n",
       .body = "BIND a STATUS RATIFIED BY D-2 : VERBAL \"x\"\n",
       .pending = ""},
      {.header = "BINDING P VERSION x",
       .status = "STATUS RATIFIED BY D-1\n",
       .body = "BIND a STATUS RATIFIED BY D-2 : VERBAL \"x\"\n",
       .pending = "3:BIND:a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " / " + c.status + c.body);
    std::string text = std::string(c.header) + "\n" + c.status;
    if (c.status[0] == '\0') text += "\n";  // keep the BIND on line 3
    const FileResult r = analyze(text + c.body + "END\n");
    EXPECT_EQ(pendingOf(r), c.pending);
  }
}

TEST(Verification, MeansAndTranslates) {
  const FileResult r = analyze(
      "VERIFICATION Pump VERSION 2\n"
      "MEANS probe OBSERVES a.b, c RESOLUTION 10 ms USING motor\n"
      "MEANS meter OBSERVES d RESOLUTION 1.5 s\n"
      "MEANS probe OBSERVES e RESOLUTION 1 s\n"
      "SCENARIO meter TRANSLATES start-up\n"
      "SCENARIO s-1 TRANSLATES s2\n"
      "END\n");
  const BlockInfo& b = r.blocks.at(0);
  ASSERT_EQ(b.elementRows.size(), 3u);
  const MeansRow& m = b.elementRows[0];
  EXPECT_EQ(m.name, "probe");
  EXPECT_EQ(m.line, 2);
  EXPECT_EQ(m.column, 0);
  ASSERT_EQ(m.elements.size(), 2u);
  EXPECT_EQ(m.elements[0].name, "a");
  EXPECT_EQ(m.elements[0].member, "b");
  // Column of the element itself, not of the statement: "MEANS probe OBSERVES " is 21 characters
  // long.
  EXPECT_EQ(m.elements[0].column, 21);
  EXPECT_EQ(m.elements[1].name, "c");
  EXPECT_EQ(m.elements[1].member, "");
  EXPECT_EQ(m.usingName, "motor");
  EXPECT_EQ(m.usingLine, 2);
  // Unlike the elements, the USING name is placed at the start of its statement, so the column is
  // 0 although motor stands far to the right. The citation made from it below carries the same
  // position.
  EXPECT_EQ(m.usingColumn, 0);
  EXPECT_EQ(b.elementRows[1].usingName, "");
  // Without USING the name is empty and the line stays 0, which no real line can be.
  EXPECT_EQ(b.elementRows[1].usingLine, 0);

  // Only the first MEANS has a USING, so there is one citation. Its part is the name after USING,
  // while its name and version are those of the block's own header, Pump and 2.
  ASSERT_EQ(b.otherCitations.size(), 1u);
  const Citation& c = b.otherCitations[0];
  EXPECT_EQ(c.kind, CiteKind::Using);
  EXPECT_EQ(c.part, "motor");
  EXPECT_EQ(c.name, "Pump");
  EXPECT_EQ(c.citedVersion, "2");
  EXPECT_EQ(c.line, 2);
  EXPECT_EQ(c.column, 0);

  ASSERT_EQ(b.translateRows.size(), 2u);
  EXPECT_EQ(b.translateRows[0].name, "meter");
  EXPECT_EQ(b.translateRows[0].target, "start-up");
  EXPECT_EQ(b.translateRows[0].targetLine, 5);
  // "SCENARIO meter TRANSLATES " is 26 characters long, so the target starts at column 26.
  EXPECT_EQ(b.translateRows[0].targetColumn, 26);
  EXPECT_EQ(b.translateRows[1].name, "s-1");
  // The repeated MEANS name and the SCENARIO named like a MEANS: both rows kept.
  EXPECT_EQ(errorCodes(r), "4:6 E01 5:9 E01");
  EXPECT_EQ(r.errors[0].message, "name already used at line 2: probe");
  EXPECT_EQ(r.errors[1].message, "name already used at line 3: meter");
  EXPECT_EQ(unrecognisedLines(r), "");
  EXPECT_TRUE(r.pendingApproval.empty());
}

TEST(Verification, StatementsNotRead) {
  struct Case {
    const char* body;
    const char* errors;
    const char* unrecognised;
  };
  // Each body breaks one rule of the grammar, such as a unit other than those read, a negative
  // number, a comma with no element after it or a hyphen in a MEANS name. STATUS stands apart: it
  // is reported as E39 and so is not also listed as unrecognised.
  const Case cases[] = {
      {.body = "MEANS m OBSERVES a\n", .errors = "", .unrecognised = "2"},
      {.body = "MEANS m OBSERVES a RESOLUTION 10 min\n", .errors = "", .unrecognised = "2"},
      {.body = "MEANS m OBSERVES a RESOLUTION -1 s\n", .errors = "", .unrecognised = "2"},
      {.body = "MEANS m OBSERVES a RESOLUTION 1.2.3 s\n", .errors = "", .unrecognised = "2"},
      {.body = "MEANS m OBSERVES a, RESOLUTION 1 s\n", .errors = "", .unrecognised = "2"},
      {.body = "MEANS m OBSERVES a RESOLUTION 1 s USING\n", .errors = "", .unrecognised = "2"},
      {.body = "MEANS m OBSERVES a RESOLUTION 1 s USING x y\n", .errors = "", .unrecognised = "2"},
      {.body = "MEANS m-1 OBSERVES a RESOLUTION 1 s\n", .errors = "", .unrecognised = "2"},
      {.body = "SCENARIO s TRANSLATES\n", .errors = "", .unrecognised = "2"},
      {.body = "SCENARIO END TRANSLATES x\n", .errors = "", .unrecognised = "2"},
      {.body = "STATUS HYPOTHESIS\n", .errors = "2:0 E39", .unrecognised = ""},
      {.body = "PURPOSE \"p\"\nBIND a : VERBAL \"x\"\nGUARANTEE G1: VERBAL \"x\"\n",
       .errors = "",
       .unrecognised = "2 3 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const FileResult r = analyze(std::string("VERIFICATION P VERSION 1\n") + c.body + "END\n");
    EXPECT_EQ(errorCodes(r), c.errors);
    EXPECT_EQ(unrecognisedLines(r), c.unrecognised);
    // No half-read MEANS may leave a row behind, even when most of its fields were well formed.
    EXPECT_TRUE(r.blocks.at(0).elementRows.empty());
  }
}

TEST(Verification, TranslatesNamesItsScenario) {
  const FileResult r =
      analyze("VERIFICATION P VERSION 1\nSCENARIO run TRANSLATES start\nSCENARIO bad\nEND\n");
  ASSERT_EQ(r.deferred.size(), 1u);
  const std::vector<ScenarioRecord>& s = r.deferred[0].scenarios;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].name, "run");
  EXPECT_EQ(s[1].name, "");
}

TEST(Profile, ExtensionHeaders) {
  const FileResult r = analyze(
      "PROFILE T VERSION 3\n"
      "PURPOSE \"p\"\n"
      "EXTENSION slow\nEND\n"         // 3
      "EXTENSION REPEAT\nEND\n"       // 5
      "EXTENSION slow\nEND\n"         // 7
      "EXTENSION slow\nEND\n"         // 9
      "EXTENSION\nEND\n"              // 11
      "EXTENSION a b\nEND\n"          // 13
      "EXTENSION x-y\nEND\n"          // 15
      "IMPORT PROFILE Q VERSION 1\n"  // 17
      "END\n");
  const std::vector<ExtensionEntry>& e = r.blocks.at(0).extensions;
  // Rejected headers keep their entries too: all seven are there in source order, including the
  // three whose name could not be read.
  ASSERT_EQ(e.size(), 7u);
  std::string shown;
  for (const ExtensionEntry& x : e)
    shown += x.name + "@" + std::to_string(x.line) + ":" + std::to_string(x.column) +
             (x.duplicate ? " dup" : "") + (x.hasErrors ? " err" : "") + " " + x.profile +
             x.profileVersion + " | ";
  // REPEAT is marked dup although it appears once, because a word of the language counts as a name
  // already taken. The last three entries have neither name nor profile since their headers were
  // not read. All carry err, if only for their missing fields.
  EXPECT_EQ(shown,
            "slow@3:0 err T3 | REPEAT@5:0 dup err T3 | slow@7:0 dup err T3 | slow@9:0 dup err T3 | "
            "@11:0 err  | @13:0 err  | @15:0 err  | ");
  // Header errors (the missing fields of each extension are reported at its END as well).
  std::string headerErrors;
  for (const ErrorInfo& x : r.errors)
    if (x.code != "E33")
      headerErrors += std::to_string(x.line) + ":" + x.code + ":" + x.message + " | ";
  EXPECT_EQ(headerErrors,
            "5:E34:the name of the extension is a word of the language: REPEAT | "
            "7:E34:extension name already used at line 3: slow | "
            "9:E34:extension name already used at line 3: slow | "
            "11:E09:invalid header: EXTENSION Name expected | "
            "13:E09:invalid header: EXTENSION Name expected | "
            "15:E09:invalid header: EXTENSION Name expected | ");
  // Only the kept slow waits for approval; the repeated, reserved and unread ones are not listed.
  EXPECT_EQ(pendingOf(r), "3:EXTENSION:slow");
  EXPECT_EQ(unrecognisedLines(r), "11 13 15 17");
}

TEST(Profile, RatifiedProfileHasNoPendingExtensions) {
  const FileResult r = analyze(
      "PROFILE T VERSION 3\nSTATUS RATIFIED BY D-4\nPURPOSE \"p\"\nEXTENSION slow\nEND\nEND\n");
  EXPECT_EQ(pendingOf(r), "");
  const FileResult bad = analyze(
      "PROFILE T VERSION x\nSTATUS RATIFIED BY D-4\nPURPOSE \"p\"\nEXTENSION slow\nEND\nEND\n");
  EXPECT_EQ(pendingOf(bad), "4:EXTENSION:slow");
}

}  // namespace
