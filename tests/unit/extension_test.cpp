/*
 * Checks how the fields of an EXTENSION inside a PROFILE are read, validated and stored. Most
 * cases start from a complete set of seven fields, drop or add some, and run the analyzer on the
 * resulting profile. Expected errors hold line, column and full message, so the order in which
 * fields are joined decides the numbers in every table. Other tests look into the stored entry for
 * its parameters, form, checks and reduction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/analyze.h"
#include "testi.h"
#include "test_util.h"

namespace {

using testutil::unrecognisedLines;

// The fields every case leaves untouched unless it says otherwise.
const char* const kAll[] = {"KIND PATTERN",    "LEVEL CSC",     "PARAMS (p : Property)",
                            "FORM \"slow p\"", "MEANING \"m\"", "VERIFY V2 JUDGEMENT \"j\"",
                            "SOURCE \"s\""};

// A PROFILE with one extension `slow`: the header on line 3, then `fields` one per line,
// its END, and the profile's END.
FileResult profileWith(const std::vector<std::string>& fields, const std::string& name = "slow") {
  std::string text = "PROFILE T VERSION 1\nPURPOSE \"p\"\nEXTENSION " + name + "\n";
  for (const std::string& f : fields) text += f + "\n";
  return analyze(text + "END\nEND\n");
}

// Keeps the remaining fields in their order and appends the new ones at the end, so a replaced
// field does not stay in its old place. A keyword that begins no field, such as "-", keeps the
// whole set.
std::vector<std::string> allBut(const std::string& keyword, const std::vector<std::string>& more) {
  std::vector<std::string> out;
  for (const char* f : kAll)
    if (std::string(f).rfind(keyword + " ", 0) != 0) out.push_back(f);
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

// Errors as "line:column code message".
std::string extensionErrors(const FileResult& r) {
  // Each error ends with a newline, so an empty result means that no error at all was reported.
  std::string out;
  for (const ErrorInfo& e : r.errors)
    out += std::to_string(e.line) + ":" + std::to_string(e.column) + " " + e.code + " " +
           e.message + "\n";
  return out;
}

// The reference points into the given result, so the result must be a named variable that outlives
// it. A temporary passed here would leave it dangling.
const ExtensionEntry& ext(const FileResult& r) { return r.blocks.at(0).extensions.at(0); }

TEST(ExtensionFields, CompleteExtensionIsClean) {
  const FileResult r = profileWith(allBut("-", {}));
  EXPECT_EQ(extensionErrors(r), "");
  EXPECT_EQ(unrecognisedLines(r), "");
  const ExtensionEntry& e = ext(r);
  EXPECT_EQ(e.kind, ExtKind::Pattern);
  EXPECT_EQ(blockKindWord(e.level), "CSC");
  ASSERT_EQ(e.params.size(), 1u);
  EXPECT_EQ(e.params[0].category, ParamCategory::Property);
  EXPECT_EQ(e.formText, "slow p");
  ASSERT_EQ(e.form.size(), 2u);
  EXPECT_EQ(e.form[1].text, "p");
  EXPECT_EQ(e.form[1].line, 1);
  EXPECT_FALSE(e.hasErrors);
  EXPECT_FALSE(e.invalid);
  EXPECT_FALSE(e.reduced);
}

TEST(ExtensionFields, MissingFieldsInTableOrder) {
  const FileResult r = profileWith({"KIND PATTERN", "LEVEL CSC"});
  EXPECT_EQ(extensionErrors(r),
            "3:0 E33 field PARAMS is missing in EXTENSION slow\n"
            "3:0 E33 field FORM is missing in EXTENSION slow\n"
            "3:0 E33 field MEANING is missing in EXTENSION slow\n"
            "3:0 E33 field VERIFY is missing in EXTENSION slow\n"
            "3:0 E33 field SOURCE is missing in EXTENSION slow\n");
  EXPECT_TRUE(ext(r).hasErrors);
  EXPECT_TRUE(ext(r).invalid);
}

TEST(ExtensionFields, FieldStatements) {
  struct Case {
    const char* name;
    std::vector<std::string> fields;  // the complete set with one field replaced or added
    const char* errors;
    const char* unrecognised;
  };
  const std::vector<Case> cases = {
      {.name = "kind not admitted",
       .fields = allBut("KIND", {"KIND FUNCTIONS"}),
       .errors = "10:5 E33 value of KIND not admitted: FUNCTIONS\n",
       .unrecognised = ""},
      {.name = "level not admitted",
       .fields = allBut("LEVEL", {"LEVEL PLANT"}),
       .errors = "10:6 E33 value of LEVEL not admitted: PLANT\n",
       .unrecognised = ""},
      {.name = "kind twice",
       .fields = allBut("-", {"KIND SCOPE"}),
       .errors = "11:0 E33 field KIND repeated in EXTENSION slow: the first is at line 4\n",
       .unrecognised = ""},
      {.name = "kind of two words",
       .fields = allBut("KIND", {"KIND A B"}),
       .errors = "3:0 E33 field KIND is missing in EXTENSION slow\n",
       .unrecognised = "10"},
      {.name = "kind as string",
       .fields = allBut("KIND", {"KIND \"PATTERN\""}),
       .errors = "3:0 E33 field KIND is missing in EXTENSION slow\n",
       .unrecognised = "10"},
      {.name = "repeated parameter",
       .fields = allBut("PARAMS", {"PARAMS (p : Property, p : Integer)"}),
       .errors = "10:22 E01 name already used at line 10: p\n",
       .unrecognised = ""},
      {.name = "function without result",
       .fields = {"KIND FUNCTION", "LEVEL CSC", "PARAMS (n : Integer)", "FORM \"slow n\"",
                  "MEANING \"m\"", "VERIFY V2 INSPECTION \"i\"", "SOURCE \"s\""},
       .errors =
           "6:0 E33 EXTENSION slow has KIND FUNCTION: after PARAMS the result type is needed, "
           "PARAMS (…) : Type\n",
       .unrecognised = ""},
      {.name = "function with result",
       .fields = {"KIND FUNCTION", "LEVEL CSC", "PARAMS (n : Integer) : Integer", "FORM \"slow n\"",
                  "MEANING \"m\"", "VERIFY V2 INSPECTION \"i\"", "SOURCE \"s\""},
       .errors = "",
       .unrecognised = ""},
      {.name = "params shapes not read",
       .fields =
           allBut("PARAMS", {"PARAMS p : Integer", "PARAMS (p Integer)", "PARAMS (p : Integer",
                             "PARAMS (p : Integer;)", "PARAMS (END : Integer)",
                             "PARAMS (p : Integer) : ", "PARAMS (p : Integer) x"}),
       .errors = "3:0 E33 field PARAMS is missing in EXTENSION slow\n",
       .unrecognised = "10 11 12 13 14 15 16"},
      {.name = "form with another first word",
       .fields = allBut("FORM", {"FORM \"quick p\""}),
       .errors = "10:0 E33 FORM must begin with the name of the extension: slow\n",
       .unrecognised = ""},
      {.name = "form without the parameter",
       .fields = allBut("FORM", {"FORM \"slow q\""}),
       .errors = "10:0 E33 the parameter p must appear once in FORM\n",
       .unrecognised = ""},
      {.name = "form with the parameter twice",
       .fields = allBut("FORM", {"FORM \"slow p p\""}),
       .errors = "10:0 E33 the parameter p must appear once in FORM\n",
       .unrecognised = ""},
      {.name = "verify unknown check",
       .fields = allBut("VERIFY", {"VERIFY V1 C1, C9"}),
       .errors = "10:14 E33 VERIFY V1 names a check that does not exist: C9\n",
       .unrecognised = ""},
      {.name = "verify with judgement",
       .fields = allBut("VERIFY", {"VERIFY V1 C1 ; V2 \"why\""}),
       .errors = "",
       .unrecognised = ""},
      {.name = "verify shapes not read",
       .fields =
           allBut("VERIFY", {"VERIFY V2 JUDGEMENT", "VERIFY V1", "VERIFY V1 C1,", "VERIFY V1 C1 C2",
                             "VERIFY V1 C1 ; V2", "VERIFY V3 C1", "VERIFY V1 C9 ;"}),
       .errors = "3:0 E33 field VERIFY is missing in EXTENSION slow\n",
       .unrecognised = "10 11 12 13 14 15 16"},
      {.name = "reduces without to",
       .fields = allBut("-", {"REDUCES ALWAYS p"}),
       .errors = "",
       .unrecognised = "11"},
      {.name = "reduces twice",
       .fields = allBut("-", {"REDUCES TO ALWAYS zz", "REDUCES TO NEVER p"}),
       .errors =
           "11:18 E35 REDUCES TO names zz: it is not a word of the language, a parameter or an "
           "extension of PROFILE T\n"
           "12:0 E33 field REDUCES TO repeated in EXTENSION slow: the first is at line 11\n",
       .unrecognised = ""},
      {.name = "end with another word",
       .fields = allBut("-", {"END EXTENSION"}),
       .errors = "",
       .unrecognised = "11"},
      {.name = "other statements",
       .fields = allBut("-", {"GUARANTEE G1: VERBAL \"x\"", "STATUS HYPOTHESIS"}),
       .errors = "",
       .unrecognised = "11 12"},
  };
  // A case checks errors and unrecognised lines together, since an unread line may give no error:
  // "END EXTENSION" shows up only in the second list, and the plain END after it still closes the
  // extension.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileResult r = profileWith(c.fields);
    EXPECT_EQ(extensionErrors(r), c.errors);
    EXPECT_EQ(unrecognisedLines(r), c.unrecognised);
  }
}

// The first LEVEL, FORM and PARAMS win over the later ones. VERIFY differs, because its lines add
// up. Only the stored values are compared here, not the errors.
TEST(ExtensionFields, ValuesAreTakenFromTheFirstStatement) {
  const FileResult r =
      profileWith(allBut("-", {"LEVEL ENTITY", "FORM \"slow p q\"", "PARAMS (q : Duration)",
                               "VERIFY V1 C2", "VERIFY V1 C3, C2"}));
  const ExtensionEntry& e = ext(r);
  EXPECT_EQ(blockKindWord(e.level), "CSC");
  EXPECT_EQ(e.formText, "slow p");
  ASSERT_EQ(e.params.size(), 1u);
  EXPECT_EQ(e.params[0].name, "p");
  // The check names of every VERIFY V1 are kept, repeats included.
  EXPECT_EQ(e.verifyChecks, (std::vector<std::string>{"C2", "C3", "C2"}));
}

TEST(ExtensionFields, ParameterCategoriesAndTypes) {
  const FileResult r = profileWith(
      allBut("PARAMS", {"PARAMS (e : Event, d : Duration, n : Integer, s : Sequence of Integer) : "
                        "Boolean"}));
  const ExtensionEntry& e = ext(r);
  ASSERT_EQ(e.params.size(), 4u);
  EXPECT_EQ(e.params[0].category, ParamCategory::Event);
  // Event is a category without a type, so the pointer is null and must not be followed. Duration
  // has both a category and a type, while Integer and Sequence of Integer have a type only.
  EXPECT_EQ(e.params[0].ty, nullptr);
  EXPECT_EQ(e.params[1].category, ParamCategory::Duration);
  ASSERT_NE(e.params[1].ty, nullptr);
  EXPECT_EQ(e.params[1].ty->kind, TyKind::Duration);
  EXPECT_EQ(e.params[2].category, std::nullopt);
  ASSERT_NE(e.params[2].ty, nullptr);
  EXPECT_EQ(e.params[2].ty->kind, TyKind::Integer);
  ASSERT_NE(e.params[3].ty, nullptr);
  EXPECT_EQ(e.params[3].ty->kind, TyKind::Sequence);
  ASSERT_NE(e.result, nullptr);
  EXPECT_EQ(e.result->kind, TyKind::Boolean);
}

TEST(ExtensionFields, UnitOfADurationIsNoParameter) {
  // A parameter named s right after a number is the unit, not the parameter.
  auto withForm = [](const std::string& form) {
    return profileWith({"KIND PATTERN", "LEVEL CSC", "PARAMS (s : Condition)", form,
                        "MEANING \"m\"", "VERIFY V2 JUDGEMENT \"j\"", "SOURCE \"s\""});
  };
  // The first s follows the number 5 and is taken as its unit, so only the second counts and the
  // parameter appears once, as required. Without that second s the count is zero, the same as for
  // a form that never mentions it.
  EXPECT_EQ(extensionErrors(withForm("FORM \"slow 5 s s\"")), "");
  EXPECT_EQ(extensionErrors(withForm("FORM \"slow 5 s\"")),
            "7:0 E33 the parameter s must appear once in FORM\n");
  EXPECT_EQ(extensionErrors(withForm("FORM \"slow\"")),
            "7:0 E33 the parameter s must appear once in FORM\n");
}

TEST(ExtensionFields, ReductionIsKept) {
  // A reduction naming an unknown word is reported by the profile checks, and kept.
  const FileResult r = profileWith(allBut("-", {"REDUCES TO ALWAYS zz"}));
  const ExtensionEntry& e = ext(r);
  // The stored tokens begin after REDUCES TO, so only ALWAYS and zz remain.
  ASSERT_EQ(e.reduction.size(), 2u);
  EXPECT_EQ(e.reduction[1].text, "zz");
  EXPECT_TRUE(e.reduced);
  EXPECT_EQ(e.reductionLine, 11);
  EXPECT_EQ(e.reductionColumn, 0);
  EXPECT_EQ(e.reductionStatementLine, 11);
}

TEST(ExtensionFields, InvalidHeaderIsNamedQuestionMark) {
  // A name of two words is no valid header, yet the fields below are still checked, with "?"
  // standing for the name. The test searches for single messages because the header may bring
  // errors of its own.
  const FileResult r = profileWith({"KIND PATTERN", "KIND SCOPE"}, "a b");
  EXPECT_NE(extensionErrors(r).find("field KIND repeated in EXTENSION ?: the first is at line 4"),
            std::string::npos);
  EXPECT_NE(extensionErrors(r).find("field LEVEL is missing in EXTENSION ?"), std::string::npos);
}

TEST(ExtensionFields, ItalianMessages) {
  // The guard ends with the lambda, before the comparison. The messages stay Italian because they
  // are stored as finished text during the analysis.
  const FileResult r = [] {
    const testutil::LangGuard italian(Lang::Italian);
    return profileWith({"KIND PATTERN", "LEVEL CSC", "PARAMS (p : Property)", "FORM \"slow p\"",
                        "MEANING \"m\"", "VERIFY V1 C0", "SOURCE \"s\"", "SOURCE \"t\""});
  }();
  EXPECT_EQ(extensionErrors(r),
            "9:10 E33 VERIFY V1 nomina un controllo che non esiste: C0\n"
            "11:0 E33 campo SOURCE ripetuto nell'EXTENSION slow: il primo è alla riga 10\n");
}

}  // namespace
