#include "testi.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "test_util.h"

namespace {

std::set<char> placeholders(std::string_view t) {
  std::set<char> out;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] == '$' && t[i + 1] == '$') {
      ++i;
    } else if (t[i] == '$' && t[i + 1] >= '1' && t[i + 1] <= '9') {
      out.insert(t[i + 1]);
    }
  }
  return out;
}

TEST(Catalogue, EveryEntryHasTwoTextsWithTheSamePlaceholders) {
  for (int id = 0; id < kVociCount; ++id) {
    auto it = modello(static_cast<Msg>(id), Lang::Italian);
    auto en = modello(static_cast<Msg>(id), Lang::English);
    EXPECT_FALSE(it.empty()) << id;
    EXPECT_FALSE(en.empty()) << id;
    EXPECT_EQ(placeholders(it), placeholders(en)) << id;
  }
}

TEST(Catalogue, NewTemplateSizes) {
  // The document template composed with a four-letter name.
  EXPECT_EQ(compone(modello(Msg::newTemplate, Lang::English), {"Pump"}).size(), 777u);
  EXPECT_EQ(compone(modello(Msg::newTemplate, Lang::Italian), {"Pump"}).size(), 767u);
}

TEST(Compone, PlaceholderRules) {
  struct Case {
    const char* tmpl;
    std::vector<std::string> args;
    const char* want;
  } cases[] = {
      {.tmpl = "$1: $2", .args = {"a", "b"}, .want = "a: b"},
      {.tmpl = "$1: $2", .args = {"a"}, .want = "a: "},
      {.tmpl = "$$5", .args = {}, .want = "$5"},
      {.tmpl = "$$$1", .args = {"x"}, .want = "$x"},
      {.tmpl = "$$1", .args = {"x"}, .want = "$1"},
      {.tmpl = "end$", .args = {}, .want = "end$"},
      {.tmpl = "$0 and $x", .args = {"a"}, .want = "$0 and $x"},
      {.tmpl = "$1$1", .args = {"ab"}, .want = "abab"},
      {.tmpl = "$2 $1", .args = {"a", "b"}, .want = "b a"},
      {.tmpl = "$1", .args = {"$2", "z"}, .want = "$2"},
      {.tmpl = "$12", .args = {"a"}, .want = "a2"},
      {.tmpl = "$9", .args = {}, .want = ""},
      {.tmpl = "", .args = {}, .want = ""},
      {.tmpl = "$", .args = {}, .want = "$"},
  };
  for (const auto& c : cases) EXPECT_EQ(compone(c.tmpl, c.args), c.want) << c.tmpl;
}

TEST(Testo, FollowsTheCurrentLanguage) {
  std::string en = testo(Msg::fileNotFound, {"vorn check", "x"});
  {
    const testutil::LangGuard italian(Lang::Italian);
    EXPECT_EQ(testo(Msg::fileNotFound, {"vorn check", "x"}), "vorn check: file non trovato: x");
  }
  EXPECT_EQ(en, "vorn check: file not found: x");
  EXPECT_EQ(langCode(Lang::Italian), "it");
  EXPECT_EQ(langCode(Lang::English), "en");
  EXPECT_EQ(langCode(static_cast<Lang>(7)), "");
}

}  // namespace
