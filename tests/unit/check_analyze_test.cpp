#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/analyze.h"
#include "check/blocks.h"
#include "check/handlers.h"
#include "check/records.h"
#include "formula/frame.h"
#include "lex.h"
#include "testi.h"

namespace {

using Lines = std::vector<std::int64_t>;

std::vector<Lines> statementLines(const FileResult& r) {
  std::vector<Lines> out;
  for (const StatementInfo& s : r.statements) out.push_back(s.lines);
  return out;
}

std::string codesOf(const FileResult& r) {
  std::string out;
  for (std::size_t j = 1; j < r.lineCodes.size(); ++j) out += char('0' + r.lineCodes[j]);
  return out;
}

// "code@line:column" of every error, in stored order.
std::vector<std::string> errorsOf(const FileResult& r) {
  std::vector<std::string> out;
  for (const ErrorInfo& e : r.errors)
    out.push_back(e.code + "@" + std::to_string(e.line) + ":" + std::to_string(e.column));
  return out;
}

// The errors other than those of blocks closed without END or PURPOSE, which the blocks whose
// statements are not built yet always give.
std::vector<std::string> ownErrorsOf(const FileResult& r) {
  std::vector<std::string> out;
  for (const ErrorInfo& e : r.errors)
    if (e.code != "E07" && e.message.rfind("PURPOSE missing", 0) != 0)
      out.push_back(e.code + "@" + std::to_string(e.line) + ":" + std::to_string(e.column));
  return out;
}

class Analyze : public ::testing::Test {};

TEST_F(Analyze, StatementGrouping) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<Lines> statements;
    const char* codes;
  } cases[] = {
      {"open bracket continues",
       "CSC A VERSION 1\nGUARANTEE g: (a\n  AND b)\nEND\n",
       {{1}, {2, 3}, {4}},
       "2222"},
      {"closing bracket ends", "X (a))\ny\n", {{1}, {2}}, "22"},
      {"last word AND continues, and does not", "x AND\ny\nx and\ny\n", {{1, 2}, {3}, {4}}, "2222"},
      {"VERIFY continues a GUARANTEE",
       "GUARANTEE g: VERBAL \"x\"\n  VERIFY BY JUDGEMENT \"y\"\n",
       {{1, 2}},
       "22"},
      {"VERBAL continues an ASSUME even when closed",
       "ASSUME a: x\nVERBAL \"v\"\n",
       {{1, 2}},
       "22"},
      {"VERIFY after a STATE starts its own",
       "STATE s : Boolean INITIAL false\nVERIFY x\n",
       {{1}, {2}},
       "22"},
      {"an opener word starts a statement",
       "DEFINE d := a,\nTYPE T := Integer\n",
       {{1}, {2}},
       "22"},
      {"@ starts a statement", "x ,\n@ 1 s\n", {{1}, {2}}, "22"},
      {"a comma continues", "OFFERS a,\nb\n", {{1, 2}}, "22"},
      {"blank and comment lines", "a\n\n  \t\n-- note\n  -- note\nb\n", {{1}, {6}}, "200112"},
      {"a lone CR is a token, not a comment", "a\n \r \nb\n", {{1}, {2}, {3}}, "222"},
      {"a string over lines belongs to its statement",
       "PURPOSE \"one\ntwo\nthree\" x\ny\n",
       {{1, 2, 3}, {4}},
       "2222"},
      {"comment and blank lines inside an open statement stay apart",
       "f(a,\n\n-- c\nb)\n",
       {{1, 4}},
       "2012"},
      {"no final line feed", "a\nb", {{1}, {2}}, "22"},
      {"empty text", "", {}, ""},
  };
  for (const Case& c : cases) {
    FileResult r = analyze(c.text);
    EXPECT_EQ(statementLines(r), c.statements) << c.what;
    EXPECT_EQ(codesOf(r), c.codes) << c.what;
  }
}

TEST_F(Analyze, UnclosedStringTakesTheRestAndIsReported) {
  FileResult r = analyze("CSC A VERSION 1\nPURPOSE \"open\nEND\n\nmore\n");
  EXPECT_EQ(statementLines(r), (std::vector<Lines>{{1}, {2, 3, 4, 5}}));
  EXPECT_EQ(errorsOf(r), (std::vector<std::string>{"E07@1:0", "E10@1:0", "E06@2:0"}));
}

