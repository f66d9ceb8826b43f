/*
 * Feeds short texts to analyze and compares the FileResult with expected values: how lines join
 * into statements, which headers and body statements are accepted, which errors arise and where,
 * and which state each block leaves for a second phase. The helpers at the top flatten statements,
 * line codes and errors into plain vectors and strings, so that one comparison covers a whole
 * result. Two tests go beyond analyze: one drives openBlock and handleCsc by hand on a shared
 * result and block state, and the other edits a finished result as the second phase would and
 * calls recount. Lines count from 1 and columns from 0.
 */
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

// Gives the line numbers of each statement as its own vector, in stored order. The lines are
// listed one by one because a statement can have gaps: blank and comment lines inside it are left
// out.
std::vector<Lines> statementLines(const FileResult& r) {
  std::vector<Lines> out;
  for (const StatementInfo& s : r.statements) out.push_back(statementLinesOf(r, s));
  return out;
}

// The last line of the statement that begins on `line`; -1 when none does.
std::int64_t lastLineOfStatementAt(const FileResult& r, std::int64_t line) {
  for (const StatementInfo& s : r.statements)
    if (s.line == line) return s.last;
  return -1;
}

// Writes one digit per source line: 0 for a blank line, 1 for a comment line, 2 for a line that
// belongs to a statement. A code above 9 would not come out as a digit.
std::string codesOf(const FileResult& r) {
  std::string out;
  // Starts at 1 because lineCodes is indexed by line number, which leaves slot 0 without a line.
  // Empty text therefore gives an empty string.
  for (std::size_t j = 1; j < r.lineCodes.size(); ++j) out += char('0' + r.lineCodes[j]);
  return out;
}

// "code@line:column" of every error, in stored order.
std::vector<std::string> errorLines(const FileResult& r) {
  std::vector<std::string> out;
  // The order is kept as stored, so the tests check the sequence of errors as well as their
  // presence. The expected lists run by line, then column, then code.
  for (const ErrorInfo& e : r.errors)
    out.push_back(e.code + "@" + std::to_string(e.line) + ":" + std::to_string(e.column));
  return out;
}

// The errors other than those of blocks closed without END or PURPOSE, which the blocks whose
// statements are not built yet always give.
std::vector<std::string> ownErrorsOf(const FileResult& r) {
  std::vector<std::string> out;
  // A missing PURPOSE is filtered by its message and not by its code, because E10 also reports a
  // repeated PURPOSE or STATUS, and those must stay visible. Calling rfind with position 0 can
  // match only at the start of the message, which makes it a prefix test.
  for (const ErrorInfo& e : r.errors)
    if (e.code != "E07" && e.message.rfind("PURPOSE missing", 0) != 0)
      out.push_back(e.code + "@" + std::to_string(e.line) + ":" + std::to_string(e.column));
  return out;
}

class Analyze : public ::testing::Test {};

