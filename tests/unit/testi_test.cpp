/*
 * Checks the message catalogue in English and Italian, and how its texts are composed. Two of the
 * tests walk the ids from 0 to kVociCount - 1, so a new entry is covered without a change here.
 * Templates come from modello with the language given, while testo follows the current language,
 * which the tests change through a scoped guard.
 */
#include "testi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "refine/settle.h"
#include "test_util.h"

namespace {

// The distinct digits 1 to 9 that follow an unescaped $. A set drops order and repeats, so a
// translation may move or repeat a placeholder but not lose one.
std::set<char> placeholders(std::string_view t) {
  std::set<char> out;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] == '$' && t[i + 1] == '$') {
      // Steps over the second $ of an escaped pair: $$1 gives no placeholder, while $$$1 gives 1.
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

// Every row that says a step wrote nothing, in either language, says "nothing else" once the
// step wrote as it finished an earlier write: no such words are left anywhere in it. A step that
// wrote nothing keeps its words as they are.
TEST(Catalogue, NoStepThatWroteWhileItSettledSaysItWroteNothing) {
  const auto lower = [](std::string t) {
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return t;
  };
  // The words, and what may follow them where they say "nothing else".
  const std::vector<std::pair<std::string, std::string>> nothing = {
      {"nothing written", ""}, {"writing nothing", " else"}, {"niente scritto", ""}, {"non scrivo niente", ""}};
  // True when a phrase occurs without its permitted ending. The search goes on past a permitted
  // one: after "writing nothing else", a plain "writing nothing" later in the same text is still
  // found.
  const auto saysNothing = [&](const std::string& text) {
    const std::string t = lower(text);
    for (const auto& [words, otherwise] : nothing)
      for (std::size_t at = t.find(words); at != std::string::npos; at = t.find(words, at + 1))
        if (otherwise.empty() || t.compare(at + words.size(), otherwise.size(), otherwise) != 0) return true;
    return false;
  };
  // The rows that are those words themselves, said by no step.
  const std::set<Msg> words = {Msg::nothingWrittenWords, Msg::nothingElseWrittenWords, Msg::writingNothingElse};
  int rows = 0;
  for (const Lang lang : {Lang::English, Lang::Italian}) {
    // afterSettledWrite takes no language, so the current one is set to that of the row.
    testutil::LangGuard guard(lang);
    for (int id = 0; id < kVociCount; ++id) {
      const std::string text(modello(static_cast<Msg>(id), lang));
      EXPECT_EQ(afterSettledWrite(false, text), text) << id;
      if (words.count(static_cast<Msg>(id)) || !saysNothing(text)) continue;
      ++rows;
      const std::string said = afterSettledWrite(true, text);
      EXPECT_FALSE(saysNothing(said)) << id << ": " << said;
      EXPECT_EQ(afterSettledWrite(true, said), said) << id;
    }
  }
  // Counted over both languages. Without this floor the loop would pass with nothing tested if the
  // phrases stopped matching the catalogue.
  EXPECT_GE(rows, 40);
}

TEST(Catalogue, NewTemplateSizes) {
  // The document template composed with a four-letter name.
  EXPECT_EQ(compone(modello(Msg::newTemplate, Lang::English), {"Pump"}).size(), 777u);
  EXPECT_EQ(compone(modello(Msg::newTemplate, Lang::Italian), {"Pump"}).size(), 767u);
}

// Templates are read once, left to right: $$$1 is an escaped $ and then $1, $12 is $1 and then a
// 2, and a $2 that comes in as an argument stays as it is. A missing argument gives empty text.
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
  // Composed before the guard changes the language and compared after its scope ends.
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
