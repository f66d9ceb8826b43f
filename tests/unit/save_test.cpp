#include "save/save.h"

#include <gtest/gtest.h>

#include "test_util.h"
#include "testi.h"

namespace {

std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

TEST(ChangedLines, Table) {
  const auto ten = numbered(10);
  auto with = [&](std::vector<std::string> v, auto edit) {
    edit(v);
    return v;
  };
  struct Case {
    const char* name;
    std::vector<std::string> oldLines, newLines;
    std::vector<std::int64_t> want;
  } cases[] = {
      {"two changed in place",
       numbered(6),
       with(numbered(6),
            [](auto& v) {
              v[1] = "x";
              v[4] = "y";
            }),
       {2, 5}},
      {"one inserted after line 3",
       ten,
       with(ten, [](auto& v) { v.insert(v.begin() + 3, "new"); }),
       {4}},
      {"lines 4 and 5 deleted",
       ten,
       with(ten, [](auto& v) { v.erase(v.begin() + 3, v.begin() + 5); }),
       {4}},
      {"last of three deleted", numbered(3), numbered(2), {2}},
      {"first deleted", numbered(3), with(numbered(3), [](auto& v) { v.erase(v.begin()); }), {1}},
      {"equal", ten, ten, {}},
      {"created", {}, numbered(3), {1, 2, 3}},
      {"everything deleted", numbered(3), {}, {}},
      // Prefix and suffix never overlap: a repeated line is counted once.
      {"repeated line doubled", {"a", "b", "a"}, {"a", "b", "a", "b", "a"}, {4, 5}},
      {"same line added", {"a", "a"}, {"a", "a", "a"}, {3}},
      {"block replaced by a longer one", {"a", "x", "z"}, {"a", "p", "q", "z"}, {2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(changedLines(c.oldLines, c.newLines), c.want) << c.name;
}

TEST(SaveLines, BreaksAtEveryLineEnd) {
  struct Case {
    std::string text;
    bool emptyIsLine;
    std::vector<std::string> want;
  } cases[] = {
      {"", false, {}},
      {"", true, {""}},
      {"a", false, {"a"}},
      {"a\n", false, {"a", ""}},
      {"a\r\nb\rc\nd", false, {"a", "b", "c", "d"}},
      {"\r\r\n\n", false, {"", "", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(saveLines(c.text, c.emptyIsLine), c.want) << c.text;
}

TEST(JstrSave, ShortFormsOnlyForTabLineFeedReturn) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"plain", "\"plain\""},         {"a\tb\nc\rd", "\"a\\tb\\nc\\rd\""},
      {"\b\f", "\"\\u0008\\u000c\""}, {std::string("\0\x1f\x7f", 3), "\"\\u0000\\u001f\\u007f\""},
      {"\"\\/", "\"\\\"\\\\/\""},     {"città €", "\"città €\""},
      {"\xff", "\"\xff\""},  // bytes pass through as they are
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
    EXPECT_EQ(usoSave().back(), ')');
  }
}

}  // namespace