// Covers what holds a statement open over a line end (an open bracket, a trailing comma, a
// trailing upper-case AND, an unfinished string) and what starts a new one regardless. An opener
// word or @ wins over a trailing comma, so "DEFINE d := a," followed by a TYPE line is two
// statements. Whether VERIFY continues depends on the statement before it: it joins a GUARANTEE
// but not a STATE.
TEST_F(Analyze, StatementGrouping) {
  // The designated initialisers below must follow the order in which these fields are declared, so
  // moving a field means reordering every case.
  struct Case {
    const char* what;
    const char* text;
    std::vector<Lines> statements;
    // One digit per line as codesOf writes them: "200112" is a statement, two blank lines, two
    // comments and a statement.
    const char* codes;
  } cases[] = {
      {.what = "open bracket continues",
       .text = "CSC A VERSION 1\nGUARANTEE g: (a\n  AND b)\nEND\n",
       .statements = {{1}, {2, 3}, {4}},
       .codes = "2222"},
      {.what = "closing bracket ends",
       .text = "X (a))\ny\n",
       .statements = {{1}, {2}},
       .codes = "22"},
      {.what = "last word AND continues, and does not",
       .text = "x AND\ny\nx and\ny\n",
       .statements = {{1, 2}, {3}, {4}},
       .codes = "2222"},
      {.what = "VERIFY continues a GUARANTEE",
       .text = "GUARANTEE g: VERBAL \"x\"\n  VERIFY BY JUDGEMENT \"y\"\n",
       .statements = {{1, 2}},
       .codes = "22"},
      {.what = "VERBAL continues an ASSUME even when closed",
       .text = "ASSUME a: x\nVERBAL \"v\"\n",
       .statements = {{1, 2}},
       .codes = "22"},
      {.what = "VERIFY after a STATE starts its own",
       .text = "STATE s : Boolean INITIAL false\nVERIFY x\n",
       .statements = {{1}, {2}},
       .codes = "22"},
      {.what = "an opener word starts a statement",
       .text = "DEFINE d := a,\nTYPE T := Integer\n",
       .statements = {{1}, {2}},
       .codes = "22"},
      {.what = "@ starts a statement",
       .text = "x ,\n@ 1 s\n",
       .statements = {{1}, {2}},
       .codes = "22"},
      {.what = "a comma continues",
       .text = "OFFERS a,\nb\n",
       .statements = {{1, 2}},
       .codes = "22"},
      {.what = "blank and comment lines",
       .text = "a\n\n  \t\n-- note\n  -- note\nb\n",
       .statements = {{1}, {6}},
       .codes = "200112"},
      {.what = "a lone CR is a token, not a comment",
       .text = "a\n \r \nb\n",
       .statements = {{1}, {2}, {3}},
       .codes = "222"},
      {.what = "a string over lines belongs to its statement",
       .text = "PURPOSE \"one\ntwo\nthree\" x\ny\n",
       .statements = {{1, 2, 3}, {4}},
       .codes = "2222"},
      {.what = "comment and blank lines inside an open statement stay apart",
       .text = "f(a,\n\n-- c\nb)\n",
       .statements = {{1, 4}},
       .codes = "2012"},
      {.what = "no final line feed", .text = "a\nb", .statements = {{1}, {2}}, .codes = "22"},
      {.what = "empty text", .text = "", .statements = {}, .codes = ""},
  };
  for (const Case& c : cases) {
    // Grouping does not depend on the text being valid: many cases have no block at all, and the
    // errors they may cause are not looked at here.
    FileResult r = analyze(c.text);
    EXPECT_EQ(statementLines(r), c.statements) << c.what;
    EXPECT_EQ(codesOf(r), c.codes) << c.what;
  }
}

TEST_F(Analyze, UnclosedStringTakesTheRestAndIsReported) {
  FileResult r = analyze("CSC A VERSION 1\nPURPOSE \"open\nEND\n\nmore\n");
  EXPECT_EQ(statementLines(r), (std::vector<Lines>{{1}, {2, 3, 4, 5}}));
  EXPECT_EQ(errorLines(r), (std::vector<std::string>{"E07@1:0", "E10@1:0", "E06@2:0"}));
}

TEST_F(Analyze, ByteOrderMarkAndCrLfChangeNothing) {
  const std::string plain = "CSC A VERSION 1\n  PURPOSE \"p\"\nEND\nx\n";
  std::string crlf = "\xEF\xBB\xBF";
  // Both branches build a std::string because the two arms of the conditional need a common type;
  // std::string(1, ch) is the single character unchanged.
  for (char ch : plain) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  FileResult a = analyze(plain), b = analyze(crlf);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.lineClass, b.lineClass);
  EXPECT_EQ(statementLines(a), statementLines(b));
  EXPECT_EQ(errorLines(a), errorLines(b));
  EXPECT_EQ(a.unrecognisedLines.size(), 1u);
  // The stored text must come out without the carriage return that ends the line in the source.
  EXPECT_EQ(b.unrecognisedLines[0].text, "x");
}

