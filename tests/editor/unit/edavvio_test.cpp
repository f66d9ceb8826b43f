/*
 * Checks the helpers that run when the editor starts, each through a table or list of inputs with
 * the result expected. Arguments become an EditorOptions, two sets of rules judge entity names and
 * file names, and the language comes from four candidates in order or from the locale variables.
 * Only the locale test changes state outside itself, since it sets environment variables for each
 * row. Failure messages carry the row's input, because rows share one assertion line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ed_test_util.h"
#include "edavvio.h"
#include "edlinea.h"

namespace {

TEST(LeggiArgomenti, Table) {
  // One length on each side of the limit nomeValido keeps. Both are accepted as arguments, so
  // leggiArgomenti is looser than nomeValido about length.
  const std::string n64(64, 'a'), n65(65, 'a');
  struct Row {
    std::vector<std::string> args;
    // Fields a row leaves out keep the defaults of EditorOptions, so {} is the expectation for a
    // plain usage error.
    EditorOptions want;
  };
  // In the accepted rows --lang comes first or not at all, and needsChooser is true exactly when
  // no --dir was given. --dir takes the next word even if it looks like an option: "--dir --lang"
  // gives the folder "--lang".
  const Row rows[] = {
      {.args = {}, .want = {.ok = true, .needsChooser = true}},
      {.args = {"--lang", "it"}, .want = {.ok = true, .lang = "it", .needsChooser = true}},
      {.args = {"--lang", "en", "--dir", "d", "N"}, .want = {.ok = true, .lang = "en", .dir = "d", .name = "N"}},
      {.args = {"N", "--dir", "d"}, .want = {.ok = true, .dir = "d", .name = "N"}},
      {.args = {"--dir", "d", "N"}, .want = {.ok = true, .dir = "d", .name = "N"}},
      {.args = {"Motore_2"}, .want = {.ok = true, .needsChooser = true, .name = "Motore_2"}},
      {.args = {"--dir", "-x"}, .want = {.ok = true, .dir = "-x"}},
      {.args = {"--dir", "--lang"}, .want = {.ok = true, .dir = "--lang"}},
      {.args = {"--dir", "with space/"}, .want = {.ok = true, .dir = "with space/"}},
      {.args = {n64}, .want = {.ok = true, .needsChooser = true, .name = n64}},
      // The entity to choose exists: every name the tool takes.
      {.args = {n65}, .want = {.ok = true, .needsChooser = true, .name = n65}},
      {.args = {"_a"}, .want = {.ok = true, .needsChooser = true, .name = "_a"}},
      {.args = {"Unit\xC3\xA0"}, .want = {.ok = true, .needsChooser = true, .name = "Unit\xC3\xA0"}},
      // As it always was: the start then says that the folder has no such entity.
      {.args = {"END"}, .want = {.ok = true, .needsChooser = true, .name = "END"}},
      // --lang with a bad value: parsing stops there, whatever follows.
      {.args = {"--lang", "de"}, .want = {.badLang = true, .badLangValue = "de"}},
      {.args = {"--lang", "IT", "-x"}, .want = {.badLang = true, .badLangValue = "IT"}},
      {.args = {"--lang", ""}, .want = {.badLang = true, .badLangValue = ""}},
      {.args = {"--lang", "--dir"}, .want = {.badLang = true, .badLangValue = "--dir"}},
      // Usage errors: nothing more than "not ok" (fields read so far may stay set).
      {.args = {"--lang"}, .want = {}},
      {.args = {"--dir", "X", "--lang", "it"}, .want = {.dir = "X"}},
      {.args = {"--lang", "it", "--lang", "en"}, .want = {.lang = "it"}},
      {.args = {"--dir", ""}, .want = {}},
      {.args = {"--dir", "A", "--dir", "B"}, .want = {.dir = "A"}},
      {.args = {"--dir"}, .want = {}},
      {.args = {"N", "--dir"}, .want = {.name = "N"}},
      {.args = {"-x"}, .want = {}},
      {.args = {"-"}, .want = {}},
      {.args = {"A", "B"}, .want = {.name = "A"}},
      {.args = {"1abc"}, .want = {}},
      {.args = {"a-b"}, .want = {}},
      {.args = {"a b"}, .want = {}},
      {.args = {""}, .want = {}},
      {.args = {"--help"}, .want = {}},
  };
  for (const Row& r : rows) {
    std::string where;
    // Brackets keep empty and blank arguments visible: "--lang" with "" prints as "[--lang] [] ".
    for (auto& a : r.args) where += "[" + a + "] ";
    EditorOptions got = leggiArgomenti(r.args);
    EXPECT_EQ(got.ok, r.want.ok) << where;
    EXPECT_EQ(got.badLang, r.want.badLang) << where;
    EXPECT_EQ(got.badLangValue, r.want.badLangValue) << where;
    // After a refusal the remaining fields are not compared, so .dir = "X" in a refused row
    // documents the parse without being checked.
    if (!r.want.ok) continue;
    EXPECT_EQ(got.lang, r.want.lang) << where;
    EXPECT_EQ(got.dir, r.want.dir) << where;
    EXPECT_EQ(got.needsChooser, r.want.needsChooser) << where;
    EXPECT_EQ(got.name, r.want.name) << where;
  }
}

// A digit may follow the first character but not be it: "Z9_" passes and "9a" fails. Length 64 is
// the last one accepted.
TEST(NomeValido, Limits) {
  EXPECT_TRUE(nomeValido("a"));
  EXPECT_TRUE(nomeValido("Z9_"));
  EXPECT_TRUE(nomeValido(std::string(64, 'x')));
  EXPECT_FALSE(nomeValido(std::string(65, 'x')));
  EXPECT_FALSE(nomeValido(""));
  EXPECT_FALSE(nomeValido("9a"));
  EXPECT_FALSE(nomeValido("a b"));
  EXPECT_FALSE(nomeValido("città"));  // ASCII only
}

// The first candidate that is exactly "it" or "en" wins; nothing is trimmed or folded.
TEST(SceltaLingua, FirstExactWordWins) {
  struct Row {
    const char* a;
    const char* b;
    const char* c;
    const char* d;
    Lang want;
  };
  // A word that does not match is skipped, not treated as an error: with "", "", "IT", "it" the
  // fourth decides. When none matches, the result is English.
  const Row rows[] = {
      {.a = "en", .b = "it", .c = "it", .d = "it", .want = Lang::English},
      {.a = "", .b = "it", .c = "en", .d = "en", .want = Lang::Italian},
      {.a = "", .b = "", .c = "it", .d = "en", .want = Lang::Italian},
      {.a = "", .b = "", .c = "IT", .d = "it", .want = Lang::Italian},
      {.a = "", .b = "", .c = "IT", .d = "en", .want = Lang::English},
      {.a = "", .b = " it", .c = "it ", .d = "", .want = Lang::English},
      {.a = "de", .b = "fr", .c = "", .d = "", .want = Lang::English},
      {.a = "", .b = "", .c = "", .d = "it", .want = Lang::Italian},
  };
  for (const Row& r : rows)
    EXPECT_EQ(sceltaLingua(r.a, r.b, r.c, r.d), r.want) << r.a << "|" << r.b << "|" << r.c << "|" << r.d;
}

// LC_ALL comes before LC_MESSAGES, and that before LANG. The first one with a non-empty value
// settles the answer even when it is not Italian: "C" in LC_ALL gives "en" although the other two
// say it_IT.
TEST(LinguaSistema, FirstLocaleVariableSet) {
  struct Row {
    // Both nullopt and an empty string pass the decision on to the next variable.
    std::optional<std::string> lcAll, lcMessages, lang;
    const char* want;
  };
  // The language part must be exactly "it" in lower case; a territory or modifier may follow, as
  // in "it_CH@euro", but "italian" and "IT_it" give "en".
  const Row rows[] = {
      {.lcAll = "it_IT.UTF-8", .lcMessages = "en_US", .lang = "en_US", .want = "it"},
      {.lcAll = "", .lcMessages = "it", .lang = "en_US", .want = "it"},
      {.lcAll = std::nullopt, .lcMessages = std::nullopt, .lang = "it_CH@euro", .want = "it"},
      {.lcAll = "en_GB", .lcMessages = "it_IT", .lang = "it_IT", .want = "en"},
      {.lcAll = "C", .lcMessages = "it_IT", .lang = "it_IT", .want = "en"},
      {.lcAll = "italian", .lcMessages = std::nullopt, .lang = std::nullopt, .want = "en"},
      {.lcAll = "IT_it", .lcMessages = std::nullopt, .lang = std::nullopt, .want = "en"},
      {.lcAll = std::nullopt, .lcMessages = std::nullopt, .lang = std::nullopt, .want = "en"},
  };
  for (const Row& r : rows) {
    // The guard needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, before linguaSistema reads the variables.
    edtest::EnvGuard env({{"LC_ALL", r.lcAll}, {"LC_MESSAGES", r.lcMessages}, {"LANG", r.lang}});
    EXPECT_EQ(linguaSistema(), r.want) << r.lcAll.value_or("-") << " " << r.lcMessages.value_or("-");
  }
}

TEST(NomiDiFile, DeviceNamesAndAcceptableNames) {
  // Case is ignored, and so is everything from the first dot on, along with blanks just before it:
  // "CON .csc" counts as CON and "aux.a.b" as AUX.
  for (const char* dev : {"con", "Con.csc", "CON .csc", "lpt1", "COM9.txt", "nul", "aux.a.b", "PRN"})
    EXPECT_TRUE(nomeDispositivoWindows(dev)) << dev;
  // COM and LPT need exactly one digit from 1 to 9, and a leading blank makes a different name.
  for (const char* not_dev : {"COM0", "COM10", "CONX", " CON", "CO", "LPT", "con1", ""})
    EXPECT_FALSE(nomeDispositivoWindows(not_dev)) << not_dev;
  // Separators, a colon and the empty name are refused, as are device names with or without an
  // extension.
  for (const char* bad : {"", "a/b", "C:x", "a\\b", "nul", "COM3.csc"})
    EXPECT_FALSE(nomeFileAccettabile(bad)) << bad;
  // A leading dot or hyphen is fine in a file name, though leggiArgomenti refuses "-x" as an
  // entity name.
  for (const char* good : {"Nome_1", "con1", "a.csc", ".csc", "-a.csc"})
    EXPECT_TRUE(nomeFileAccettabile(good)) << good;
}

}  // namespace