TEST_F(Analyze, ByteOrderMarkAndCrLfChangeNothing) {
  const std::string plain = "CSC A VERSION 1\n  PURPOSE \"p\"\nEND\nx\n";
  std::string crlf = "\xEF\xBB\xBF";
  for (char ch : plain) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  FileResult a = analyze(plain), b = analyze(crlf);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.lineClass, b.lineClass);
  EXPECT_EQ(statementLines(a), statementLines(b));
  EXPECT_EQ(errorsOf(a), errorsOf(b));
  EXPECT_EQ(a.unrecognisedLines.size(), 1u);
  EXPECT_EQ(b.unrecognisedLines[0].text, "x");
}

TEST_F(Analyze, Headers) {
  struct Case {
    const char* header;
    bool valid;
    const char* name;
    const char* version;
    std::vector<std::string> errors;  // besides the closing ones
  } cases[] = {
      {"CSC Pump VERSION 1", true, "Pump", "1", {}},
      {"CSC Pump VERSION 1.2", true, "Pump", "1.2", {}},
      {"CSC Pump VERSION -1", false, "", "", {"E09@1:0"}},
      {"CSC Pump VERSION x", false, "", "", {"E09@1:0"}},
      {"CSC GUARANTEE VERSION 1", false, "", "", {"E09@1:0"}},
      {"CSC My-Pump VERSION 1", false, "", "", {"E09@1:0"}},
      {"CSC Pump VERSION 1 STATUS HYPOTHESIS", false, "", "", {"E09@1:0"}},
      {"CSC Pump", false, "", "", {"E09@1:0"}},
      {"  ENTITY Plant VERSION 2", true, "Plant", "2", {}},
      {"PROFILE P VERSION 1", true, "P", "1", {}},
      {"VERIFICATION Pump VERSION 1", true, "Pump", "1", {}},
      {"BINDING Pump VERSION 1", true, "Pump", "1", {}},
      {"BINDING Pump VERSION 1 AS hw", true, "Pump", "1", {}},
      {"BINDING Pump VERSION 1 AS", false, "", "", {"E09@1:0"}},
      {"BINDING Pump VERSION 1 FOR hw", false, "", "", {"E09@1:0"}},
      {"REFINEMENT VIEW V", true, "V", "", {"E11@0:0", "E15@1:0"}},
      {"REFINEMENT VIEW", false, "", "", {"E11@0:0", "E15@1:0"}},
      {"REFINEMENT V", false, "", "", {"E11@0:0", "E15@1:0"}},
  };
  for (const Case& c : cases) {
    FileResult r = analyze(std::string(c.header) + "\n  PURPOSE \"p\"\nEND\n");
    ASSERT_EQ(r.blocks.size(), 1u) << c.header;
    const BlockInfo& b = r.blocks[0];
    EXPECT_EQ(b.headerValid, c.valid) << c.header;
    EXPECT_EQ(b.name, c.name) << c.header;
    EXPECT_EQ(b.version, c.version) << c.header;
    EXPECT_EQ(ownErrorsOf(r), c.errors) << c.header;
    EXPECT_EQ(r.statements[0].recognised, c.valid && !b.isView) << c.header;
  }
}

TEST_F(Analyze, HeaderFlagsAndBoundNames) {
  FileResult r = analyze(
      "BINDING Pump VERSION 3 AS hw\nEND\nVERIFICATION Pump VERSION 3\nEND\n"
      "ENTITY E VERSION 1\nPURPOSE \"p\"\nEND\n");
  ASSERT_EQ(r.blocks.size(), 3u);
  EXPECT_EQ(r.blocks[0].boundName, "Pump");
  EXPECT_EQ(r.blocks[0].boundVersion, "3");
  EXPECT_EQ(r.blocks[0].asName, "hw");
  EXPECT_EQ(r.blocks[1].boundName, "Pump");
  EXPECT_TRUE(r.blocks[2].isEntity);
  EXPECT_TRUE(r.hasBinding && r.hasVerification && r.hasEntity && r.hasBlock);
  FileResult v = analyze("REFINEMENT VIEW V\nEND\n");
  EXPECT_FALSE(v.hasBlock);
  EXPECT_TRUE(v.deferred.empty());
}