// Puts each header on top of the same small body. A bad header still opens a block, but its name
// and version stay empty and E09 is reported at the start of the line, whichever word is wrong.
TEST_F(Analyze, Headers) {
  struct Case {
    const char* header;
    bool valid;
    const char* name;
    const char* version;
    // Compared with ownErrorsOf. The views expect E11 at 0:0, a place before the first line, and
    // E15 at the header.
    std::vector<std::string> errors;  // besides the closing ones
  } cases[] = {
      {.header = "CSC Pump VERSION 1", .valid = true, .name = "Pump", .version = "1", .errors = {}},
      {.header = "CSC Pump VERSION 1.2",
       .valid = true,
       .name = "Pump",
       .version = "1.2",
       .errors = {}},
      {.header = "CSC Pump VERSION -1",
       .valid = false,
       .name = "",
       .version = "",
       .errors = {"E09@1:0"}},
      {.header = "CSC Pump VERSION x",
       .valid = false,
       .name = "",
       .version = "",
       .errors = {"E09@1:0"}},
      {.header = "CSC GUARANTEE VERSION 1",
       .valid = false,
       .name = "",
       .version = "",
       .errors = {"E09@1:0"}},
      {.header = "CSC My-Pump VERSION 1",
       .valid = false,
       .name = "",
       .version = "",
       .errors = {"E09@1:0"}},
      {.header = "CSC Pump VERSION 1 STATUS HYPOTHESIS",
       .valid = false,
       .name = "",
       .version = "",
       .errors = {"E09@1:0"}},
      {.header = "CSC Pump", .valid = false, .name = "", .version = "", .errors = {"E09@1:0"}},
      {.header = "  ENTITY Plant VERSION 2",
       .valid = true,
       .name = "Plant",
       .version = "2",
       .errors = {}},
      {.header = "PROFILE P VERSION 1", .valid = true, .name = "P", .version = "1", .errors = {}},
      {.header = "VERIFICATION Pump VERSION 1",
       .valid = true,
       .name = "Pump",
       .version = "1",
       .errors = {}},
      {.header = "BINDING Pump VERSION 1",
       .valid = true,
       .name = "Pump",
       .version = "1",
       .errors = {}},
      {.header = "BINDING Pump VERSION 1 AS hw",
       .valid = true,
       .name = "Pump",
       .version = "1",
       .errors = {}},
      {.header = "BINDING Pump VERSION 1 AS",
       .valid = false,
       .name = "",
       .version = "",
       .errors = {"E09@1:0"}},
      {.header = "BINDING Pump VERSION 1 FOR hw",
       .valid = false,
       .name = "",
       .version = "",
       .errors = {"E09@1:0"}},
      {.header = "REFINEMENT VIEW V",
       .valid = true,
       .name = "V",
       .version = "",
       .errors = {"E11@0:0", "E15@1:0"}},
      {.header = "REFINEMENT VIEW",
       .valid = false,
       .name = "",
       .version = "",
       .errors = {"E11@0:0", "E15@1:0"}},
      {.header = "REFINEMENT V",
       .valid = false,
       .name = "",
       .version = "",
       .errors = {"E11@0:0", "E15@1:0"}},
  };
  for (const Case& c : cases) {
    FileResult r = analyze(std::string(c.header) + "\n  PURPOSE \"p\"\nEND\n");
    // Stops the whole test when no block was opened, since blocks[0] is read next.
    ASSERT_EQ(r.blocks.size(), 1u) << c.header;
    const BlockInfo& b = r.blocks[0];
    EXPECT_EQ(b.headerValid, c.valid) << c.header;
    EXPECT_EQ(b.name, c.name) << c.header;
    EXPECT_EQ(b.version, c.version) << c.header;
    EXPECT_EQ(ownErrorsOf(r), c.errors) << c.header;
    // A view header can be valid and still be unrecognised: "REFINEMENT VIEW V" yields the name V,
    // yet its line is not counted as accepted.
    EXPECT_EQ(r.statements[0].recognised, c.valid && !b.isView) << c.header;
  }
}

