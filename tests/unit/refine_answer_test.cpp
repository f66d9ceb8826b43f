// The answer check: one fixture per message family, for the CSC and the ENTITY form, and what
// a valid answer fills in.
#include <gtest/gtest.h>

#include "refine/answer.h"
#include "testi.h"

namespace {

// Each member is raw JSON text that goes into the answer as it stands, which lets a case pass an
// object, null or a bare number where a list belongs. The default is an empty list, so a case
// names just the list it is about; designated initialisers have to keep this order.
struct Lists {
  std::string domande = "[]";
  std::string proposte = "[]";
  std::string nuove = "[]";
  std::string sostituzioni = "[]";
  std::string interfaccia = "[]";
};

// A CSC answer ("vorn-refine-5") with the given lists.
std::string csc(const Lists& l) {
  // The place of formato is fixed, as some cases edit the finished text by offset: byte 25 is the
  // digit of the format, and the 15 bytes from 12 are the whole quoted value. Changing the start
  // of this text or of the ENTITY form moves those places.
  return R"({"formato": "vorn-refine-5", "domande": )" + l.domande + R"(, "proposte": )" +
         l.proposte + R"(, "nuove_csc": )" + l.nuove + R"(, "sostituzioni": )" + l.sostituzioni +
         R"(, "interfaccia": )" + l.interfaccia + "}";
}

// An ENTITY answer ("vorn-refine-4"): no interface list.
std::string entity(const Lists& l) {
  return R"({"formato": "vorn-refine-4", "domande": )" + l.domande + R"(, "proposte": )" +
         l.proposte + R"(, "nuove_csc": )" + l.nuove + R"(, "sostituzioni": )" + l.sostituzioni +
         "}";
}

// The same item is repeated, which is enough to pass a limit: the count is reported before the
// repeated ids or names are. A count of 0 gives an empty list.
std::string jsonList(const std::string& item, int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + item;
  return out + "]";
}

// These five items are valid as they stand, one for each list, so that a case built from them
// fails for the one fault it adds.
const std::string kQ = R"({"testo": "Which?", "scelte": ["a", "b"]})";
const std::string kP =
    R"({"tipo": "GUARANTEE", "id": "G1", "dettaglia": "", "testo": "t", "verifica": "JUDGEMENT", "verifica_testo": "v"})";
const std::string kC = R"({"nome": "Pump", "motivo": "m"})";
// A replacement names an existing id and has neither tipo nor dettaglia, unlike a proposal.
const std::string kS =
    R"({"id": "G1", "testo": "t", "verifica": "INSPECTION", "verifica_testo": "v"})";
const std::string kI = R"({"riga": "STATE s: Integer", "motivo": "m"})";

// Repeats the bytes without a separator. With a letter of two bytes, 301 copies make 602 bytes but
// 301 characters, which shows that the length limit counts characters.
std::string many(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Only the first problem is reported, so several cases hold two faults to fix the order. An
// unknown key comes before a missing one, and a missing key before a wrong format. Among six
// questions, one that is not an object is reported before the count, but the count before a key
// missing inside one. A wrong type in proposte comes before a control character in domande.
TEST(RefineAnswer, FirstProblemOfEachFamily) {
  struct Case {
    // The whole text has to be the JSON object: a code fence, a sentence in front or a byte-order
    // mark is refused, while blanks and line ends around it are accepted, as the valid answer
    // further down shows.
    std::string text;
    // Says which form the text is checked as, not which function built it. An ENTITY text checked
    // as a CSC lacks interfaccia, and one checked as an ENTITY with that key added has an unknown
    // key.
    bool entity = false;
    // Places in a message count from 1, so domande[2] is the second question. An unknown key of
    // 100 letters is cut to 80 followed by an ellipsis. Control characters include the direction
    // marks U+202E and U+2066 and the two-byte U+0085, whether written raw or as a JSON escape.
    std::string message;
  } cases[] = {
      {.text = "{\"formato\": \"\xff\"}", .message = "is not valid UTF-8"},
      {.text = "```json\n" + csc({}) + "\n```", .message = "is not a JSON object"},
      {.text = "Here it is: " + csc({}), .message = "is not a JSON object"},
      {.text = "\xEF\xBB\xBF" + csc({}), .message = "is not a JSON object"},
      {.text = "[]", .message = "is not a JSON object"},
      {.text = " \r\n\t", .message = "is not a JSON object"},
      {.text = std::string(70, '[') + std::string(70, ']'), .message = "is not a JSON object"},
      {.text =
           csc({.domande = "[" + kQ + R"(, {"testo": "a", "testo": "b", "scelte": ["x", "y"]}])"}),
       .message = "repeated key: domande[2].testo"},
      {.text = R"({"formato": "vorn-refine-5", "extra": 1})", .message = "unknown key: extra"},
      {.text = entity({}).insert(1, R"("interfaccia": [], )"),
       .entity = true,
       .message = "unknown key: interfaccia"},
      {.text = R"({")" + std::string(100, 'k') + R"(": 1})",
       .message = "unknown key: " + std::string(80, 'k') + "\xE2\x80\xA6"},
      {.text = R"({"formato": "vorn-refine-5"})", .message = "missing key: domande"},
      {.text = entity({}), .message = "missing key: interfaccia"},
      {.text = entity({}).replace(25, 1, "5"),
       .entity = true,
       .message = "format different from vorn-refine-4"},
      {.text = csc({}).replace(25, 1, "4"), .message = "format different from vorn-refine-5"},
      {.text = csc({}).replace(12, 15, "5"), .message = "format different from vorn-refine-5"},
      {.text = csc({.domande = "{}"}), .message = "wrong type for domande"},
      {.text = csc(
           {.domande = "[" + kQ + ", " + kQ + R"(, "third", )" + kQ + ", " + kQ + ", " + kQ + "]"}),
       .message = "wrong type for domande[3]"},
      {.text = csc({.domande = "[" + kQ + ", " + kQ + R"(, {"testo": "x"}, )" + kQ + ", " + kQ +
                               ", " + kQ + "]"}),
       .message = "too many questions: 6, at most 5"},
      {.text = csc({.domande = R"([{"testo": "t", "scelte": ["a", "b"], "x": 1}])"}),
       .message = "unknown key: domande[1].x"},
      {.text = csc({.domande = R"([{"testo": "t"}])"}),
       .message = "missing key: domande[1].scelte"},
      {.text = csc({.domande = R"([{"testo": 1, "scelte": ["a", "b"]}])"}),
       .message = "wrong type for domande[1].testo"},
      {.text = csc({.domande = R"([{"testo": "t", "scelte": "a"}])"}),
       .message = "wrong type for domande[1].scelte"},
      {.text = csc({.domande = R"([{"testo": "t", "scelte": ["a", null]}])"}),
       .message = "wrong type for domande[1].scelte[2]"},
      {.text = csc({.domande = R"([{"testo": "t", "scelte": ["a"]}])"}),
       .message = "too few choices in domande[1]: 1, at least 2"},
      {.text = csc({.domande = R"([{"testo": "t", "scelte": ["a", "b", "c", "d", "e", "f"]}])"}),
       .message = "too many choices in domande[1]: 6, at most 5"},
      {.text = csc({.domande = R"([{"testo": "t", "scelte": ["a", "  \t "]}])"}),
       .message = "empty choice: domande[1].scelte[2]"},
      {.text = csc({.domande = R"([{"testo": "t", "scelte": ["a\nb", "c"]}])"}),
       .message = "choice on more than one line: domande[1].scelte[1]"},
      {.text = csc({.domande = R"([{"testo": "t", "scelte": [" yes", "yes "]}])"}),
       .message = "repeated choice: domande[1].scelte[2]"},
      {.text = csc({.domande = R"([{"testo": "t\r", "scelte": ["a", "b"]}])", .proposte = "\"x\""}),
       .message = "wrong type for proposte"},
      {.text = csc({.proposte = "[" + kP + ", 2]"}), .message = "wrong type for proposte[2]"},
      {.text = csc({.proposte = jsonList(kP, 11)}), .message = "too many proposals: 11, at most 10"},
      {.text = csc(
           {.proposte =
                R"([{"tipo": "A", "id": 7, "dettaglia": "", "testo": "t", "verifica": "J", "verifica_testo": "v"}])"}),
       .message = "wrong type for proposte[1].id"},
      {.text = csc({.proposte = R"([{"tipo": "A", "id": "x", "testo": "t", "verifica": "J"}])"}),
       .message = "missing key: proposte[1].dettaglia"},
      {.text = entity({.nuove = "{}"}), .entity = true, .message = "wrong type for nuove_csc"},
      {.text = csc({.nuove = "[[]]"}), .message = "wrong type for nuove_csc[1]"},
      {.text = csc({.nuove = jsonList(kC, 4)}), .message = "too many separate CSCs: 4, at most 3"},
      {.text = csc({.nuove = R"([{"nome": "a-b", "motivo": "m"}])"}),
       .message = "invalid name: nuove_csc[1].nome"},
      {.text = csc({.nuove = R"([{"nome": "END", "motivo": "m"}])"}),
       .message = "invalid name: nuove_csc[1].nome"},
      {.text = csc({.nuove = R"([{"nome": "Pump", "motivo": "   "}])"}),
       .message = "empty reason: nuove_csc[1].motivo"},
      {.text = csc({.nuove = R"([{"nome": "Pump", "motivo": "a\nb"}])"}),
       .message = "reason on more than one line: nuove_csc[1].motivo"},
      {.text =
           csc({.nuove = R"([{"nome": "Pump", "motivo": ")" + many("\xC3\xA8", 301) + R"("}])"}),
       .message = "reason too long in nuove_csc[1].motivo: 301 characters, at most 300"},
      {.text = csc({.nuove = "[" + kC + ", " + kC + "]"}),
       .message = "repeated name: nuove_csc[2].nome"},
      {.text = entity({.sostituzioni = "1"}),
       .entity = true,
       .message = "wrong type for sostituzioni"},
      {.text = csc({.sostituzioni = "[" + kS + ", \"s\"]"}),
       .message = "wrong type for sostituzioni[2]"},
      {.text = entity({.sostituzioni = jsonList(kS, 11)}),
       .entity = true,
       .message = "too many replacements: 11, at most 10"},
      {.text = csc(
           {.sostituzioni =
                R"([{"id": "G1", "testo": "t", "verifica": "J", "verifica_testo": "v", "x": ""}])"}),
       .message = "unknown key: sostituzioni[1].x"},
      {.text = csc({.interfaccia = "null"}), .message = "wrong type for interfaccia"},
      {.text = csc({.interfaccia = "[true]"}), .message = "wrong type for interfaccia[1]"},
      {.text = csc({.interfaccia = jsonList(kI, 11)}),
       .message = "too many interface lines: 11, at most 10"},
      {.text = csc({.interfaccia = R"([{"riga": "STATE s: Integer"}])"}),
       .message = "missing key: interfaccia[1].motivo"},
      {.text = csc({.interfaccia = R"([{"riga": "STATE s: Integer", "motivo": ""}])"}),
       .message = "empty reason: interfaccia[1].motivo"},
      {.text = csc({.domande = R"([{"testo": "ring\u0007", "scelte": ["a", "b"]}])"}),
       .message = "control character in domande[1].testo"},
      {.text = csc({.domande = R"([{"testo": "t", "scelte": ["a\r", "b"]}])"}),
       .message = "control character in domande[1].scelte[1]"},
      {.text = csc(
           {.proposte =
                "[" + kP +
                R"(, {"tipo": "A", "id": "x", "dettaglia": "", "testo": "t", "verifica": "J", "verifica_testo": "\u202Ev"}])"}),
       .message = "control character in proposte[2].verifica_testo"},
      {.text = entity({.nuove = R"([{"nome": "Pump", "motivo": "m)"
                                "\x7f"
                                R"("}])"}),
       .entity = true,
       .message = "control character in nuove_csc[1].motivo"},
      {.text = entity({.sostituzioni = R"([{"id": "G1", "testo": "t)"
                                       "\xC2\x85"
                                       R"(", "verifica": "J", "verifica_testo": "v"}])"}),
       .entity = true,
       .message = "control character in sostituzioni[1].testo"},
      {.text = csc({.interfaccia = R"([{"riga": "STATE s)"
                                   "\xE2\x81\xA6"
                                   R"(: Integer", "motivo": "m"}])"}),
       .message = "control character in interfaccia[1].riga"},
  };
  for (const Case& c : cases) {
    RefineAnswer answer;
    // The record starts with one question so that a failed check that cleared it or added to it
    // would show in the size below.
    answer.domande.push_back({"kept", {"x", "y"}});
    // Just the first 200 bytes of the text are printed on a failure, as some cases run to several
    // hundred.
    EXPECT_EQ(checkResponse(c.text, c.entity, answer), c.message) << c.text.substr(0, 200);
    EXPECT_EQ(answer.domande.size(), 1u) << "an invalid answer leaves the record as it was";
  }
}