TEST_F(Analyze, EnvironmentOfANewBlock) {
  FileResult r = analyze(
      "CSC A VERSION 1\nPURPOSE \"p\"\nEND\nENTITY E VERSION 1\nPURPOSE \"p\"\nEND\n"
      "PROFILE P VERSION 1\nPURPOSE \"p\"\nEND\nBINDING A VERSION 1\nEND\n"
      "CSC VERSION 1\nPURPOSE \"p\"\nEND\n");
  ASSERT_EQ(r.deferred.size(), 5u);
  const char* levels[] = {"CSC", "ENTITY", "CSC", "BINDING", "CSC"};
  const char* names[] = {"A", "E", "P", "A", "?"};
  for (std::size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(r.deferred[i].env) << i;
    EXPECT_EQ(blockKindWord(r.deferred[i].env->level), levels[i]) << i;
    EXPECT_EQ(r.deferred[i].env->blockName, names[i]) << i;
    EXPECT_EQ(r.deferred[i].env->inEntity, i == 1) << i;
    EXPECT_EQ(r.deferred[i].env->types.count("Boolean"), 1u) << i;
    EXPECT_EQ(r.deferred[i].block, static_cast<std::int64_t>(i)) << i;
  }
}

TEST_F(Analyze, RepeatedNamesAndBindings) {
  FileResult r = analyze(
      "CSC A VERSION 1\nPURPOSE \"p\"\nEND\nENTITY A VERSION 2\nPURPOSE \"p\"\nEND\n"
      "BINDING A VERSION 1\nEND\nBINDING A VERSION 1\nEND\n"
      "BINDING A VERSION 1 AS x\nEND\nBINDING A VERSION 1 AS x\nEND\n"
      "BINDING A VERSION 2\nEND\nVERIFICATION A VERSION 1\nEND\nVERIFICATION A VERSION 1\nEND\n");
  EXPECT_EQ(ownErrorsOf(r), (std::vector<std::string>{"E01@4:7", "E40@9:0", "E40@13:0"}));
  auto messageOf = [&](const char* code, std::int64_t line) {
    for (const ErrorInfo& e : r.errors)
      if (e.code == code && e.line == line) return e.message;
    return std::string();
  };
  EXPECT_EQ(messageOf("E01", 4), "name already used at line 1: A");
  EXPECT_EQ(messageOf("E40", 9),
            "second BINDING without a name for CSC A VERSION 1: the first is at line 7. With two "
            "or more BINDINGs, each has a name: AS name");
  EXPECT_EQ(messageOf("E40", 13), "BINDING name already used at line 11: x");
  EXPECT_TRUE(r.blocks[1].headerValid);
}

TEST_F(Analyze, ClosingRecordsLastLinesAndKeepsStates) {
  FileResult r = analyze(
      "CSC A VERSION 1\nPURPOSE \"p\"\nEND\n\nCSC B VERSION 1\nPURPOSE \"p\"\n\n"
      "REFINEMENT VIEW V\nx\nCSC C VERSION 1\n");
  ASSERT_EQ(r.blocks.size(), 4u);
  EXPECT_EQ(r.blocks[0].lastLine, 3);
  EXPECT_EQ(r.blocks[1].lastLine, 7);
  EXPECT_EQ(r.blocks[2].lastLine, 9);
  EXPECT_EQ(r.blocks[3].lastLine, 10);
  EXPECT_EQ(r.blocks[0].firstStatementLine, 2);
  EXPECT_EQ(r.blocks[3].firstStatementLine, 0);
  ASSERT_EQ(r.deferred.size(), 3u);  // the view keeps none
  EXPECT_EQ(r.deferred[2].block, 3);
  EXPECT_EQ(errorsOf(r),
            (std::vector<std::string>{"E07@5:0", "E07@8:0", "E15@8:0", "E07@10:0", "E10@10:0"}));
  EXPECT_EQ(r.errors[1].message, "unclosed block: END of REFINEMENT VIEW V is missing");
}

