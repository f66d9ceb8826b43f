// The host side of the page bridge without a window: bound-call arguments, the evaluation
// script and the table of awaited answers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "edponte.h"

namespace {

using nlohmann::json;

// Checks three steps of the bridge on their own: turning a bound call's text into arguments,
// wrapping code in a script that reports under an id, and handing the reported answer to the
// callback registered under that id. The answer tests register through await, whose callback fills
// a shared slot, then feed arriva an array of id, status and text and look at the slot and the
// count still waiting.
TEST(Ponte, ElementiParsesOrGivesAnEmptyArray) {
  EXPECT_EQ(elementi("[\"a\",1]"), json::array({"a", 1}));
  EXPECT_EQ(elementi(""), json::array());
  EXPECT_EQ(elementi("[1,"), json::array());
  EXPECT_EQ(elementi("{\"a\":1}"), json::object({{"a", 1}}));
}

// A message comes only from an array of exactly one string. An empty string is still a message, so
// it must differ from nullopt.
TEST(Ponte, PostCarriesOnlyOneStringArgument) {
  struct Row {
    const char* request;
    std::optional<std::string> message;
  };
  const std::vector<Row> rows = {
      {.request = R"(["{\"azione\":\"annulla\"}"])", .message = R"({"azione":"annulla"})"},
      {.request = R"([""])", .message = ""},
      {.request = "[]", .message = std::nullopt},
      {.request = R"(["a","b"])", .message = std::nullopt},
      {.request = "[1]", .message = std::nullopt},
      {.request = R"([{"azione":"annulla"}])", .message = std::nullopt},
      {.request = R"("text")", .message = std::nullopt},
      {.request = "not json", .message = std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(testoMessaggio(elementi(row.request)), row.message) << row.request;
}

// Status 1 carries the value of an expression, 2 means there was none, and 0 comes from the catch
// block. The newline after the code keeps a trailing line comment from swallowing the report.
TEST(Ponte, EvaluationScriptReportsValueNoValueOrError) {
  EXPECT_EQ(codiceValuta(7, "vornX(1);", "document.title"),
            "try {\nvornX(1);\n;window.__kivRisp(7,1,String(document.title));\n"
            "} catch (e) { window.__kivRisp(7,0,String(e && e.message ? e.message : e)); }");
  EXPECT_EQ(codiceValuta(12, "vornX(1);", ""),
            "try {\nvornX(1);\n;window.__kivRisp(12,2,'');\n"
            "} catch (e) { window.__kivRisp(12,0,String(e && e.message ? e.message : e)); }");
}

struct Answer {
  std::string text;
  bool ok = false;
  std::string error;
  bool operator==(const Answer&) const = default;
};

// Registers one evaluation and returns where its answer lands.
std::shared_ptr<std::optional<Answer>> await(Risposte& table, std::uint64_t& id) {
  // The callback shares the slot, so either side may be dropped first; an empty optional means no
  // answer came.
  auto got = std::make_shared<std::optional<Answer>>();
  id = table.attendi([got](const std::string& t, bool ok, const std::string& e) { *got = Answer{t, ok, e}; });
  return got;
}

// Only the integer 1 means success: the string "1" and 1.0 fail just as 9 does. Status 2 fails
// with no error text, while 0 with empty or non-string text gets a stock message.
TEST(Ponte, AnswerTable) {
  struct Row {
    json status;
    json text;
    Answer answer;
  };
  const std::vector<Row> rows = {
      {.status = 1, .text = "42", .answer = {.text = "42", .ok = true, .error = ""}},
      {.status = 1, .text = nullptr, .answer = {.text = "", .ok = true, .error = ""}},
      {.status = 2, .text = "", .answer = {.text = "", .ok = false, .error = ""}},
      {.status = 0, .text = "rotto", .answer = {.text = "", .ok = false, .error = "rotto"}},
      {.status = 0, .text = "", .answer = {.text = "", .ok = false, .error = "errore JavaScript"}},
      {.status = 0, .text = 5, .answer = {.text = "", .ok = false, .error = "errore JavaScript"}},
      {.status = 9, .text = "x", .answer = {.text = "", .ok = false, .error = "x"}},
      {.status = "1", .text = "x", .answer = {.text = "", .ok = false, .error = "x"}},
      {.status = 1.0, .text = "x", .answer = {.text = "", .ok = false, .error = "x"}},
  };
  for (const Row& row : rows) {
    Risposte table;
    std::uint64_t id = 0;
    auto got = await(table, id);
    table.arriva(json::array({id, row.status, row.text}));
    // Stops the test when no answer came, since the next line dereferences the optional.
    ASSERT_TRUE(got->has_value()) << row.status << " " << row.text;
    EXPECT_EQ(**got, row.answer) << row.status << " " << row.text;
    EXPECT_EQ(table.inAttesa(), 0u);
  }
}

TEST(Ponte, AnswersAreMatchedByIdAndTakenOnce) {
  Risposte table;
  std::uint64_t first = 0, second = 0;
  auto a = await(table, first);
  auto b = await(table, second);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);

  table.arriva(json::array({second, 1, "due"}));
  EXPECT_FALSE(a->has_value());
  EXPECT_EQ(**b, (Answer{.text = "due", .ok = true, .error = ""}));

  table.arriva(json::array({second, 1, "again"}));  // already answered
  EXPECT_EQ((*b)->text, "due");
  // 1.0 and "1" resemble the first id but are not integers, and the two-element array has the
  // right id but no text. None may use up the waiting entry.
  for (const json& stray : {json::array({99, 1, "x"}), json::array({1.0, 1, "x"}), json::array({-1, 1, "x"}),
                            json::array({first, 1}), json::array({"1", 1, "x"}), json::object()})
    table.arriva(stray);
  EXPECT_FALSE(a->has_value());
  EXPECT_EQ(table.inAttesa(), 1u);

  table.arriva(json::array({first, 1, "uno"}));
  EXPECT_EQ((*a)->text, "uno");
  EXPECT_EQ(table.inAttesa(), 0u);
}

TEST(Ponte, AnEvaluationWithoutCallbackIsStillTakenOff) {
  Risposte table;
  const std::uint64_t id = table.attendi(nullptr);
  table.arriva(json::array({id, 1, "x"}));
  EXPECT_EQ(table.inAttesa(), 0u);
}

}  // namespace
