// The editor's input lists: the answers and the accepted ids, each refusal in its order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refine/editor_in.h"

namespace {

const std::vector<Question> kQuestions = {{"How fast?", {"1 s", "2 s", "3 s"}},
                                          {"Who?", {"me", "you"}}};

// The refusal's text without "vorn refine: ", or the answers as "domanda=risposta;".
std::string answers(const std::string& in) {
  Refusable<StrictNodePtr> root = parseStdinJson(in, "risposte");
  if (!root) return root.refusal().message.substr(13);
  Refusable<std::vector<GivenAnswer>> got = answersFrom(**root, kQuestions);
  if (!got) {
    EXPECT_EQ(got.refusal().code, 2);
    return got.refusal().message.substr(13);
  }
  std::string out;
  for (const GivenAnswer& a : *got) out += a.domanda + "=" + a.risposta + ";";
  return out;
}

TEST(EditorInput, Answers) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {.in = "", .want = "standard input is not a JSON object (risposte)"},
      {.in = "[]", .want = "standard input is not a JSON object (risposte)"},
      {.in = R"({"risposte": [{"n": 1, "n": 2}]})",
       .want = "repeated key in standard input: risposte[1].n"},
      {.in = R"({"risposte": [], "x": 1})", .want = "unknown key: x"},
      {.in = "{}", .want = "\"risposte\" is missing (a list)"},
      {.in = R"({"risposte": {}})", .want = "\"risposte\" is missing (a list)"},
      {.in = R"({"risposte": [1]})", .want = "an answer is not an object"},
      {.in = R"({"risposte": [{"n": 1, "nota": ""}]})", .want = "unknown key in an answer: nota"},
      {.in = R"({"risposte": [{"n": 1.0, "scelta": 1}]})", .want = "an answer without an integer \"n\""},
      {.in = R"({"risposte": [{"n": -1, "scelta": 1}]})", .want = "an answer without an integer \"n\""},
      {.in = R"({"risposte": [{"n": "1", "scelta": 1}]})", .want = "an answer without an integer \"n\""},
      {.in = R"({"risposte": [{"n": 10000, "scelta": 1}]})", .want = "an answer without an integer \"n\""},
      {.in = R"({"risposte": [{"n": 0, "scelta": 1}]})", .want = "no question 0"},
      {.in = R"({"risposte": [{"n": 3, "scelta": 1}]})", .want = "no question 3"},
      {.in = R"({"risposte": [{"n": 1, "testo": "  "}, {"n": 1, "scelta": 1}]})",
       .want = "two answers to question 1"},
      {.in = R"({"risposte": [{"n": 1}]})",
       .want = "answer 1 requires either \"testo\" or \"scelta\", not both"},
      {.in = R"({"risposte": [{"n": 1, "testo": "a", "scelta": 1}]})",
       .want = "answer 1 requires either \"testo\" or \"scelta\", not both"},
      {.in = R"({"risposte": [{"n": 1, "scelta": "2"}]})", .want = "\"scelta\" is not an integer"},
      {.in = R"({"risposte": [{"n": 1, "scelta": 0}]})", .want = "question 1 has no choice 0"},
      {.in = R"({"risposte": [{"n": 2, "scelta": 3}]})", .want = "question 2 has no choice 3"},
      {.in = R"({"risposte": [{"n": 1, "testo": 5}]})", .want = "\"testo\" is not a string"},
      // Question order, whatever the input's; a blank text answers nothing.
      {.in = R"({"risposte": [{"n": 2, "scelta": 2}, {"n": 1, "scelta": 3}]})",
       .want = "How fast?=3 s;Who?=you;"},
      {.in = R"({"risposte": [{"n": 1, "testo": " \t "}, {"n": 2, "testo": "a\nb"}]})",
       .want = "Who?=a\nb;"},
      // Blanks go before the cleaning, so a blank before a control character stays.
      {.in = R"({"risposte": [{"n": 1, "testo": " x \u0007"}]})", .want = "How fast?=x ?;"},
      {.in = R"({"risposte": []})", .want = ""},
  };
  for (const Case& c : cases) EXPECT_EQ(answers(c.in), c.want) << c.in;
}

TEST(EditorInput, AcceptedIds) {
  RefineRound round;
  round.answer.proposte.resize(3);
  round.answer.sostituzioni.resize(2);
  round.answer.interfaccia.resize(2);
  const auto accepted = [&](const std::string& in) -> std::string {
    Refusable<StrictNodePtr> root = parseStdinJson(in, "accettate");
    if (!root) return root.refusal().message.substr(13);
    Refusable<Accepted> got = acceptedFrom(**root, round);
    if (!got) return got.refusal().message.substr(13);
    std::string out;
    for (const auto* list : {&got->proposte, &got->sostituzioni, &got->interfaccia}) {
      for (std::int64_t k : *list) out += std::to_string(k) + " ";
      out += "|";
    }
    return out;
  };
  const std::string none = " (nothing written, the round stays open)";
  struct Case {
    std::string in, want;
  } cases[] = {
      {.in = R"({"accettate": []})", .want = "|||"},
      {.in = R"({"accettate": ["i2", "p3", "p1"]})", .want = "0 2 ||1 |"},
      {.in = R"({"accettate": ["s2", "s1"]})", .want = "|0 1 ||"},
      {.in = R"({"x": 1, "accettate": []})", .want = "unknown key: x"},
      {.in = R"({"accettate": "p1"})", .want = "\"accettate\" is missing (a list)"},
      {.in = R"({"accettate": [null]})", .want = "an element of \"accettate\" is not a string"},
      {.in = R"({"accettate": ["p1", "p1"]})", .want = "p1 is named twice"},
      {.in = R"({"accettate": ["s3"]})", .want = "no proposal, replacement or interface line s3" + none},
      {.in = R"({"accettate": ["p0"]})", .want = "no proposal, replacement or interface line p0" + none},
      {.in = R"({"accettate": ["p01"]})", .want = "no proposal, replacement or interface line p01" + none},
      {.in = R"({"accettate": ["p10000"]})", .want = "no proposal, replacement or interface line p10000" + none},
      {.in = R"({"accettate": ["q1"]})", .want = "no proposal, replacement or interface line q1" + none},
      {.in = R"({"accettate": ["I1"]})", .want = "no proposal, replacement or interface line I1" + none},
      {.in = R"({"accettate": [""]})", .want = "no proposal, replacement or interface line " + none},
      {.in = R"({"accettate": ["p+1"]})", .want = "no proposal, replacement or interface line p+1" + none},
  };
  for (const Case& c : cases) EXPECT_EQ(accepted(c.in), c.want) << c.in;
}

}  // namespace