TEST_F(Analyze, StatusStatements) {
  struct Case {
    const char* what;
    const char* body;
    Status status;
    const char* decision;
    std::int64_t statusLine, statusColumn;
    std::vector<std::string> errors;
    const char* recognised;  // per body statement
  } cases[] = {
      {"hypothesis", "  STATUS HYPOTHESIS", Status::Hypothesis, "", 2, 9, {}, "1"},
      {"ratified", "STATUS RATIFIED BY D-3", Status::Ratified, "D-3", 2, 7, {}, "1"},
      {"ratified without decision", "STATUS RATIFIED", Status::Invalid, "", 0, 0, {"E04@2:7"}, "1"},
      {"ratified by a number", "STATUS RATIFIED BY 3", Status::Invalid, "", 0, 0, {"E04@2:7"}, "1"},
      {"ratified by D-", "STATUS RATIFIED BY D-", Status::Invalid, "", 0, 0, {"E04@2:7"}, "1"},
      {"ratified with a word too many",
       "STATUS RATIFIED BY D-3 now",
       Status::Invalid,
       "",
       0,
       0,
       {"E04@2:7"},
       "1"},
      {"repeated hypothesis",
       "STATUS HYPOTHESIS\nSTATUS HYPOTHESIS",
       Status::Hypothesis,
       "",
       2,
       7,
       {"E10@3:0"},
       "11"},
      {"first ratified then hypothesis",
       "STATUS RATIFIED BY D-1\nSTATUS HYPOTHESIS",
       Status::Ratified,
       "D-1",
       2,
       7,
       {"E10@3:0"},
       "11"},
      {"hypothesis then ratified",
       "STATUS HYPOTHESIS\nSTATUS RATIFIED BY D-1",
       Status::Hypothesis,
       "",
       2,
       7,
       {"E10@3:0"},
       "11"},
      {"repeated ratified without decision",
       "STATUS HYPOTHESIS\nSTATUS RATIFIED",
       Status::Hypothesis,
       "",
       2,
       7,
       {"E10@3:0", "E04@3:7"},
       "11"},
      {"invalid then hypothesis",
       "STATUS RATIFIED\nSTATUS HYPOTHESIS",
       Status::Invalid,
       "",
       0,
       0,
       {"E04@2:7", "E10@3:0"},
       "11"},
      {"status after a purpose and an import",
       "PURPOSE \"p\"\nIMPORT PROFILE P VERSION 1\nSTATUS HYPOTHESIS",
       Status::Hypothesis,
       "",
       4,
       7,
       {},
       "111"},
      {"status after another statement", "x\nSTATUS HYPOTHESIS", Status::None, "", 0, 0, {}, "00"},
      {"status with a word too many", "STATUS HYPOTHESIS now", Status::None, "", 0, 0, {}, "0"},
      {"status alone", "STATUS", Status::None, "", 0, 0, {}, "0"},
      {"status of another word", "STATUS PENDING", Status::None, "", 0, 0, {}, "0"},
      {"status of a number", "STATUS 3", Status::None, "", 0, 0, {}, "0"},
  };
  for (const Case& c : cases) {
    FileResult r = analyze(std::string("CSC A VERSION 1\n") + c.body + "\nEND\n");
    const BlockInfo& b = r.blocks[0];
    EXPECT_EQ(b.status, c.status) << c.what;
    EXPECT_EQ(b.decision, c.decision) << c.what;
    EXPECT_EQ(b.statusLine, c.statusLine) << c.what;
    EXPECT_EQ(b.statusColumn, c.statusColumn) << c.what;
    EXPECT_EQ(ownErrorsOf(r), c.errors) << c.what;
    std::string rec;
    for (std::size_t i = 1; i + 1 < r.statements.size(); ++i)
      rec += r.statements[i].recognised ? '1' : '0';
    EXPECT_EQ(rec, c.recognised) << c.what;
    ASSERT_EQ(r.deferred.size(), 1u);
    EXPECT_EQ(r.deferred[0].ratified, c.status == Status::Ratified) << c.what;
  }
  FileResult r = analyze("CSC A VERSION 1\nSTATUS HYPOTHESIS\nSTATUS HYPOTHESIS\n");
  EXPECT_EQ(r.errors[2].message, "STATUS repeated: the first is at line 2");
}

