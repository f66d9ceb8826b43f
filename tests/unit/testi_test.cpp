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
      {"$1: $2", {"a", "b"}, "a: b"},
      {"$1: $2", {"a"}, "a: "},
      {"$$5", {}, "$5"},
      {"$$$1", {"x"}, "$x"},
      {"$$1", {"x"}, "$1"},
      {"end$", {}, "end$"},
      {"$0 and $x", {"a"}, "$0 and $x"},
      {"$1$1", {"ab"}, "abab"},
      {"$2 $1", {"a", "b"}, "b a"},
      {"$1", {"$2", "z"}, "$2"},
      {"$12", {"a"}, "a2"},
      {"$9", {}, ""},
      {"", {}, ""},
      {"$", {}, "$"},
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
