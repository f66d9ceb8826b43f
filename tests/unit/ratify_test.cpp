/*
 * Checks how an approval is written into a document and when it is refused. rawLines gives the
 * byte offsets of each line, a row or header position turns them into a TextEdit, and applyEdits
 * puts the edits into the text; the compose functions give the whole resulting text. Offsets refer
 * to the raw bytes, so a byte-order mark, mixed line ends and a missing final line end have to
 * survive. The last tests cover the choice of a block by name or by kind, and a ratify call on a
 * real file that has to be refused and left as it was.
 */
#include "ratify.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "check/analyze.h"
#include "test_util.h"

namespace {

// The end is the offset just after the line's last byte and before its line end, which is kept
// apart. The defaulted comparison lets whole lists of spans be compared at once.
struct Span {
  std::int64_t start, end;
  std::string eol;
  bool operator==(const Span&) const = default;
};

// Joins the three parallel lists of rawLines into one; it relies on ends and eols being as long as
// starts.
std::vector<Span> spansOf(std::string_view text) {
  const LineSpans s = rawLines(text);
  std::vector<Span> out;
  for (std::size_t i = 0; i < s.starts.size(); ++i)
    out.push_back({s.starts[i], s.ends[i], s.eols[i]});
  return out;
}

// Only LF ends a line, and one CR directly before it belongs to the line end; any other CR is part
// of the line. Offsets count the three bytes of a mark, so the first line after it starts at 3. A
// text that is empty or holds the mark alone has no lines.
TEST(RawLines, SpansOfEachLineAndItsOwnLineEnd) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Span> spans;
  } cases[] = {
      {.name = "empty", .text = "", .spans = {}},
      {.name = "mark only", .text = "\xEF\xBB\xBF", .spans = {}},
      {.name = "CR LF then a last line without end",
       .text = "a\r\nb",
       .spans = {{0, 1, "\r\n"}, {3, 4, ""}}},
      {.name = "lone CR is part of its line", .text = "a\rb\n", .spans = {{0, 3, "\n"}}},
      {.name = "CR LF alone", .text = "\r\n", .spans = {{0, 0, "\r\n"}}},
      {.name = "mark then lines",
       .text = "\xEF\xBB\xBFx\ny\n",
       .spans = {{3, 4, "\n"}, {5, 6, "\n"}}},
      {.name = "mark then CR LF at once", .text = "\xEF\xBB\xBF\r\n", .spans = {{3, 3, "\r\n"}}},
      {.name = "final line end adds no line",
       .text = "a\n\n",
       .spans = {{0, 1, "\n"}, {2, 2, "\n"}}},
      {.name = "mixed ends",
       .text = "a\nb\r\nc",
       .spans = {{0, 1, "\n"}, {2, 3, "\r\n"}, {5, 6, ""}}},
      {.name = "CR CR LF keeps one CR in the line", .text = "a\r\r\n", .spans = {{0, 2, "\r\n"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(spansOf(c.text), c.spans) << c.name;
}

// A CR stops the run just as a letter does, and a line of blanks alone is returned whole.
TEST(LeadingWs, BlanksAndTabsOnly) {
  EXPECT_EQ(leadingWs(" \t  GUARANTEE"), " \t  ");
  EXPECT_EQ(leadingWs("END"), "");
  EXPECT_EQ(leadingWs("   "), "   ");
  EXPECT_EQ(leadingWs("\r x"), "");
}

// Lines count from 1 and columns from 0, in bytes. A hypothesis line of 0, the default, means the
// row has no STATUS clause, so the approval is inserted at the insert column instead of replacing
// a word.
ContractLine lineAt(std::int64_t first, std::int64_t insert, std::int64_t hypLine = 0,
                    std::int64_t hypColumn = 0) {
  ContractLine c;
  c.firstLine = first;
  c.insertColumn = insert;
  c.hypothesisLine = hypLine;
  c.hypothesisColumn = hypColumn;
  return c;
}

TEST(RowEdit, ReplacesHypothesisOrInsertsAClause) {
  const std::string text =
      "CSC A VERSION 1\n"
      "  GUARANTEE G1 STATUS HYPOTHESIS: VERBAL \"x\" VERIFY BY JUDGEMENT \"y\"\n"
      "  GUARANTEE G2: VERBAL \"x\" VERIFY BY JUDGEMENT \"y\"\n";
  // Column 22 is where the word HYPOTHESIS starts, and only that word is exchanged; STATUS before
  // it and the colon after it stay.
  EXPECT_EQ(composeRowRatify(text, lineAt(2, 14, 2, 22), "D-7"),
            "CSC A VERSION 1\n"
            "  GUARANTEE G1 STATUS RATIFIED BY D-7: VERBAL \"x\" VERIFY BY JUDGEMENT \"y\"\n"
            "  GUARANTEE G2: VERBAL \"x\" VERIFY BY JUDGEMENT \"y\"\n");
  // Column 14 lies just after G2 and before its colon, where the whole clause is inserted. G1
  // keeps its hypothesis, as one call approves one row.
  EXPECT_EQ(composeRowRatify(text, lineAt(3, 14), "D-7"),
            "CSC A VERSION 1\n"
            "  GUARANTEE G1 STATUS HYPOTHESIS: VERBAL \"x\" VERIFY BY JUDGEMENT \"y\"\n"
            "  GUARANTEE G2 STATUS RATIFIED BY D-7: VERBAL \"x\" VERIFY BY JUDGEMENT \"y\"\n");
  // Nothing is cut for an insertion, and the text begins with a blank because it goes directly
  // against the id.
  const TextEdit insert = rowEdit(rawLines(text).starts, lineAt(3, 14), "D-12");
  EXPECT_EQ(insert.cut, 0);
  EXPECT_EQ(insert.text, " STATUS RATIFIED BY D-12");
}

TEST(RowEdit, ColumnsCountFromTheLineStartAfterAByteOrderMark) {
  // The word starts at column 12 of its line, which is byte 15 of the text once the three bytes of
  // the mark are counted.
  const std::string text = "\xEF\xBB\xBFX G1 STATUS HYPOTHESIS: Y\r\n";
  EXPECT_EQ(composeRowRatify(text, lineAt(1, 4, 1, 12), "D-1"),
            "\xEF\xBB\xBFX G1 STATUS RATIFIED BY D-1: Y\r\n");
}

TEST(RowEdit, APlaceOutsideTheTextChangesNothing) {
  const std::string text = "a\nb\n";
  EXPECT_EQ(composeRowRatify(text, lineAt(3, 0), "D-1"), text);
  EXPECT_EQ(composeRowRatify(text, lineAt(0, 0), "D-1"), text);
  EXPECT_EQ(composeRowRatify(text, lineAt(1, 5), "D-1"), text);
}

// A body line of 0 means the block has no statement after its header, and a status line of 0 that
// it has no STATUS line to change.
BlockInfo header(Status status, std::int64_t first, std::int64_t body, std::int64_t statusLine = 0,
                 std::int64_t statusColumn = 0) {
  BlockInfo b;
  b.status = status;
  b.firstLine = first;
  b.firstStatementLine = body;
  b.statusLine = statusLine;
  b.statusColumn = statusColumn;
  return b;
}

// A header with a hypothesis has the word replaced in place; one without a status gets a new line
// right below it. That line takes its line end from the header, not from its neighbours, and its
// indent, tabs included, from the first statement. The mark in the last case is a literal of its
// own because the C of CSC would otherwise be read as one more hex digit.
TEST(BlockEdit, HeaderApprovals) {
  struct Case {
    const char* name;
    std::string text;
    BlockInfo block;
    std::string expected;
  } cases[] = {
      {.name = "hypothesis replaced",
       .text = "CSC A VERSION 1\n  STATUS HYPOTHESIS\n  PURPOSE \"p\"\nEND\n",
       .block = header(Status::Hypothesis, 1, 2, 2, 9),
       .expected = "CSC A VERSION 1\n  STATUS RATIFIED BY D-3\n  PURPOSE \"p\"\nEND\n"},
      {.name = "line inserted with the body's indent",
       .text = "CSC A VERSION 1\n\t PURPOSE \"p\"\nEND\n",
       .block = header(Status::None, 1, 2),
       .expected = "CSC A VERSION 1\n\t STATUS RATIFIED BY D-3\n\t PURPOSE \"p\"\nEND\n"},
      {.name = "CR LF header gives a CR LF line",
       .text = "-- c\nCSC A VERSION 1\r\n  PURPOSE \"p\"\nEND\r\n",
       .block = header(Status::None, 2, 3),
       .expected = "-- c\nCSC A VERSION 1\r\n  STATUS RATIFIED BY D-3\r\n  PURPOSE \"p\"\nEND\r\n"},
      {.name = "LF header in a mixed file gives an LF line",
       .text = "CSC A VERSION 1\n  PURPOSE \"p\"\r\nEND\r\n",
       .block = header(Status::None, 1, 2),
       .expected = "CSC A VERSION 1\n  STATUS RATIFIED BY D-3\n  PURPOSE \"p\"\r\nEND\r\n"},
      {.name = "no body line: two blanks",
       .text = "BINDING A VERSION 1\nEND\n",
       .block = header(Status::None, 1, 0),
       .expected = "BINDING A VERSION 1\n  STATUS RATIFIED BY D-3\nEND\n"},
      {.name = "only END after the header: two blanks",
       .text = "BINDING A VERSION 1\nEND\n",
       .block =
           [] {
             // Here the first statement line is the block's last line, END itself. Its indent is
             // empty and must not be copied, so the new line falls back to two blanks.
             BlockInfo b = header(Status::None, 1, 2);
             b.lastLine = 2;
             return b;
           }(),
       .expected = "BINDING A VERSION 1\n  STATUS RATIFIED BY D-3\nEND\n"},
      {.name = "header last without a line end",
       .text = "BINDING A VERSION 1",
       .block = header(Status::None, 1, 0),
       .expected = "BINDING A VERSION 1\n  STATUS RATIFIED BY D-3\n"},
      {.name = "byte-order mark kept",
       .text = "\xEF\xBB\xBF"
               "CSC A VERSION 1\r\n  PURPOSE \"p\"\r\nEND\r\n",
       .block = header(Status::None, 1, 2),
       .expected = "\xEF\xBB\xBF"
                   "CSC A VERSION 1\r\n  STATUS RATIFIED BY D-3\r\n  PURPOSE \"p\"\r\nEND\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(composeBlockRatify(c.text, c.block, "D-3"), c.expected) << c.name;
}

TEST(ApplyEdits, TogetherEqualsOneByOneFromTheLastOffset) {
  const std::string text = "0123456789HYPOTHESIS abc\nxyz\n";
  const std::vector<TextEdit> edits = {
      {25, 0, "<a>"}, {10, 10, "RATIFIED BY D-1"}, {3, 0, "<b>"}, {3, 0, "<c>"}};
  // All offsets refer to the original text. Applied singly, the edits have to run from the highest
  // offset down, since the insertion at 3 would shift what stands at 10 and 25.
  std::string oneByOne = text;
  for (const TextEdit& e : {edits[0], edits[1], edits[2], edits[3]})
    oneByOne = applyEdits(oneByOne, {e});
  EXPECT_EQ(applyEdits(text, edits), oneByOne);
  // Equal offsets keep their order of creation: the later one is applied later, in front.
  EXPECT_EQ(applyEdits(text, edits), "012<c><b>3456789RATIFIED BY D-1 abc\n<a>xyz\n");
}

TEST(ApplyEdits, AnEditOutsideTheTextIsLeftOut) {
  // The first edit starts before the text and the second would cut up to byte 7 of 3, so both are
  // dropped while the third still applies: an offset equal to the length is allowed and appends.
  EXPECT_EQ(applyEdits("abc", {{-1, 0, "x"}, {2, 5, "y"}, {3, 0, "z"}}), "abcz");
}

// A decision is a capital D, a hyphen and at least one digit with nothing after them; leading
// zeros are accepted. An id is wider: letters in either case and single hyphens pass, but a
// keyword, a blank, quotes, a double hyphen or a hyphen at the end do not.
TEST(Arguments, DecisionsAndIds) {
  struct Case {
    const char* text;
    bool decision;
    bool id;
  } cases[] = {
      {.text = "D-7", .decision = true, .id = true},
      {.text = "D-007", .decision = true, .id = true},
      {.text = "D-", .decision = false, .id = false},
      {.text = "D7", .decision = false, .id = true},
      {.text = "d-7", .decision = false, .id = true},
      {.text = "D-7a", .decision = false, .id = true},
      {.text = "", .decision = false, .id = false},
      {.text = "G1", .decision = false, .id = true},
      {.text = "g-1", .decision = false, .id = true},
      {.text = "GUARANTEE", .decision = false, .id = false},
      {.text = "G 1", .decision = false, .id = false},
      {.text = "G1 ", .decision = false, .id = false},
      {.text = "\"G1\"", .decision = false, .id = false},
      {.text = "G1--x", .decision = false, .id = false},
      {.text = "\xff", .decision = false, .id = false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validDecision(c.text), c.decision) << c.text;
    EXPECT_EQ(validId(c.text), c.id) << c.text;
  }
}

TEST(CiteText, KindNameAndVersion) {
  Citation c;
  c.kind = CiteKind::Offers;
  c.name = "Pump";
  EXPECT_EQ(citeText(c), "OFFERS Pump");
  c.kind = CiteKind::Uses;
  // The version is added once it is not empty. It stays set for the Part case below, whose text
  // has no kind word in front.
  c.citedVersion = "2";
  EXPECT_EQ(citeText(c), "USES Pump VERSION 2");
  c.kind = CiteKind::Part;
  EXPECT_EQ(citeText(c), "Pump VERSION 2");
}

// The positions the analysis gives for a CR LF text with a byte-order mark address the same
// bytes in the raw text: only the clause changes.
TEST(ComposeOnAnalysis, CrLfAndByteOrderMarkKeepTheirBytes) {
  // The line ends are mixed on purpose: the first VERIFY line ends in LF, the other lines in CR
  // LF, and END has no line end at all. Each approval below starts again from this text, so their
  // changes do not add up.
  const std::string text =
      "\xEF\xBB\xBF-- note\r\n"
      "CSC Pump VERSION 1\r\n"
      "  PURPOSE \"Moves water\"\r\n"
      "  GUARANTEE G1 STATUS HYPOTHESIS: VERBAL \"it runs\"\r\n"
      "    VERIFY BY JUDGEMENT \"look\"\n"
      "  GUARANTEE G2: VERBAL \"it stops\"\r\n"
      "    VERIFY BY INSPECTION \"read\"\r\n"
      "END";
  const FileResult r = analyze(text);
  // Both counts are asserted because the rows and the block are taken by index below.
  ASSERT_EQ(r.contractLines.size(), 2u);
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(composeRowRatify(text, r.contractLines[0], "D-1"),
            "\xEF\xBB\xBF-- note\r\n"
            "CSC Pump VERSION 1\r\n"
            "  PURPOSE \"Moves water\"\r\n"
            "  GUARANTEE G1 STATUS RATIFIED BY D-1: VERBAL \"it runs\"\r\n"
            "    VERIFY BY JUDGEMENT \"look\"\n"
            "  GUARANTEE G2: VERBAL \"it stops\"\r\n"
            "    VERIFY BY INSPECTION \"read\"\r\n"
            "END");
  EXPECT_EQ(composeRowRatify(text, r.contractLines[1], "D-2"),
            "\xEF\xBB\xBF-- note\r\n"
            "CSC Pump VERSION 1\r\n"
            "  PURPOSE \"Moves water\"\r\n"
            "  GUARANTEE G1 STATUS HYPOTHESIS: VERBAL \"it runs\"\r\n"
            "    VERIFY BY JUDGEMENT \"look\"\n"
            "  GUARANTEE G2 STATUS RATIFIED BY D-2: VERBAL \"it stops\"\r\n"
            "    VERIFY BY INSPECTION \"read\"\r\n"
            "END");
  // The header has no status of its own, so a line is inserted with the header's CR LF and the
  // indent of PURPOSE. Approving the block leaves the hypothesis on G1 as it is.
  EXPECT_EQ(composeBlockRatify(text, r.blocks[0], "D-3"),
            "\xEF\xBB\xBF-- note\r\n"
            "CSC Pump VERSION 1\r\n"
            "  STATUS RATIFIED BY D-3\r\n"
            "  PURPOSE \"Moves water\"\r\n"
            "  GUARANTEE G1 STATUS HYPOTHESIS: VERBAL \"it runs\"\r\n"
            "    VERIFY BY JUDGEMENT \"look\"\n"
            "  GUARANTEE G2: VERBAL \"it stops\"\r\n"
            "    VERIFY BY INSPECTION \"read\"\r\n"
            "END");
}

}  // namespace

namespace {

// Builds by hand the few fields the choice is tested with, without analysing a text. The kind has
// to be a word blockKindOf knows, since its result is used unchecked.
FileResult blocksOf(std::vector<std::pair<std::string, std::string>> kindsAndNames) {
  FileResult r;
  for (auto& [kind, name] : kindsAndNames) {
    BlockInfo b;
    b.kind = *blockKindOf(kind);
    b.name = name;
    b.headerValid = true;
    b.isEntity = b.kind == BlockKind::Entity;
    r.blocks.push_back(b);
  }
  return r;
}

// The refusal's message and exit code, or the chosen index as text.
std::string chosen(const Refusable<std::size_t>& c) {
  // A chosen index gives a bare number and a refusal a number followed by its message, so the two
  // cannot be confused.
  if (!c) return std::to_string(c.refusal().code) + " " + c.refusal().message;
  return std::to_string(*c);
}

// The choice without BINDING and PROFILE blocks, as refine makes it.
TEST(ChooseBlock, CscsAndEntitiesOnly) {
  const FileResult r =
      blocksOf({{"PROFILE", "P"}, {"ENTITY", "E1"}, {"CSC", "C"}, {"ENTITY", "E2"}});
  // Without a name the single CSC, at index 2, wins although two entities are there as well.
  EXPECT_EQ(chosen(chooseBlock("vorn refine", r, false, "", false)), "2");
  EXPECT_EQ(chosen(chooseBlock("vorn refine", r, true, "E2", false)), "3");
  // P is in the file but as a PROFILE, and the last argument, false, keeps that kind out, so the
  // name counts as not found. The same name is accepted at the end of the test, where the argument
  // is true.
  EXPECT_EQ(chosen(chooseBlock("vorn refine", r, true, "P", false)),
            "1 vorn refine: no CSC or ENTITY P in the file");
  const FileResult onlyOthers = blocksOf({{"PROFILE", "P"}, {"BINDING", "B"}});
  EXPECT_EQ(chosen(chooseBlock("vorn refine", onlyOthers, false, "", false)),
            "1 vorn refine: the file contains no CSC or ENTITY to approve");
  const FileResult twoEntities = blocksOf({{"ENTITY", "A"}, {"ENTITY", "B"}});
  // With no CSC and several entities the choice is ambiguous: the code is 2 rather than the 1 of a
  // missing block, and the message gives the count.
  EXPECT_EQ(chosen(chooseBlock("vorn refine", twoEntities, false, "", false)),
            "2 vorn refine: the file contains 2 ENTITYs: say which with --csc NAME");
  // The same names with other blocks: the first CSC, ENTITY or PROFILE of that name wins.
  EXPECT_EQ(chosen(chooseBlock("vorn ratify", r, true, "P", true)), "0");
}

// A document with a second hard link is never rewritten: the refusal comes after the
// re-check, and the file keeps its bytes.
TEST(RatifyCommand, HardLinkedDocumentIsRefused) {
  const testutil::ScratchDir dir("ratify");
  const std::string text =
      "CSC Pump VERSION 1\n  PURPOSE \"Moves water\"\n  CAPABILITY start()\nEND\n";
  testutil::put(dir / "Pump.csc", text);
  // Asserted, because without the second link the approval would have no reason to be refused and
  // the test would prove nothing.
  ASSERT_EQ(::link((dir / "Pump.csc").c_str(), (dir / "Other.csc").c_str()), 0);
  const Refusable<std::string> done = ratify({dir / "Pump.csc", "D-1"});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.refusal().code, 1);
  EXPECT_EQ(done.refusal().message, "vorn ratify: " + dir / "Pump.csc" +
                                        " has more than one hard link: I am not rewriting it");
  // Read back from the disk, since a refusal reported after the file had been changed would still
  // pass the checks above.
  EXPECT_EQ(testutil::slurp(dir / "Pump.csc"), text);
}

}  // namespace
