/*
 * Checks the editor's message texts: how componi fills the $1 to $9 places of a template, what the
 * Italian and English tables hold, and the codes of the languages. tx picks its text by the global
 * lingua at the moment of the call, so the tests set that variable first and switch it midway.
 * modello takes the language as an argument and does not need the switch.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ed_test_util.h"
#include "edtesti.h"

namespace {

std::string compose(std::string_view tmpl, std::vector<std::string> args) { return componi(tmpl, args); }

// The $1..$9 that a template uses.
std::set<char> placeholders(std::string_view t) {
  std::set<char> used;
  // Stopping one short of the end keeps t[i + 1] in range and leaves out a lone last "$". The sum
  // also avoids the wrap that size() - 1 would give on an empty text. In "$$1" the second dollar
  // is skipped with the first, so the 1 is not counted.
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != '$') continue;
    if (t[i + 1] >= '1' && t[i + 1] <= '9') used.insert(t[i + 1]);
    ++i;  // "$$" is one escaped dollar
  }
  return used;
}

TEST(EdTesti, PlaceholderRules) {
  struct Row {
    const char* tmpl;
    std::vector<std::string> args;
    const char* want;
  };
  // One digit is read after the dollar, so "$10" is $1 followed by a 0. A missing argument becomes
  // nothing: "$1-$2-$3" with only "a" gives "a--". Inserted arguments are not scanned again, so a
  // "$2" inside one stays.
  const Row rows[] = {
      {.tmpl = "$$5", .args = {}, .want = "$5"},
      {.tmpl = "$$1", .args = {"x"}, .want = "$1"},
      {.tmpl = "a $0 b", .args = {"x"}, .want = "a $0 b"},
      {.tmpl = "ends $", .args = {}, .want = "ends $"},
      {.tmpl = "$a $ b", .args = {}, .want = "$a $ b"},
      {.tmpl = "$1-$2-$3", .args = {"a"}, .want = "a--"},
      {.tmpl = "$2$1", .args = {"a", "b"}, .want = "ba"},
      {.tmpl = "[$1]", .args = {"$2 and $$"}, .want = "[$2 and $$]"},
      {.tmpl = "$9", .args = {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, .want = "nine"},
      {.tmpl = "$10", .args = {"one"}, .want = "one0"},
  };
  for (const Row& r : rows) EXPECT_EQ(compose(r.tmpl, r.args), r.want) << r.tmpl;
}

TEST(EdTesti, MessagesInBothLanguages) {
  edtest::LangGuard guard(Lang::English);
  const std::string six[] = {"vorn-check", "5", "/opt/vorn", "?", "\"5\"", "a.csc"};
  EXPECT_EQ(tx(Tx::reportFormUnknown, {six[0], six[1], six[2], six[3], six[4], six[5]}),
            "vorn-editor knows vorn-check version 5; /opt/vorn answers with form ?, version \"5\": "
            "I am not opening a.csc");
  EXPECT_EQ(tx(Tx::plain, {"$1 stays"}), "$1 stays");
  EXPECT_EQ(tx(Tx::usage), "usage: vorn-editor [--lang it|en] [--dir FOLDER] [NAME]");
  EXPECT_EQ(tx(Tx::sideProvided), " (provided)");
  lingua = Lang::Italian;
  EXPECT_EQ(tx(Tx::reportFormUnknown, {six[0], six[1], six[2], six[3], six[4], six[5]}),
            "vorn-editor conosce vorn-check versione 5; /opt/vorn risponde con forma ?, versione \"5\": "
            "non apro a.csc");
  EXPECT_EQ(tx(Tx::badLang, {"de"}), "vorn-editor: --lang accetta it oppure en: de");
  EXPECT_EQ(tx(Tx::entityNotFound, {"Motore", "/d"}), "vorn-editor: nessuna entità Motore in /d");
  EXPECT_EQ(tx(Tx::pendingLines, {"3"}), "; 3 righe restano da approvare");
}

TEST(EdTesti, TextsBuiltBeforeASwitchStayAsTheyWere) {
  edtest::LangGuard guard(Lang::English);
  std::string before = tx(Tx::folderNotFound, {"x"});
  lingua = Lang::Italian;
  EXPECT_EQ(before, "vorn-editor: folder not found: x");
  EXPECT_EQ(tx(Tx::folderNotFound, {"x"}), "vorn-editor: cartella non trovata: x");
}

// Every entry exists in both languages with the same placeholders, so no argument is lost
// in one of them.
TEST(EdTesti, EveryEntryHasBothLanguagesWithTheSamePlaceholders) {
  // Adding or removing an entry means changing this number too. The loop casts 0 to kTxCount - 1,
  // so the entries must be numbered without gaps.
  EXPECT_EQ(kTxCount, 254);
  for (int i = 0; i < kTxCount; ++i) {
    auto id = static_cast<Tx>(i);
    std::string_view it = modello(id, Lang::Italian), en = modello(id, Lang::English);
    EXPECT_FALSE(it.empty()) << i;
    EXPECT_FALSE(en.empty()) << i;
    // Sets are compared, so a translation may reorder or repeat its placeholders.
    EXPECT_EQ(placeholders(it), placeholders(en)) << i;
  }
}

TEST(EdTesti, LanguageWords) {
  EXPECT_EQ(langCode(Lang::English), "en");
  EXPECT_EQ(langCode(Lang::Italian), "it");
  // A value outside the two languages gives an empty code.
  EXPECT_EQ(langCode(static_cast<Lang>(7)), "");
}

}  // namespace
