/*
 * Checks the parts of a save that work on text alone: numbering the changed lines, cutting a text
 * into lines, quoting strings for JSON, and building the one-line answer and the usage text. The
 * tests call these functions directly on values in memory, with no child process. Most walk a
 * table of cases and print the case's name or text on failure, so a new case is one more row.
 */
#include "save/save.h"

#include <gtest/gtest.h>

#include "test_util.h"
#include "testi.h"

namespace {

// Counts from 1, so "line N" sits at index N - 1. A shorter result is a prefix of a longer one,
// which lets numbered(2) stand for numbered(3) with its last line deleted.
std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

TEST(ChangedLines, Table) {
  const auto ten = numbered(10);
  // Takes the vector by value: the edit works on a copy, and ten stays whole for the rows after
  // it.
  auto with = [&](std::vector<std::string> v, auto edit) {
    edit(v);
    return v;
  };
  struct Case {
    const char* name;
    std::vector<std::string> oldLines, newLines;
    std::vector<std::int64_t> want;
  } cases[] = {
      {.name = "two changed in place",
       .oldLines = numbered(6),
       .newLines = with(numbered(6),
                        [](auto& v) {
                          v[1] = "x";
                          v[4] = "y";
                        }),
       .want = {2, 5}},
      {.name = "one inserted after line 3",
       .oldLines = ten,
       .newLines = with(ten, [](auto& v) { v.insert(v.begin() + 3, "new"); }),
       .want = {4}},
      {.name = "lines 4 and 5 deleted",
       .oldLines = ten,
       .newLines = with(ten, [](auto& v) { v.erase(v.begin() + 3, v.begin() + 5); }),
       .want = {4}},
      {.name = "last of three deleted",
       .oldLines = numbered(3),
       .newLines = numbered(2),
       .want = {2}},
      {.name = "first deleted",
       .oldLines = numbered(3),
       .newLines = with(numbered(3), [](auto& v) { v.erase(v.begin()); }),
       .want = {1}},
      {.name = "equal", .oldLines = ten, .newLines = ten, .want = {}},
      {.name = "created", .oldLines = {}, .newLines = numbered(3), .want = {1, 2, 3}},
      {.name = "everything deleted", .oldLines = numbered(3), .newLines = {}, .want = {}},
      // Prefix and suffix never overlap: a repeated line is counted once.
      {.name = "repeated line doubled",
       .oldLines = {"a", "b", "a"},
       .newLines = {"a", "b", "a", "b", "a"},
       .want = {4, 5}},
      {.name = "same line added", .oldLines = {"a", "a"}, .newLines = {"a", "a", "a"}, .want = {3}},
      {.name = "block replaced by a longer one",
       .oldLines = {"a", "x", "z"},
       .newLines = {"a", "p", "q", "z"},
       .want = {2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(changedLines(c.oldLines, c.newLines), c.want) << c.name;
}

TEST(SaveLines, BreaksAtEveryLineEnd) {
  struct Case {
    std::string text;
    // Matters for the empty text alone: no lines, or one empty line.
    bool emptyIsLine;
    std::vector<std::string> want;
  } cases[] = {
      {.text = "", .emptyIsLine = false, .want = {}},
      {.text = "", .emptyIsLine = true, .want = {""}},
      {.text = "a", .emptyIsLine = false, .want = {"a"}},
      {.text = "a\n", .emptyIsLine = false, .want = {"a", ""}},
      {.text = "a\r\nb\rc\nd", .emptyIsLine = false, .want = {"a", "b", "c", "d"}},
      {.text = "\r\r\n\n", .emptyIsLine = false, .want = {"", "", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(saveLines(c.text, c.emptyIsLine), c.want) << c.text;
}

// Other control bytes, 0x7f included, take the four-digit form, even backspace and form feed, for
// which JSON has short forms.
TEST(JstrSave, ShortFormsOnlyForTabLineFeedReturn) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {.text = "plain", .want = "\"plain\""},
      {.text = "a\tb\nc\rd", .want = "\"a\\tb\\nc\\rd\""},
      {.text = "\b\f", .want = "\"\\u0008\\u000c\""},
      {.text = std::string("\0\x1f\x7f", 3), .want = "\"\\u0000\\u001f\\u007f\""},
      {.text = "\"\\/", .want = "\"\\\"\\\\/\""},
      {.text = "città €", .want = "\"città €\""},
      {.text = "\xff", .want = "\"\xff\""},  // bytes pass through as they are
  };
  for (const auto& c : cases) EXPECT_EQ(jstrSave(c.text), c.want) << c.text;
}

TEST(SaveAnswer, OneLineInFixedOrder) {
  ErrorInfo e1{3, 4, "E02", "a\tb\fc", "", 0};
  ErrorInfo e2{0, 0, "E11", "whole", "", 1};
  EXPECT_EQ(saveAnswer("docs/Pump.csc", "", {2, 5}, {e1, e2}),
            "{\"forma\": \"vorn-save\", \"versione\": 1, \"file\": \"Pump.csc\", "
            "\"righe_cambiate\": [2, 5], \"impronta\": "
            "\"sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\", "
            "\"errori\": [{\"riga\": 3, \"codice\": \"E02\", \"messaggio\": \"a\\tb\\u000cc\"}, "
            "{\"riga\": 0, \"codice\": \"E11\", \"messaggio\": \"whole\"}]}\n");
  // Empty lists are still written, as [].
  EXPECT_EQ(saveAnswer("x", "", {}, {}),
            "{\"forma\": \"vorn-save\", \"versione\": 1, \"file\": \"x\", \"righe_cambiate\": [], "
            "\"impronta\": "
            "\"sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\", "
            "\"errori\": []}\n");
}

TEST(UsoSave, UsageWithoutItsLastLineFeed) {
  for (Lang l : {Lang::English, Lang::Italian}) {
    const testutil::LangGuard lang(l);
    const std::string full = testo(Msg::saveUsage);
    EXPECT_EQ(usoSave() + "\n", full);
    // The closing parenthesis shows that no second line feed was left behind.
    EXPECT_EQ(usoSave().back(), ')');
  }
}

}  // namespace