// Checks what a header leaves behind for BINDING and VERIFICATION: the name and version of the
// block they refer to, and the AS name. The file-wide flags are set by the kinds of block met.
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
  // A view is listed among the blocks but does not set hasBlock, and it leaves no deferred state.
  FileResult v = analyze("REFINEMENT VIEW V\nEND\n");
  EXPECT_FALSE(v.hasBlock);
  EXPECT_TRUE(v.deferred.empty());
}

// Opens one block of each kind that keeps state, plus a CSC without a usable name, and inspects
// the environment each one gets.
TEST_F(Analyze, EnvironmentOfANewBlock) {
  FileResult r = analyze(
      "CSC A VERSION 1\nPURPOSE \"p\"\nEND\nENTITY E VERSION 1\nPURPOSE \"p\"\nEND\n"
      "PROFILE P VERSION 1\nPURPOSE \"p\"\nEND\nBINDING A VERSION 1\nEND\n"
      "CSC VERSION 1\nPURPOSE \"p\"\nEND\n");
  // No view is present, so deferred and blocks have the same length here and one index serves
  // both.
  ASSERT_EQ(r.deferred.size(), 5u);
  // A PROFILE works at the level of a CSC. A block whose header gives no name appears as "?" in
  // its environment, although BlockInfo keeps an empty name.
  const char* levels[] = {"CSC", "ENTITY", "CSC", "BINDING", "CSC"};
  const char* names[] = {"A", "E", "P", "A", "?"};
  for (std::size_t i = 0; i < 5; ++i) {
    // A BINDING gets its environment in the second phase.
    const std::shared_ptr<Env> env =
        lateEnv(r.blocks[i]) ? blockEnv(r.blocks[i]) : r.deferred[i].env;
    ASSERT_TRUE(env) << i;
    EXPECT_EQ(blockKindWord(env->level), levels[i]) << i;
    EXPECT_EQ(env->blockName, names[i]) << i;
    EXPECT_EQ(env->inEntity, i == 1) << i;
    EXPECT_EQ(env->types.count("Boolean"), 1u) << i;
    // Each deferred state refers to its block by index into blocks. The two indexes part ways as
    // soon as a view stands in between.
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
  // Looks a message up by code and line, so the checks do not depend on an error's place in the
  // list. When nothing matches, the empty string makes the comparison fail with a readable
  // message.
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
  // A name already in use is an error of its own and does not make the header invalid.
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
  // Zero means that the block has no body statement.
  EXPECT_EQ(r.blocks[3].firstStatementLine, 0);
  ASSERT_EQ(r.deferred.size(), 3u);  // the view keeps none
  // The third state belongs to the fourth block, because the view at index 2 was skipped.
  EXPECT_EQ(r.deferred[2].block, 3);
  EXPECT_EQ(errorLines(r),
            (std::vector<std::string>{"E07@5:0", "E07@8:0", "E15@8:0", "E07@10:0", "E10@10:0"}));
  EXPECT_EQ(r.errors[1].message, "unclosed block: END of REFINEMENT VIEW V is missing");
}

// The first well-formed STATUS decides and later ones only add E10. A RATIFIED without a proper
// decision such as D-3 gives E04 and counts as that first one, so a HYPOTHESIS after it is a
// repeat and the status stays Invalid. Forms that are no STATUS at all, such as "STATUS PENDING",
// are left unrecognised without an error.
TEST_F(Analyze, StatusStatements) {
  struct Case {
    const char* what;
    const char* body;
    Status status;
    const char* decision;
    // The position of the word after STATUS, hence column 7, or 9 with two leading spaces. Both
    // stay 0 when the status is None or Invalid.
    std::int64_t statusLine, statusColumn;
    std::vector<std::string> errors;
    // One digit per statement between header and END. Recognised does not mean correct: a faulty
    // RATIFIED or a repeated STATUS has "1" as well as its error.
    const char* recognised;  // per body statement
  } cases[] = {
      {.what = "hypothesis",
       .body = "  STATUS HYPOTHESIS",
       .status = Status::Hypothesis,
       .decision = "",
       .statusLine = 2,
       .statusColumn = 9,
       .errors = {},
       .recognised = "1"},
      {.what = "ratified",
       .body = "STATUS RATIFIED BY D-3",
       .status = Status::Ratified,
       .decision = "D-3",
       .statusLine = 2,
       .statusColumn = 7,
       .errors = {},
       .recognised = "1"},
      {.what = "ratified without decision",
       .body = "STATUS RATIFIED",
       .status = Status::Invalid,
       .decision = "",
       .statusLine = 0,
       .statusColumn = 0,
       .errors = {"E04@2:7"},
       .recognised = "1"},
      {.what = "ratified by a number",
       .body = "STATUS RATIFIED BY 3",
       .status = Status::Invalid,
       .decision = "",
       .statusLine = 0,
       .statusColumn = 0,
       .errors = {"E04@2:7"},
       .recognised = "1"},
      {.what = "ratified by D-",
       .body = "STATUS RATIFIED BY D-",
       .status = Status::Invalid,
       .decision = "",
       .statusLine = 0,
       .statusColumn = 0,
       .errors = {"E04@2:7"},
       .recognised = "1"},
      {.what = "ratified with a word too many",
       .body = "STATUS RATIFIED BY D-3 now",
       .status = Status::Invalid,
       .decision = "",
       .statusLine = 0,
       .statusColumn = 0,
       .errors = {"E04@2:7"},
       .recognised = "1"},
      {.what = "repeated hypothesis",
       .body = "STATUS HYPOTHESIS\nSTATUS HYPOTHESIS",
       .status = Status::Hypothesis,
       .decision = "",
       .statusLine = 2,
       .statusColumn = 7,
       .errors = {"E10@3:0"},
       .recognised = "11"},
      {.what = "first ratified then hypothesis",
       .body = "STATUS RATIFIED BY D-1\nSTATUS HYPOTHESIS",
       .status = Status::Ratified,
       .decision = "D-1",
       .statusLine = 2,
       .statusColumn = 7,
       .errors = {"E10@3:0"},
       .recognised = "11"},
      {.what = "hypothesis then ratified",
       .body = "STATUS HYPOTHESIS\nSTATUS RATIFIED BY D-1",
       .status = Status::Hypothesis,
       .decision = "",
       .statusLine = 2,
       .statusColumn = 7,
       .errors = {"E10@3:0"},
       .recognised = "11"},
      {.what = "repeated ratified without decision",
       .body = "STATUS HYPOTHESIS\nSTATUS RATIFIED",
       .status = Status::Hypothesis,
       .decision = "",
       .statusLine = 2,
       .statusColumn = 7,
       .errors = {"E10@3:0", "E04@3:7"},
       .recognised = "11"},
      {.what = "invalid then hypothesis",
       .body = "STATUS RATIFIED\nSTATUS HYPOTHESIS",
       .status = Status::Invalid,
       .decision = "",
       .statusLine = 0,
       .statusColumn = 0,
       .errors = {"E04@2:7", "E10@3:0"},
       .recognised = "11"},
      {.what = "status after a purpose and an import",
       .body = "PURPOSE \"p\"\nIMPORT PROFILE P VERSION 1\nSTATUS HYPOTHESIS",
       .status = Status::Hypothesis,
       .decision = "",
       .statusLine = 4,
       .statusColumn = 7,
       .errors = {},
       .recognised = "111"},
      {.what = "status after another statement",
       .body = "x\nSTATUS HYPOTHESIS",
       .status = Status::None,
       .decision = "",
       .statusLine = 0,
       .statusColumn = 0,
       .errors = {},
       .recognised = "00"},
      {.what = "status with a word too many",
       .body = "STATUS HYPOTHESIS now",
       .status = Status::None,
       .decision = "",
       .statusLine = 0,
       .statusColumn = 0,
       .errors = {},
       .recognised = "0"},
      {.what = "status alone",
       .body = "STATUS",
       .status = Status::None,
       .decision = "",
       .statusLine = 0,
       .statusColumn = 0,
       .errors = {},
       .recognised = "0"},
      {.what = "status of another word",
       .body = "STATUS PENDING",
       .status = Status::None,
       .decision = "",
       .statusLine = 0,
       .statusColumn = 0,
       .errors = {},
       .recognised = "0"},
      {.what = "status of a number",
       .body = "STATUS 3",
       .status = Status::None,
       .decision = "",
       .statusLine = 0,
       .statusColumn = 0,
       .errors = {},
       .recognised = "0"},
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
    // Skips the header at index 0 and END at the last index. Writing i + 1 on the left avoids
    // subtracting from an unsigned size, which would wrap round for an empty list.
    for (std::size_t i = 1; i + 1 < r.statements.size(); ++i)
      rec += r.statements[i].recognised ? '1' : '0';
    EXPECT_EQ(rec, c.recognised) << c.what;
    ASSERT_EQ(r.deferred.size(), 1u);
    // Only a valid RATIFIED that came first marks the state as ratified. A RATIFIED after a
    // HYPOTHESIS does not.
    EXPECT_EQ(r.deferred[0].ratified, c.status == Status::Ratified) << c.what;
  }
  FileResult r = analyze("CSC A VERSION 1\nSTATUS HYPOTHESIS\nSTATUS HYPOTHESIS\n");
  EXPECT_EQ(r.errors[2].message, "STATUS repeated: the first is at line 2");
}

// An ENTITY hands its STATUS statements to the CSC handler; its heading is never approved.
TEST_F(Analyze, StatusInAnEntity) {
  // HYPOTHESIS behaves as in a CSC, repeat included, while any RATIFIED form is turned down
  // without an error. After a HYPOTHESIS, a RATIFIED in a CSC would give E10 as a repeat; here it
  // gives nothing.
  struct Case {
    const char* what;
    std::vector<const char*> statements;
    Status status;
    std::vector<std::string> errors;
    std::vector<bool> recognised;
  } cases[] = {
      {.what = "ratified",
       .statements = {"STATUS RATIFIED BY D-3"},
       .status = Status::None,
       .errors = {},
       .recognised = {false}},
      {.what = "ratified without decision",
       .statements = {"STATUS RATIFIED"},
       .status = Status::None,
       .errors = {},
       .recognised = {false}},
      {.what = "repeated hypothesis",
       .statements = {"STATUS HYPOTHESIS", "STATUS HYPOTHESIS"},
       .status = Status::Hypothesis,
       .errors = {"E10@3:0"},
       .recognised = {true, true}},
      {.what = "ratified after hypothesis",
       .statements = {"STATUS HYPOTHESIS", "STATUS RATIFIED BY D-1"},
       .status = Status::Hypothesis,
       .errors = {},
       .recognised = {true, false}},
  };
  for (const Case& c : cases) {
    // Everything is fresh for each case, since openBlock and handleCsc add to the same result and
    // state. No closing step runs, so errorLines can be used without filtering out E07 or a
    // missing PURPOSE.
    FileResult r;
    BlockState s;
    BlockNames names;
    Statement header;
    header.line = 1;
    header.lines = {1};
    header.tokens = lex("ENTITY E VERSION 1").tokens;
    // Must come before the statements: it creates the block whose status they set.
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
    EXPECT_EQ(errorLines(r), c.errors) << c.what;
    EXPECT_EQ(rec, c.recognised) << c.what;
    EXPECT_FALSE(s.ratified) << c.what;
    EXPECT_EQ(r.blocks[0].firstStatementLine, 2) << c.what;
  }
}

// Checks which IMPORT statements are stored, which of them conflict, and where in a block they are
// allowed.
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
  // An import after an ordinary statement such as x is too late and stays unrecognised.
  EXPECT_FALSE(late.statements[3].recognised);
  FileResult profile = analyze("PROFILE P VERSION 1\nIMPORT PROFILE Q VERSION 1\nEND\n");
  EXPECT_FALSE(profile.statements[1].recognised);  // a PROFILE does not import
}

