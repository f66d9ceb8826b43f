/*
 * Checks the text report and exit code made from a FileResult. The small tests call the phrase
 * functions one by one, with positional initialisers for the rows. The large ones hand whole
 * results to render and compare the text, so that section order, numbering, blank lines and
 * indentation are fixed as well. fullResult() supplies the filled result used for both the English
 * and the Italian wording. Tests that need Italian hold a LangGuard while the text is made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/report.h"
#include "test_util.h"
#include "testi.h"

namespace {

class Report : public ::testing::Test {};

// Errors outrank the rest: with any error the code is 1, strict or not. Unrecognised lines alone
// give 3 under strict and 0 otherwise.
TEST_F(Report, ExitCodes) {
  struct Case {
    bool errors;
    std::int64_t unrecognised;
    bool strict;
    int code;
  } cases[] = {
      {.errors = true, .unrecognised = 1, .strict = true, .code = 1},
      {.errors = true, .unrecognised = 0, .strict = false, .code = 1},
      {.errors = false, .unrecognised = 2, .strict = false, .code = 0},
      {.errors = false, .unrecognised = 2, .strict = true, .code = 3},
      {.errors = false, .unrecognised = 0, .strict = true, .code = 0},
      {.errors = false, .unrecognised = 0, .strict = false, .code = 0},
  };
  for (const Case& c : cases) {
    FileResult r;
    if (c.errors) addErr(r, 1, 0, "E01", "m");
    r.unrecognisedCount = c.unrecognised;
    EXPECT_EQ(exitCodeFor(r, c.strict), c.code) << c.errors << c.unrecognised << c.strict;
  }
}

TEST_F(Report, OutcomePhrases) {
  EXPECT_EQ(esitoErrori(0), "no errors");
  EXPECT_EQ(esitoErrori(1), "1 error");
  EXPECT_EQ(esitoErrori(2), "2 errors");
  FileResult r;
  // A count of zero yields no phrase, so the outcome line ends after the errors.
  EXPECT_EQ(esitoUnrec(r, true), "");
  r.unrecognisedCount = 3;
  EXPECT_EQ(esitoUnrec(r, false), "; unrecognised lines: 3 (see section 5)");
  EXPECT_EQ(esitoUnrec(r, true), "; unrecognised lines: 3 (--strict)");
  // Created after the English expectations, because the phrase functions follow the language in
  // force when they are called.
  const testutil::LangGuard italian(Lang::Italian);
  EXPECT_EQ(esitoErrori(0), "nessun errore");
  EXPECT_EQ(esitoErrori(2), "2 errori");
  EXPECT_EQ(esitoUnrec(r, false), "; righe non riconosciute: 3 (vedi sezione 5)");
}

// The numbers pin the order of the enumerators. The value 7 shows that anything the function does
// not name falls to the last wording.
TEST_F(Report, GradeWords) {
  EXPECT_EQ(gradeText(static_cast<Grade>(0)), "verbal");
  EXPECT_EQ(gradeText(static_cast<Grade>(1)), "unrecognised");
  EXPECT_EQ(gradeText(static_cast<Grade>(2)), "formal");
  EXPECT_EQ(gradeText(static_cast<Grade>(3)), "declared extension");
  EXPECT_EQ(gradeText(static_cast<Grade>(7)), "declared extension");
}

// The line must start with PURPOSE after optional blanks, and the quoted text right after it must
// begin with one of the known phrases, in exact letter case. Text after the phrase does not
// matter, while a placeholder in a second PURPOSE on the same line does not count.
TEST_F(Report, PurposePlaceholders) {
  struct Case {
    const char* text;
    bool placeholder;
  } cases[] = {
      {.text = "PURPOSE \"da compilare\"", .placeholder = true},
      {.text = "  PURPOSE \t \"da compilare: cosa fa\"", .placeholder = true},
      {.text = "PURPOSE \"to be filled in: what it does\"", .placeholder = true},
      {.text = "PURPOSE \"da scrivere\"", .placeholder = true},
      {.text = "PURPOSE da compilare", .placeholder = false},
      {.text = "PURPOSE \"Da compilare\"", .placeholder = false},
      {.text = "PURPOSE \"moves water\"", .placeholder = false},
      {.text = "no purpose here \"da compilare\"", .placeholder = false},
      {.text = "PURPOSE \"real\" PURPOSE \"da compilare\"", .placeholder = false},
      {.text = "PURPOSE", .placeholder = false},
  };
  for (const Case& c : cases) EXPECT_EQ(purposeDaCompilare(c.text), c.placeholder) << c.text;
}

TEST_F(Report, RowPhrases) {
  // The leading 3 is the line number, which the phrase leaves out; render writes it in front.
  EXPECT_EQ(ncTesto({3, CiteKind::Import, "P", "", "not found"}), "PROFILE P (not found)");
  EXPECT_EQ(ncTesto({3, CiteKind::Using, "Pump", "hw", ""}), "BINDING Pump AS hw");
  EXPECT_EQ(ncTesto({3, CiteKind::Offers, "Pump", "", ""}), "Pump");
  // The flag says whether the CSC was found. If it was, an empty list reads "none"; if not, the
  // list is ignored, even when it has entries.
  EXPECT_EQ(formaTesto({1, "BINDING Pump VERSION 1", true, {}}), "BINDING Pump VERSION 1: none");
  EXPECT_EQ(formaTesto({1, "B", true, {"STATE s", "EVENT IN e"}}), "B: STATE s, EVENT IN e");
  EXPECT_EQ(formaTesto({1, "B", false, {"STATE s"}}), "B: CSC not found, elements not checked");
  // The row for what was not executed is present even when empty. Without the CSC a single
  // sentence replaces all rows, although g1 is listed.
  EXPECT_EQ(coperturaRighe({1, "V", true, {}, {}}), std::vector<std::string>{"not executed: none"});
  EXPECT_EQ(coperturaRighe({1, "V", false, {}, {"g1"}}),
            std::vector<std::string>{"CSC not found: coverage not computed"});
  // Each method gives one row with its own line and the names it covers, in the order given; the
  // names left over come last.
  CoverageRow row{1, "V", true, {{"m1", 4, {"g1", "g2"}}, {"m2", 5, {}}}, {"g3"}};
  EXPECT_EQ(
      coperturaRighe(row),
      (std::vector<std::string>{"m1 (line 4): g1, g2", "m2 (line 5): none", "not executed: g3"}));
  EXPECT_EQ(daGiudicareTesto(7, "x"), "line 7: x");
  // planCheckOf answers an optional, so only a code it knows may be dereferenced like this. The
  // codes match in exact case: "Storie" gives nullopt.
  EXPECT_EQ(nonEsegNome(*planCheckOf("storie")), "scenarios");
  EXPECT_EQ(nonEsegNome(*planCheckOf("copertura_inneschi")), "coverage of the triggers");
  EXPECT_EQ(nonEsegNome(*planCheckOf("coerenza_presupposti_promesse")),
            "consistency of assumptions and guarantees");
  EXPECT_EQ(nonEsegNome(*planCheckOf("coerenza_dettagli")), "consistency of the details");
  EXPECT_EQ(planCheckOf("Storie"), std::nullopt);
  EXPECT_EQ(inSuffix(""), "");
  EXPECT_EQ(inSuffix("A, B"), " (in: A, B)");
  const testutil::LangGuard italian(Lang::Italian);
  EXPECT_EQ(formaTesto({1, "B", true, {}}), "B: nessuna");
}

// The line grows with what differs. A block in the same file shows its version only when the cited
// one disagrees, while a block in another file shows version, status and errors in any case.
TEST_F(Report, CiteLines) {
  Citation c;
  c.line = 4;
  FoundBlock here;
  here.found = true;
  here.line = 20;
  here.version = "1.0";
  EXPECT_EQ(citeLine("USES Power", c, here), "    line 4: USES Power in this file at line 20");
  // Versions compare as text, so "1" and "1.0" are different.
  c.citedVersion = "1";
  EXPECT_EQ(citeLine("USES Power", c, here),
            "    line 4: USES Power in this file at line 20: VERSION 1.0, expected VERSION 1");
  // A non-empty where is what turns "in this file" into the name of another file.
  FoundBlock there = here;
  there.where = "Pump.csc";
  there.line = 1;
  there.version = "1";
  there.statusShown = "STATUS RATIFIED BY D-3";
  EXPECT_EQ(citeLine("pump : Pump", c, there),
            "    line 4: pump : Pump in Pump.csc at line 1: VERSION 1, STATUS RATIFIED BY D-3, "
            "no errors");
  // The counts replace "no errors", and the expected version still comes last.
  there.errorCount = 2;
  there.unrecognisedCount = 5;
  there.version = "2";
  EXPECT_EQ(citeLine("pump : Pump", c, there),
            "    line 4: pump : Pump in Pump.csc at line 1: VERSION 2, STATUS RATIFIED BY D-3, "
            "2 errors, unrecognised lines: 5, expected VERSION 1");
}

// A result as the second phase would leave it, to show every section under its condition.
FileResult fullResult() {
  FileResult r;
  // The counts add up: 30 recognised, 2 comments, 5 blank and 3 unrecognised make 40.
  r.lineCount = 40;
  r.recognisedCount = 30;
  r.commentCount = 2;
  r.blankCount = 5;
  r.unrecognisedCount = 3;
  r.dirs = {"lib", "../x"};
  BlockInfo entity;
  entity.kind = BlockKind::Entity;
  entity.name = "Plant";
  entity.version = "1";
  entity.headerValid = true;
  entity.isEntity = true;
  entity.firstLine = 1;
  entity.status = Status::Hypothesis;
  // The values go by position: kind, part, name, cited version, line, column, then the flags. A
  // part name is shown before the block name, as in "pump : Pump".
  Citation part{CiteKind::Part, "pump", "Pump", "1", 10, 2, false, false, "", "", false, 0};
  Citation uses{CiteKind::Uses, "", "Power", "", 4, 2, false, false, "", "", false, 0};
  Citation repeated{CiteKind::Uses, "", "Power", "", 3, 2, true, false, "", "", false, 0};
  Citation lost{CiteKind::Offers, "", "Gone", "", 2, 2, false, false, "", "", false, 0};
  entity.citations = {part, uses, repeated, lost};
  FoundBlock fp;
  fp.found = true;
  fp.where = "lib/Pump.csc";
  fp.line = 1;
  fp.version = "1";
  fp.statusShown = "STATUS RATIFIED BY D-3";
  FoundBlock fu;
  fu.found = true;
  fu.line = 20;
  FoundBlock none;
  none.searched = true;
  // Runs parallel to citations: entry i is the answer for citation i, so both lists must keep the
  // same length and order.
  entity.found = {fp, fu, fu, none};
  Citation imp{CiteKind::Import, "", "Units", "2", 2, 2, false, false, "", "", false, 0};
  entity.imports = {imp};
  FoundBlock fi;
  fi.found = true;
  fi.where = "Units.csc";
  fi.line = 3;
  fi.version = "2";
  fi.statusShown = "without STATUS";
  // The same pairing holds between imports and otherFound.
  entity.otherFound = {fi};
  r.blocks.push_back(entity);

  // No valid header, so no name is shown. A view also gets no status text, whereas the CSC below,
  // equally invalid, reads "without STATUS".
  BlockInfo view;
  view.kind = BlockKind::View;
  view.isView = true;
  view.firstLine = 20;
  r.blocks.push_back(view);
  BlockInfo bad;
  bad.kind = BlockKind::Csc;
  bad.firstLine = 22;
  r.blocks.push_back(bad);
  BlockInfo binding;
  binding.kind = BlockKind::Binding;
  binding.name = "Power";
  binding.version = "1";
  binding.asName = "hw";
  binding.headerValid = true;
  binding.firstLine = 25;
  binding.status = Status::Ratified;
  binding.decision = "D-7";
  Citation legata{CiteKind::Bound, "", "Power", "1", 25, 0, false, false, "", "", false, 0};
  Citation usingCite{CiteKind::Using, "hw", "Power", "1", 26, 2, false, false, "", "", false, 0};
  binding.imports = {legata, usingCite};
  FoundBlock fl;
  fl.found = true;
  fl.line = 20;
  fl.version = "1";
  binding.otherFound = {fl, fl};
  r.blocks.push_back(binding);
  BlockInfo verification;
  verification.kind = BlockKind::Verification;
  verification.name = "Power";
  verification.version = "1";
  verification.headerValid = true;
  verification.firstLine = 30;
  // An invalid status adds nothing to the heading, not even "without STATUS".
  verification.status = Status::Invalid;
  r.blocks.push_back(verification);

  addErr(r, 0, 0, "E11", "the file contains no CSC");
  addErr(r, 12, 3, "E14", "a composition fault");
  // Only the second error belongs to one composition, and only that one gets the "(in: ...)"
  // ending.
  r.errors.back().in = "Power = Mains";
  r.grades = {{8, LineKind::Guarantee, "g1", Grade::Formal},
              {9, LineKind::Assume, "a1", Grade::Verbal},
              {11, LineKind::Guarantee, "g2", Grade::Extension}};
  r.undecided = {{13, "speed"}};
  r.pendingApproval = {{8, LineKind::Guarantee, "g1"}};
  r.unrecognisedLines = {{15, "what"}, {16, ""}};
  r.undeclaredTypes = {"Speed", "Level"};
  r.undeclaredTypeLines = {{"Speed", {5}}, {"Level", {6, 7}}};
  r.notChecked = {{9, CiteKind::Using, "Pump", "hw", ""},
                  {2, CiteKind::Import, "P", "", "gone"},
                  {9, CiteKind::Offers, "Gone", "", ""}};
  r.hasEntity = true;
  r.uses = {{10, "pump uses Power: offered", "", "", "", "Power = Mains", "", {}, 0, 0}};
  // The flag marks an entity with too many compositions: it prints a remark in place of a count
  // and a list.
  r.compositions = {{1, "Plant", false, {"Power = Mains", "Power = Battery"}},
                    {40, "Big", true, {}}};
  r.hasBinding = true;
  // Higher than the single row below, so that the heading can only come from the counter and not
  // from the number of rows.
  r.missingFormCount = 5;
  r.missingForms = {{25, "BINDING Power VERSION 1 AS hw", true, {"STATE s"}}};
  r.hasVerification = true;
  r.planNotExecutedCount = 1;
  r.coverage = {{30, "VERIFICATION Power VERSION 1", true, {{"m", 31, {"g1"}}}, {"g2"}}};
  r.toBeJudged = {{8, "judge me"}};
  r.checksNotExecuted = {{PlanCheck::Scenarios, {12}}, {PlanCheck::Details, {3, 4}}};
  return r;
}

// Compares the whole text, so any change of wording, spacing or order shows up here. The numbers
// are fixed names of the sections and do not close up: 12 follows 10.
TEST_F(Report, EverySectionInItsPlace) {
  const std::string expected =
      "vorn check --strict --dir lib --dir ../x Plant.csc\n"
      "lines: 40 (recognised 30, comments 2, blank 5, unrecognised 3)\n"
      "blocks: 5\n"
      "  line 1: ENTITY Plant VERSION 1, STATUS HYPOTHESIS\n"
      "    line 2: IMPORT PROFILE Units in Units.csc at line 3: VERSION 2, without STATUS, no "
      "errors\n"
      "    line 4: USES Power in this file at line 20\n"
      "    line 10: pump : Pump in lib/Pump.csc at line 1: VERSION 1, STATUS RATIFIED BY D-3, "
      "no errors\n"
      "  line 20: REFINEMENT VIEW (invalid header)\n"
      "  line 22: CSC (invalid header), without STATUS\n"
      "  line 25: BINDING Power VERSION 1 AS hw, STATUS RATIFIED BY D-7\n"
      "    line 25: CSC Power in this file at line 20\n"
      "    line 26: USING hw in this file at line 20\n"
      "  line 30: VERIFICATION Power VERSION 1\n"
      "\n"
      "1. ERRORS: 2\n"
      "  file: [E11] the file contains no CSC\n"
      "  line 12: [E14] a composition fault (in: Power = Mains)\n"
      "\n"
      "2. DEGREE OF THE CONTRACTUAL LINES\n"
      "  verbal: 1\n"
      "  formal: 1\n"
      "  declared extension: 1\n"
      "  unrecognised: 0\n"
      "  line 8: GUARANTEE g1 formal\n"
      "  line 9: ASSUME a1 verbal\n"
      "  line 11: GUARANTEE g2 declared extension\n"
      "\n"
      "3. UNDECIDED: 1\n"
      "  line 13: speed\n"
      "\n"
      "4. PENDING APPROVAL, NOT CONTRACT: 1\n"
      "  line 8: GUARANTEE g1\n"
      "\n"
      "5. UNRECOGNISED LINES: 2\n"
      "  line 15: what\n"
      "  line 16:\n"
      "\n"
      "6. UNDECLARED TYPES: 2\n"
      "  Speed: line 5\n"
      "  Level: lines 6, 7\n"
      "\n"
      "7. CSCs NAMED BUT NOT CHECKED: 3\n"
      "  line 2: PROFILE P (gone)\n"
      "  line 9: BINDING Pump AS hw\n"
      "  line 9: Gone\n"
      "\n"
      "8. USES WITHIN ENTITIES: 1\n"
      "  line 10: pump uses Power: offered (in: Power = Mains)\n"
      "\n"
      "9. COMPOSITIONS: 2\n"
      "  line 1: ENTITY Plant: 2\n"
      "    Power = Mains\n"
      "    Power = Battery\n"
      "  line 40: ENTITY Big: more than 64, not checked\n"
      "\n"
      "10. DECLARED ABSENCES: 0\n"
      "\n"
      "12. MISSING CONCRETE FORMS: 5\n"
      "  line 25: BINDING Power VERSION 1 AS hw: STATE s\n"
      "\n"
      "13. VERIFICATION PLAN COVERAGE: 1\n"
      "  line 30: VERIFICATION Power VERSION 1\n"
      "    m (line 31): g1\n"
      "    not executed: g2\n"
      "\n"
      "14. TO BE JUDGED: 1\n"
      "  line 8: judge me\n"
      "\n"
      "15. CHECKS NOT EXECUTED: 2\n"
      "  scenarios: line 12\n"
      "  consistency of the details: lines 3, 4\n"
      "\n"
      "outcome: 2 errors; unrecognised lines: 3 (--strict)\n";
  EXPECT_EQ(render(fullResult(), "Plant.csc", true), expected);
}

// An empty result still prints sections 1 to 7 with zeros. The later ones stay out until something
// in the result calls for them.
TEST_F(Report, ConditionalSectionsStayOut) {
  FileResult r;
  const std::string expected =
      "vorn check empty.csc\n"
      "lines: 0 (recognised 0, comments 0, blank 0, unrecognised 0)\n"
      "blocks: 0\n"
      "\n"
      "1. ERRORS: 0\n"
      "\n"
      "2. DEGREE OF THE CONTRACTUAL LINES\n"
      "  verbal: 0\n"
      "  formal: 0\n"
      "  declared extension: 0\n"
      "  unrecognised: 0\n"
      "\n"
      "3. UNDECIDED: 0\n"
      "\n"
      "4. PENDING APPROVAL, NOT CONTRACT: 0\n"
      "\n"
      "5. UNRECOGNISED LINES: 0\n"
      "\n"
      "6. UNDECLARED TYPES: 0\n"
      "\n"
      "7. CSCs NAMED BUT NOT CHECKED: 0\n"
      "\n"
      "outcome: no errors\n";
  EXPECT_EQ(render(r, "empty.csc", false), expected);
  // The flags alone open their sections, with the counters as kept.
  r.hasEntity = r.hasBinding = r.hasVerification = true;
  r.missingFormCount = 4;
  std::string text = render(r, "x", false);
  // The text around the headings matters: 12 comes straight after 8, and the outcome straight
  // after 13. So sections 9, 10, 14 and 15 need more than the three flags.
  EXPECT_NE(text.find("8. USES WITHIN ENTITIES: 0\n\n12. MISSING CONCRETE FORMS: 4\n\n"
                      "13. VERIFICATION PLAN COVERAGE: 0\n\noutcome"),
            std::string::npos)
      << text;
}

// Looks at pieces that differ between the languages: singular and plural, invalid headers, places
// in the file. Keywords such as CSC, STATUS and USING stay as they are.
TEST_F(Report, ItalianWording) {
  const testutil::LangGuard italian(Lang::Italian);
  FileResult r = fullResult();
  std::string text = render(r, "Plant.csc", false);
  EXPECT_NE(text.find("righe: 40 (riconosciute 30, commenti 2, vuote 5, non riconosciute 3)\n"),
            std::string::npos);
  EXPECT_NE(text.find("  riga 22: CSC (intestazione non valida), senza STATUS\n"),
            std::string::npos);
  EXPECT_NE(text.find("    riga 26: USING hw in questo file alla riga 20\n"), std::string::npos);
  EXPECT_NE(text.find("  file: [E11]"), std::string::npos);
  EXPECT_NE(text.find("  Level: righe 6, 7\n"), std::string::npos);
  // Rendered without strict, so the ending refers to section 5 and not to the option.
  EXPECT_TRUE(text.ends_with("esito: 2 errori; righe non riconosciute: 3 (vedi sezione 5)\n"));
}

}  // namespace
