// Composition of the accepted items into one new text, its guards (errors, unrecognised lines,
// approved lines byte for byte, and the contract as save compares it), the dialogue file's text
// and the summaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/analyze.h"
#include "refine/compose.h"
#include "refine/iface.h"
#include "refine/request.h"
#include "refine_docs.h"
#include "testi.h"

namespace {

using testutil::DocFolder;

// Checks how accepted items become a new document text and how the dialogue file and the summaries
// are worded. The fixture writes a document to a folder and prepares it; the resulting setup gives
// composeFile the text, analysis and context to work against. composeFile returns the whole new
// text, or an empty string when a guard refuses it. The wording tests need no document, but they
// depend on the global lingua, which they set themselves and put back to English.
class RefineCompose : public ::testing::Test {
 protected:
  // lingua is global and other tests switch it to Italian, so it is set again before each test.
  void SetUp() override { lingua = Lang::English; }
  // A failed preparation is reported with its own refusal message; EXPECT is used because ASSERT
  // cannot return from a function that yields a value.
  RefineSetup setupOf(const std::string& doc) {
    auto s = prepare(DocumentPlace(dir.add("Pump.csc", doc)), false, "", Lang::English);
    EXPECT_TRUE(s) << s.refusal().message;
    return std::move(*s);
  }
  // The framework builds a new fixture for each test, so documents do not carry over.
  DocFolder dir;
};

// An empty dettaglia gives a line without a DETAILS clause, which also decides where the line is
// placed.
Proposal prop(std::string id, std::string dettaglia = "") {
  return {"GUARANTEE", std::move(id), std::move(dettaglia), "t", "JUDGEMENT", "v"};
}

// Replacements first (against the text as read), then interface lines, then proposals, each
// list in its order; every other byte stays.
TEST_F(RefineCompose, AllKindsInTheirOrder) {
  std::string doc = testutil::kPumpDoc;
  std::string crlf;
  // With CRLF line ends and a byte order mark in front, the test also shows that the mark survives
  // and that inserted lines take the document's line ends.
  for (char c : doc) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const RefineSetup pump = setupOf("\xEF\xBB\xBF" + crlf);
  // The lists are passed as proposals, replacements, interface lines, which is not the order in
  // which they are applied.
  const std::string out = composeFile(
      pump.judging(), {prop("n2"), prop("n1", "g1")},
      {{"g1a", "within 0.9 s", "INSPECTION", "log"}, {"a1", "power", "JUDGEMENT", "lamp"}},
      {{"EVENT IN stop()", "m"}, {"STATE running : Boolean INITIAL false", "m"}});
  std::string expected = "\xEF\xBB\xBF" + crlf;
  auto swap = [&](const std::string& from, const std::string& to) {
    // Changes the first match only. If the text is not found, replace throws and the test fails,
    // so a changed sample document cannot pass unnoticed.
    expected.replace(expected.find(from), from.size(), to);
  };
  // VERIFY is lined up under VERBAL, so its indent is the length of what stands before it: "
  // GUARANTEE g1a DETAILS g1: " is 28 characters. The same rule gives 34 for n2 and 45 for n1
  // below.
  swap("  GUARANTEE g1a DETAILS g1: VERBAL \"within a second\"\r\n    VERIFY BY JUDGEMENT \"stopwatch\"\r\n",
       "  GUARANTEE g1a DETAILS g1: VERBAL \"within 0.9 s\"\r\n" + std::string(28, ' ') +
           "VERIFY BY INSPECTION \"log\"\r\n");
  // n2 details nothing and goes after the assumption a1, whose own replacement is checked in the
  // same step.
  swap("  ASSUME a1: VERBAL \"power is there\"\r\n             VERIFY BY JUDGEMENT \"look at the lamp\"\r\n",
       "  ASSUME a1: VERBAL \"power\"\r\n             VERIFY BY JUDGEMENT \"lamp\"\r\n"
       "  GUARANTEE n2 STATUS HYPOTHESIS: VERBAL \"t\"\r\n" + std::string(34, ' ') +
           "VERIFY BY JUDGEMENT \"v\"\r\n");
  // After the block's last interface declaration, the DEFINE.
  swap("  DEFINE LIMIT := 3\r\n",
       "  DEFINE LIMIT := 3\r\n  EVENT IN stop()\r\n  STATE running : Boolean INITIAL false\r\n");
  // n1 details g1, so it lands just ahead of g2. This relies on the first swap having already
  // removed the earlier "stopwatch" line.
  swap("    VERIFY BY JUDGEMENT \"stopwatch\"\r\n  GUARANTEE g2",
       "    VERIFY BY JUDGEMENT \"stopwatch\"\r\n"
       "  GUARANTEE n1 DETAILS g1 STATUS HYPOTHESIS: VERBAL \"t\"\r\n" + std::string(45, ' ') +
           "VERIFY BY JUDGEMENT \"v\"\r\n  GUARANTEE g2");
  EXPECT_EQ(out, expected);
  // Nothing accepted: the text as it was.
  EXPECT_EQ(composeFile(pump.judging(), {}, {}, {}), pump.source);
}

// An empty result means refused. The approved Valve block cannot take a new declaration, which
// would change its contract, but it can take a proposal, because that enters as a hypothesis. Two
// proposals that are each acceptable alone are refused together when they share an id.
TEST_F(RefineCompose, RefusedWhenTheNewTextFailsAGuard) {
  const RefineSetup pump = setupOf(testutil::kPumpDoc);
  const RefineSetup valve = setupOf(
      "CSC Valve VERSION 2\n  STATUS RATIFIED BY D-3\n  PURPOSE \"Opens\"\n  CAPABILITY open()\nEND\n");
  struct Case {
    const char* name;
    const RefineSetup* doc;
    std::vector<Proposal> p;
    std::vector<Replacement> s;
    std::vector<InterfaceLine> i;
    bool refused;
  } cases[] = {
      {.name = "a new error",
       .doc = &pump,
       .p = {},
       .s = {},
       .i = {{"STATE level : Integer INITIAL 0", "m"}},
       .refused = true},
      {.name = "an unrecognised line more",
       .doc = &pump,
       .p = {},
       .s = {},
       .i = {{"STATE x :", "m"}},
       .refused = true},
      {.name = "a line that approves itself",
       .doc = &pump,
       .p = {},
       .s = {},
       .i = {{"DEFINE L2 DETAILS LIMIT STATUS RATIFIED BY D-7 := 5", "m"}},
       .refused = true},
      {.name = "a declaration in an approved block",
       .doc = &valve,
       .p = {},
       .s = {},
       .i = {{"EVENT IN close()", "m"}},
       .refused = true},
      {.name = "a pending line in an approved block",
       .doc = &valve,
       .p = {prop("n1")},
       .s = {},
       .i = {},
       .refused = false},
      {.name = "two proposals with one id",
       .doc = &pump,
       .p = {prop("n1"), prop("n1")},
       .s = {},
       .i = {},
       .refused = true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(composeFile(c.doc->judging(), c.p, c.s, c.i).empty(), c.refused) << c.name;
  // The two contract cases check clean: only the contract comparison refuses them.
  for (const Case* c : {&cases[2], &cases[3]}) {
    // The indexes 2 and 3 follow the order of the table above, so a case inserted before them
    // would shift this check to the wrong ones.
    const Judging j = c->doc->judging();
    // Inserts the line directly, without composeFile's guards, to see what the analysis alone
    // makes of it.
    const std::string text =
        insertIfaces(j.text, analyze(std::string(j.text)), j.block, {c->i[0].riga});
    const FileResult after = analyzeFull(text, j.context);
    EXPECT_TRUE(after.errors.empty()) << c->name;
    // No further unrecognised line either, which rules out the other guard as the cause of the
    // refusal.
    EXPECT_EQ(after.unrecognisedCount, j.analysis.unrecognisedCount) << c->name;
  }
}

// An approved line whose line ends alone changed still passes; one changed byte does not.
TEST_F(RefineCompose, ApprovedLinesAreComparedWithoutTheirLineEnds) {
  std::string doc = testutil::kPumpDoc;
  const std::string g2 = "  GUARANTEE g2 STATUS RATIFIED BY D-4: VERBAL \"it is quiet\"\n";
  // Only g2 ends in CRLF now, while the rest of the document keeps plain newlines; the size less
  // one drops the old newline.
  doc.replace(doc.find(g2), g2.size(), g2.substr(0, g2.size() - 1) + "\r\n");
  const RefineSetup pump = setupOf(doc);
  EXPECT_FALSE(composeFile(pump.judging(), {prop("n1")}, {}, {}).empty());
}

TEST(DialogueText, NewAndExistingFiles) {
  lingua = Lang::English;
  // The line break inside the question shows that its second line is written indented by two
  // spaces.
  const std::vector<GivenAnswer> answers = {{"How fast?\nIn seconds", "1 s"}};
  const std::vector<SeparateCsc> separate = {{"Pump", "it moves water"}, {"Tank", "it holds it"}};
  // Expected only when the file does not exist yet; an existing file gets no header, even when it
  // is empty.
  const std::string header =
      "-- vorn refine: questions from the language model and answers from the person. It can "
      "be edited or deleted by hand.\n";
  struct Case {
    bool exists;
    std::string old;
    bool entity;
    std::vector<GivenAnswer> answers;
    std::string text;
  } cases[] = {
      {.exists = false,
       .old = "",
       .entity = false,
       .answers = answers,
       .text = header +
               "\nGIRO 2026-01-02T03:04:05+01:00 CSC Pump\nDOMANDA How fast?\n  In seconds\n"
               "RISPOSTA 1 s\nCSC A PARTE Pump: it moves water\nCSC A PARTE Tank: it holds it\n"},
      {.exists = true,
       .old = "",
       .entity = true,
       .answers = {},
       .text = "\nGIRO 2026-01-02T03:04:05+01:00 ENTITY Pump\nCSC A PARTE Pump: it moves water\n"
               "CSC A PARTE Tank: it holds it\n"},
      {.exists = true,
       .old = "old",
       .entity = false,
       .answers = {},
       .text = "old\n\nGIRO 2026-01-02T03:04:05+01:00 CSC Pump\nCSC A PARTE Pump: it moves "
               "water\nCSC A PARTE Tank: it holds it\n"},
      {.exists = true,
       .old = "old\n",
       .entity = false,
       .answers = {},
       .text = "old\n\nGIRO 2026-01-02T03:04:05+01:00 CSC Pump\nCSC A PARTE Pump: it moves "
               "water\nCSC A PARTE Tank: it holds it\n"},
  };
  // Old text without a final newline gets one first, so "old" and "old\n" lead to the same result,
  // with one blank line before the new round.
  for (const Case& c : cases)
    EXPECT_EQ(dialogBody(c.exists, c.old, "2026-01-02T03:04:05+01:00", "Pump", c.entity,
                         c.answers, separate),
              c.text);
  lingua = Lang::Italian;
  // rfind with position 0 can match only at the start, so this checks the beginning of the header.
  EXPECT_EQ(dialogBody(false, "", "d", "X", false, {}, {}).rfind("-- vorn refine: domande", 0), 0u);
  lingua = Lang::English;
}

// Each proposal counts as two lines, so 3 proposals give 6. Parts with a zero count are left out,
// except that proposals remain when nothing else is there to name.
TEST(DialogueText, Summaries) {
  lingua = Lang::English;
  struct Case {
    std::int64_t s, p, i;
    std::string text;
  } files[] = {
      {.s = 2,
       .p = 3,
       .i = 1,
       .text = "2 replacements, 1 interface line and 3 proposals (6 lines)"},
      {.s = 0, .p = 0, .i = 0, .text = "0 proposals (0 lines)"},
      {.s = 0, .p = 2, .i = 0, .text = "2 proposals (4 lines)"},
      {.s = 1, .p = 0, .i = 0, .text = "1 replacement"},
      {.s = 0, .p = 1, .i = 2, .text = "2 interface lines and 1 proposal (2 lines)"},
  };
  // The text names interface lines before proposals, although the arguments come as replacements,
  // proposals, interface lines.
  for (const Case& c : files) EXPECT_EQ(filePart(c.s, c.p, c.i), c.text);
  EXPECT_EQ(dialogPart(0, 2), "2 separate CSC");
  EXPECT_EQ(dialogPart(1, 1), "1 answer and 1 separate CSC");
  // With both counts at zero the answers are still named, so the summary is not empty.
  EXPECT_EQ(dialogPart(0, 0), "0 answers");
  EXPECT_EQ(dialogPart(3, 0), "3 answers");
  lingua = Lang::Italian;
  EXPECT_EQ(filePart(1, 1, 1), "1 sostituzione, 1 riga d'interfaccia e 1 proposta (2 righe)");
  EXPECT_EQ(dialogPart(2, 1), "2 risposte e 1 CSC a parte");
  // Put back because lingua outlives this test.
  lingua = Lang::English;
}

}  // namespace