TEST_F(Analyze, PurposeStatements) {
  FileResult r = analyze(
      "CSC A VERSION 1\nPURPOSE \"first\"\nPURPOSE \"second\"\nPURPOSE\nPURPOSE \"a\" \"b\"\n"
      "PURPOSE x\nEND\n");
  EXPECT_EQ(r.blocks[0].purposeLine, 2);
  EXPECT_EQ(errorLines(r), (std::vector<std::string>{"E10@3:0"}));
  EXPECT_EQ(r.errors[0].message, "PURPOSE repeated: the first is at line 2");
  std::string rec;
  for (const StatementInfo& s : r.statements) rec += s.recognised ? '1' : '0';
  EXPECT_EQ(rec, "1110001");
  FileResult open = analyze("CSC A VERSION 1\nPURPOSE \"never closed\n");
  // An unfinished string does not make a PURPOSE, so no line is recorded.
  EXPECT_EQ(open.blocks[0].purposeLine, 0);
}

TEST_F(Analyze, EndStatements) {
  FileResult r = analyze("END\nEND x\nCSC A VERSION 1\nPURPOSE \"p\"\nEND now\nEND\nEND\n");
  EXPECT_EQ(errorLines(r), (std::vector<std::string>{"E08@1:0", "E08@7:0"}));
  EXPECT_EQ(r.blocks[0].lastLine, 6);
  std::string rec;
  for (const StatementInfo& s : r.statements) rec += s.recognised ? '1' : '0';
  EXPECT_EQ(rec, "0011010");
}