// An ENTITY hands its STATUS statements to the CSC handler; its heading is never approved.
TEST_F(Analyze, StatusInAnEntity) {
  struct Case {
    const char* what;
    std::vector<const char*> statements;
    Status status;
    std::vector<std::string> errors;
    std::vector<bool> recognised;
  } cases[] = {
      {"ratified", {"STATUS RATIFIED BY D-3"}, Status::None, {}, {false}},
      {"ratified without decision", {"STATUS RATIFIED"}, Status::None, {}, {false}},
      {"repeated hypothesis",
       {"STATUS HYPOTHESIS", "STATUS HYPOTHESIS"},
       Status::Hypothesis,
       {"E10@3:0"},
       {true, true}},
      {"ratified after hypothesis",
       {"STATUS HYPOTHESIS", "STATUS RATIFIED BY D-1"},
       Status::Hypothesis,
       {},
       {true, false}},
  };
  for (const Case& c : cases) {
    FileResult r;
    BlockState s;
    BlockNames names;
    Statement header;
    header.line = 1;
    header.lines = {1};
    header.tokens = lex("ENTITY E VERSION 1").tokens;
    openBlock(r, s, names, header);
    std::vector<bool> rec;
    std::int64_t line = 2;
    for (const char* text : c.statements) {
      Statement st;
      st.line = line;
      st.lines = {line};
      st.tokens = lex(std::string(static_cast<std::size_t>(line - 1), '\n') + text).tokens;
      rec.push_back(handleCsc(r, s, st, line == 2));
      ++line;
    }
    EXPECT_EQ(r.blocks[0].status, c.status) << c.what;
    EXPECT_EQ(errorsOf(r), c.errors) << c.what;
    EXPECT_EQ(rec, c.recognised) << c.what;
    EXPECT_FALSE(s.ratified) << c.what;
    EXPECT_EQ(r.blocks[0].firstStatementLine, 2) << c.what;
  }
}

TEST_F(Analyze, ImportProfile) {
  FileResult r = analyze(
      "CSC A VERSION 1\nIMPORT PROFILE P VERSION 1\nIMPORT PROFILE P VERSION 2\n"
      "IMPORT PROFILE P VERSION 3\n  IMPORT PROFILE P VERSION 1\nIMPORT PROFILE Q VERSION 1.5\n"
      "IMPORT PROFILE Q VERSION -1\nIMPORT PROFILE Q\nPURPOSE \"p\"\nEND\n");
  const BlockInfo& b = r.blocks[0];
  ASSERT_EQ(b.importEntries.size(), 5u);
  const bool conflicts[] = {false, true, true, false, false};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(b.importEntries[i].conflict, conflicts[i]) << i;
  EXPECT_EQ(b.importEntries[3].column, 2);
  ASSERT_EQ(b.importCitations.size(), 3u);
  EXPECT_EQ(b.importCitations[1].kind, CiteKind::Import);
  EXPECT_EQ(b.importCitations[1].name, "P");
  EXPECT_EQ(b.importCitations[1].citedVersion, "1");
  EXPECT_EQ(b.importCitations[1].line, 5);
  EXPECT_EQ(b.importCitations[1].column, 2);
  EXPECT_EQ(b.importCitations[2].citedVersion, "1.5");
  std::string rec;
  for (const StatementInfo& s : r.statements) rec += s.recognised ? '1' : '0';
  EXPECT_EQ(rec, "1100110011");
  EXPECT_TRUE(r.errors.empty());

  FileResult late = analyze("CSC A VERSION 1\nPURPOSE \"p\"\nx\nIMPORT PROFILE P VERSION 1\nEND\n");
  EXPECT_FALSE(late.statements[3].recognised);
  FileResult profile = analyze("PROFILE P VERSION 1\nIMPORT PROFILE Q VERSION 1\nEND\n");
  EXPECT_FALSE(profile.statements[1].recognised);  // a PROFILE does not import
}