TEST(RefineAnswer, MessagesFollowTheCatalogueLanguage) {
  // The language is a global that the other tests expect to be English, so it is set back at the
  // end. The check between is an EXPECT, which goes on after a failure; an ASSERT would leave the
  // test early and the later ones in Italian.
  lingua = Lang::Italian;
  RefineAnswer answer;
  EXPECT_EQ(checkResponse(csc({.nuove = jsonList(kC, 4)}), false, answer),
            "troppe CSC a parte: 4, al più 3");
  lingua = Lang::English;
}

TEST(RefineAnswer, AValidAnswerFillsTheRecord) {
  // The answer stands between blanks and line ends, and its values carry blanks of their own, to
  // show which fields are trimmed and which are kept. The reason has 302 characters with its two
  // outer blanks, over the limit of 300 until they are removed.
  const std::string text =
      "\r\n  \t" +
      csc({.domande = R"([{"testo": "Two\n\tlines", "scelte": [" a ", "\tb"]}])",
           .proposte = "[" + kP + "]",
           .nuove = R"([{"nome": "Pump", "motivo": " )" + many("\xC3\xA8", 300) + R"( "}])",
           .sostituzioni = "[" + kS + "]",
           .interfaccia = R"([{"riga": " STATE s: Integer ", "motivo": "\tm "}])"}) +
      "\n\n";
  RefineAnswer a;
  // An empty message means the answer is valid. It is asserted, because the record is filled only
  // then and the lines below index into it.
  ASSERT_EQ(checkResponse(text, false, a), "");
  ASSERT_EQ(a.domande.size(), 1u);
  // A question may run over several lines: its line end and tab are kept, whereas a choice with a
  // line end inside is refused.
  EXPECT_EQ(a.domande[0].testo, "Two\n\tlines");
  // Choices are stored without their outer blanks and tabs, the same form in which they are
  // compared for repeats: \" yes\" and \"yes \" count as one.
  EXPECT_EQ(a.domande[0].scelte, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(a.proposte.size(), 1u);
  EXPECT_EQ(a.proposte[0].verifica_testo, "v");
  ASSERT_EQ(a.nuove_csc.size(), 1u);
  // Exactly 300 characters are accepted, counted after trimming, although they take 600 bytes.
  EXPECT_EQ(a.nuove_csc[0].motivo, many("\xC3\xA8", 300));
  ASSERT_EQ(a.sostituzioni.size(), 1u);
  EXPECT_EQ(a.sostituzioni[0].verifica, "INSPECTION");
  ASSERT_EQ(a.interfaccia.size(), 1u);
  // The interface line keeps its outer blanks, while the reason beside it loses its own.
  EXPECT_EQ(a.interfaccia[0].riga, " STATE s: Integer ");
  EXPECT_EQ(a.interfaccia[0].motivo, "m");

  RefineAnswer empty;
  // Empty lists are valid, and so is an ENTITY answer without interfaccia. The record passed in is
  // new, so the check after it shows that nothing was put into any of the five lists.
  EXPECT_EQ(checkResponse(entity({}), true, empty), "");
  EXPECT_TRUE(empty.domande.empty() && empty.proposte.empty() && empty.nuove_csc.empty() &&
              empty.sostituzioni.empty() && empty.interfaccia.empty());
  // Fields that only later judging refuses pass here.
  EXPECT_EQ(
      checkResponse(
          csc({.proposte =
                   R"([{"tipo": "MAYBE", "id": "", "dettaglia": "", "testo": "", "verifica": "", "verifica_testo": ""}])"}),
          false, empty),
      "");
}

}  // namespace