// Follows two scenarios through a block that also holds statements nobody accepts, and looks at
// the state kept for the second phase.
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
  // No scenario may remain open when the block is done, although nothing in the text closes t
  // explicitly.
  EXPECT_FALSE(s.scenarioOpen);
  // Only an unaccepted statement whose first word is a name waits for the extensions.
  ASSERT_EQ(s.pendingNames.size(), 1u);
  // "custom thing" is kept; "3 things" is not, because it begins with a number.
  EXPECT_EQ(s.pendingNames[0].line, 7);
  FileResult view = analyze("REFINEMENT VIEW V\ncustom thing\nEND\n");
  EXPECT_TRUE(view.deferred.empty());
}

// Plays the second phase by hand: it adds extension lines and reasons to a finished result, and
// recount must rebuild classes, counts and the list of unrecognised lines from them.
TEST_F(Analyze, RecountWithReasonsAndExtensionLines) {
  FileResult r = analyze(
      "CSC A VERSION 1\n  PURPOSE \"p\"\n-- note\n\nuses thing\n  more,\n  stuff\nother\nEND\n");
  // One letter per line: r recognised, c comment, v blank, n unrecognised.
  EXPECT_EQ(r.lineClass, "rrcvnnnnr");
  // Each line falls into exactly one of the four classes, so the counts add up to the number of
  // lines.
  EXPECT_EQ(r.recognisedCount + r.commentCount + r.blankCount + r.unrecognisedCount, r.lineCount);
  EXPECT_EQ(lastLineOfStatementAt(r, 6), 7);
  EXPECT_EQ(lastLineOfStatementAt(r, 1), 1);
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
  // The text is stored without its indentation, with the reason in brackets behind it.
  EXPECT_EQ(r.unrecognisedLines[0].text, "PURPOSE \"p\" (why not)");
  EXPECT_EQ(r.unrecognisedLines[1].text, "uses thing");
  EXPECT_EQ(r.unrecognisedLines[2].text, "other");
  EXPECT_EQ(r.reasons.size(), 1u);
  EXPECT_EQ(r.reasons.at(2), "why not");
  const std::string classes = r.lineClass;
  const std::int64_t unrecognised = r.unrecognisedCount;
  // A second call must change nothing: recount has to start from zero each time and not add to its
  // earlier counts and lists.
  recount(r);
  EXPECT_EQ(r.lineClass, classes);
  EXPECT_EQ(r.unrecognisedCount, unrecognised);
  EXPECT_EQ(r.unrecognisedLines.size(), 3u);
}

}  // namespace