TEST_F(Analyze, PurposeStatements) {
  FileResult r = analyze(
      "CSC A VERSION 1\nPURPOSE \"first\"\nPURPOSE \"second\"\nPURPOSE\nPURPOSE \"a\" \"b\"\n"
      "PURPOSE x\nEND\n");
  EXPECT_EQ(r.blocks[0].purposeLine, 2);
  EXPECT_EQ(errorsOf(r), (std::vector<std::string>{"E10@3:0"}));
  EXPECT_EQ(r.errors[0].message, "PURPOSE repeated: the first is at line 2");
  std::string rec;
  for (const StatementInfo& s : r.statements) rec += s.recognised ? '1' : '0';
  EXPECT_EQ(rec, "1110001");
  FileResult open = analyze("CSC A VERSION 1\nPURPOSE \"never closed\n");
  EXPECT_EQ(open.blocks[0].purposeLine, 0);
}

TEST_F(Analyze, EndStatements) {
  FileResult r = analyze("END\nEND x\nCSC A VERSION 1\nPURPOSE \"p\"\nEND now\nEND\nEND\n");
  EXPECT_EQ(errorsOf(r), (std::vector<std::string>{"E08@1:0", "E08@7:0"}));
  EXPECT_EQ(r.blocks[0].lastLine, 6);
  std::string rec;
  for (const StatementInfo& s : r.statements) rec += s.recognised ? '1' : '0';
  EXPECT_EQ(rec, "0011010");
}

TEST_F(Analyze, ScenarioRecordsAndPendingNames) {
  FileResult r = analyze(
      "CSC A VERSION 1\nPURPOSE \"p\"\nSCENARIO s\n@ 1\nREPEAT FOREVER\nSCENARIO t\n"
      "custom thing\n3 things\nEND\n");
  ASSERT_EQ(r.deferred.size(), 1u);
  const BlockState& s = r.deferred[0];
  ASSERT_EQ(s.scenarios.size(), 2u);
  // Its first step "@ 1" has no time unit.
  EXPECT_EQ(s.scenarios[0].unitsMode, 0);
  EXPECT_EQ(s.scenarios[0].variant, 0);
  EXPECT_FALSE(s.scenarioOpen);
  // Only an unaccepted statement whose first word is a name waits for the extensions.
  ASSERT_EQ(s.pendingNames.size(), 1u);
  EXPECT_EQ(s.pendingNames[0].line, 7);
  FileResult view = analyze("REFINEMENT VIEW V\ncustom thing\nEND\n");
  EXPECT_TRUE(view.deferred.empty());
}

TEST_F(Analyze, RecountWithReasonsAndExtensionLines) {
  FileResult r = analyze(
      "CSC A VERSION 1\n  PURPOSE \"p\"\n-- note\n\nuses thing\n  more,\n  stuff\nother\nEND\n");
  EXPECT_EQ(r.lineClass, "rrcvnnnnr");
  EXPECT_EQ(r.recognisedCount + r.commentCount + r.blankCount + r.unrecognisedCount, r.lineCount);
  EXPECT_EQ(r.statementEnd.at(6), 7);
  EXPECT_EQ(r.statementEnd.at(1), 1);
  // The second phase accepts line 6 as a use of an extension and finds the purpose wanting.
  r.extensionLines.push_back(6);
  r.lineReasons.push_back({2, "first"});
  r.lineReasons.push_back({2, "why not"});
  r.lineReasons.push_back({8, ""});
  recount(r);
  EXPECT_EQ(r.lineClass, "rncvnrrnr");
  EXPECT_EQ(r.recognisedCount, 4);
  EXPECT_EQ(r.unrecognisedCount, 3);
  ASSERT_EQ(r.unrecognisedLines.size(), 3u);
  EXPECT_EQ(r.unrecognisedLines[0].text, "PURPOSE \"p\" (why not)");
  EXPECT_EQ(r.unrecognisedLines[1].text, "uses thing");
  EXPECT_EQ(r.unrecognisedLines[2].text, "other");
  EXPECT_EQ(r.reasons.size(), 1u);
  EXPECT_EQ(r.reasons.at(2), "why not");
  const std::string classes = r.lineClass;
  const std::int64_t unrecognised = r.unrecognisedCount;
  recount(r);
  EXPECT_EQ(r.lineClass, classes);
  EXPECT_EQ(r.unrecognisedCount, unrecognised);
  EXPECT_EQ(r.unrecognisedLines.size(), 3u);
}

}  // namespace
