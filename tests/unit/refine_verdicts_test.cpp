// Verdicts: the reason table against the catalogue, the shared text checks at their limits, and
// the text of a reason in both languages.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "refine/verdicts.h"
#include "testi.h"

namespace {

// The position in the table fixes the catalogue id: index 0 gives 415, index 32 gives 447. A
// reason inserted in the middle moves the ids of all that follow, so table and catalogue must
// change together.
TEST(Verdicts, TheReasonTable) {
  const auto& all = allReasons();
  ASSERT_EQ(all.size(), 34u);
  std::set<std::string_view> keys;
  for (std::size_t k = 0; k < all.size(); ++k) {
    const std::string_view key = reasonKey(all[k]);
    // insert() gives false as its second value when the key was already there, which catches two
    // reasons sharing one key.
    EXPECT_TRUE(keys.insert(key).second) << key;
    EXPECT_EQ(key.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos);
    // The catalogue ids run 415 to 447 in table order; the contract refusal has 479.
    EXPECT_EQ(static_cast<int>(reasonMsg(all[k])), k < 33 ? 415 + static_cast<int>(k) : 479);
  }
  EXPECT_EQ(reasonKey(all.front()), "testo_vuoto");
  EXPECT_EQ(reasonKey(all[32]), "id_gia_usato_proposta");
  EXPECT_EQ(reasonKey(all.back()), "riga_contratto");
  EXPECT_EQ(reasonKey(Reason::none), "");
}

// The first failing check decides the reason: a text with both quotes and a line break is reported
// for its quotes.
TEST(Verdicts, TheTextChecksInOrder) {
  const std::string e = "\xC3\xA9";  // one code point, two bytes
  std::string t1000;
  // 1000 code points make 2000 bytes, and the text is still accepted: the limit counts code
  // points. One "x" more gives 1001, the number passed on as the argument.
  for (int k = 0; k < 1000; ++k) t1000 += e;
  struct Case {
    // The defaults pass every check, so a row sets only the fields it is about.
    std::string testo, verifica = "JUDGEMENT", verificaTesto = "look";
    std::string key;
    std::vector<std::string> args{};
  } cases[] = {
      {.testo = "ok", .key = ""},
      {.testo = " \t ", .key = "testo_vuoto"},
      {.testo = "a \"b\"\nc", .key = "testo_con_virgolette"},
      {.testo = "a\nb", .key = "testo_su_piu_righe"},
      {.testo = t1000, .key = ""},
      {.testo = t1000 + "x", .key = "testo_troppo_lungo", .args = {"1001"}},
      {.testo = "ok", .verifica = " JUDGEMENT", .key = "verifica_non_valida", .args = {" JUDGEMENT"}},
      {.testo = "ok", .verifica = "inspection", .key = "verifica_non_valida", .args = {"inspection"}},
      {.testo = "ok", .verifica = "INSPECTION", .key = ""},
      {.testo = "ok", .verificaTesto = "\t", .key = "verifica_testo_vuoto"},
      {.testo = "ok", .verificaTesto = "\"x\"", .key = "verifica_testo_con_virgolette"},
      {.testo = "ok", .verificaTesto = "x\ny", .key = "verifica_testo_su_piu_righe"},
      {.testo = "ok", .verificaTesto = std::string(300, 'v'), .key = ""},
      {.testo = "ok", .verificaTesto = std::string(301, 'v'), .key = "verifica_testo_troppo_lungo", .args = {"301"}},
      // The text is checked before the verification.
      {.testo = "", .verifica = "x", .key = "testo_vuoto"},
  };
  for (const Case& c : cases) {
    const ItemVerdict v = textReason(c.testo, c.verifica, c.verificaTesto);
    EXPECT_EQ(reasonKey(v.reason), c.key) << c.testo.substr(0, 20) << " " << c.verifica;
    // Accepted rows are compared too: they must carry no arguments.
    EXPECT_EQ(v.args, c.args);
  }
}

// The language is a global read when the text is made, so it is set before each group of checks.
TEST(Verdicts, ReasonTextInTheCatalogueLanguage) {
  lingua = Lang::English;
  EXPECT_EQ(ragioneTesto({}), "");
  // Arguments fill the text by position: "g1a1", then the level "2", then the base line "g1".
  EXPECT_EQ(ragioneTesto(ragione(Reason::dettagliaTroppoInBasso, {"g1a1", "2", "g1"})),
            "details g1a1, already at level 2 below the base line g1: at most two levels of "
            "DETAILS");
  // A missing argument gives nothing in its place.
  EXPECT_EQ(ragioneTesto(ragione(Reason::checkRifiutaRiga, {"E05"})), "check refuses the line: [E05] ");
  lingua = Lang::Italian;
  EXPECT_EQ(ragioneTesto(ragione(Reason::testoTroppoLungo, {"1001"})),
            "testo troppo lungo: 1001 caratteri, al più 1000");
  // The checks above are EXPECT, which does not leave the test on failure, so English is set again
  // even then.
  lingua = Lang::English;
}

}  // namespace
