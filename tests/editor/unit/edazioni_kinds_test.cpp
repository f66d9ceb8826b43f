// The kinds the page and the report name by a word: every word read to its kind and back,
// and a word that names none refused where the action messages refuse it, or left to the
// card's own checks where they take any short text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ed_test_util.h"
#include "edazioni/kinds.h"
#include "edazioni/validazione.h"
#include "edfinestra/messaggi.h"
#include "edtesti.h"

namespace {

// Reading and judging are separate steps: the && keeps an empty optional from being dereferenced,
// so text that leggiMessaggio cannot read gives false just like a message that messaggioValido
// refuses.
bool accepted(const std::string& text) {
  std::optional<Json> m = leggiMessaggio(text);
  return m && messaggioValido(*m);
}

// The word goes between the quotes as it stands, without escaping, so a word with a quote or a
// backslash would break the JSON instead of testing the kind. The other fields stay fixed, so a
// different answer between rows comes from genere alone.
std::string removal(const std::string& genere) {
  return R"({"azione":"scheda_togli","tipo":"csc","nome":"Flow","genere":")" + genere +
         R"(","riga":"4","vecchio":"g1"})";
}

// Spliced like removal(), with the same limit on the word; only lato varies between the rows.
std::string publicLine(const std::string& lato) {
  return R"({"azione":"pubblico","entita":"Pump","csc":"Flow","lato":")" + lato + R"("})";
}

// A row with CardKind::none is tried through both lookups, so neither its word nor its keyword may
// name a kind.
TEST(Kinds, CardKindWords) {
  struct Row {
    std::string word;     // the page's
    std::string keyword;  // the document's and the report's
    CardKind kind;
    bool inMessage;  // a card action may name it
  };
  // The none rows cover the near misses: another case ("Promessa"), a trailing blank ("promessa
  // "), and words or keywords that belong to no card kind. The match is therefore exact, with no
  // trimming and no case folding.
  const Row rows[] = {
      {"scopo", "PURPOSE", CardKind::purpose, false},  // the purpose has an action of its own
      {"promessa", "GUARANTEE", CardKind::guarantee, true},
      {"ipotesi", "ASSUME", CardKind::assumption, true},
      {"evento", "EVENT", CardKind::event, true},
      {"stato", "STATE", CardKind::state, true},
      {"", "", CardKind::none, false},
      {"Promessa", "Guarantee", CardKind::none, false},
      {"presupposto", "DEFINE", CardKind::none, false},
      {"promessa ", "SCENARIO", CardKind::none, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(cardKindOf(r.word), r.kind) << r.word;
    EXPECT_EQ(cardKindOfKeyword(r.keyword), r.kind) << r.keyword;
    EXPECT_EQ(lineKind(Json{{"tipo", r.keyword}}), r.kind) << r.keyword;
    // Only a real kind can be turned back into its word. Many words read to none, and none gives
    // back "", which the two checks after the loop cover.
    if (r.kind != CardKind::none) {
      EXPECT_EQ(wordOf(r.kind), r.word);
      EXPECT_EQ(keywordOf(r.kind), r.keyword);
    }
    // The answer cannot be worked out from r.kind: "scopo" names a real kind and is still refused
    // in this action, which is why inMessage has a column of its own.
    EXPECT_EQ(accepted(removal(r.word)), r.inMessage) << r.word;
  }
  EXPECT_EQ(wordOf(CardKind::none), "");
  EXPECT_EQ(keywordOf(CardKind::none), "");
}

TEST(Kinds, SideWords) {
  struct Row {
    std::string word;
    // Empty when the word names no side; unlike the card kinds, no enumerator stands for that case
    // here.
    std::optional<Side> side;
  };
  const Row rows[] = {
      {"OFFERS", Side::offers}, {"USES", Side::uses}, {"offers", std::nullopt},
      {"", std::nullopt},       {"IN", std::nullopt},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(sideOf(r.word), r.side) << r.word;
    EXPECT_EQ(citedSide(Json{{"tipo", r.word}, {"nome", "Flow"}}), r.side) << r.word;
    if (r.side) {
      EXPECT_EQ(wordOf(*r.side), r.word);
    }
    // Here the message takes exactly the words that sideOf knows, so no separate column is needed.
    EXPECT_EQ(accepted(publicLine(r.word)), r.side.has_value()) << r.word;
  }
}

// "come" and "verso" reach the card as any text of up to 64 bytes; a word that names no
// check or direction is refused by the card's checks, with the message that asks for one.
TEST(Kinds, CheckAndDirectionWords) {
  // The checks below compare finished message texts, so validaDich and tx must speak the same
  // language for the whole test.
  edtest::LangGuard english(Lang::English);
  struct CheckRow {
    std::string word;
    Check check;
  };
  const CheckRow checks[] = {{"FORMULA", Check::formula},       {"JUDGEMENT", Check::judgement},
                             {"INSPECTION", Check::inspection}, {"", Check::none},
                             {"judgement", Check::none},        {"TESTING", Check::none}};
  for (const CheckRow& r : checks) {
    EXPECT_EQ(checkOf(r.word), r.check) << r.word;
    if (r.check != Check::none) {
      EXPECT_EQ(wordOf(r.check), r.word);
    }
    // The phrase and the person are filled in, so a request for a check can be put down to come,
    // the field that varies.
    const CardFields card{
        .genere = CardKind::guarantee, .frase = "it is on", .come = checkOf(r.word), .chi = "x"};
    // Two truths are compared: the message must appear for Check::none and must not appear for the
    // others. With "TESTING", checkOf gives none, the message matches, and true equals true. For a
    // known check, any other answer from validaDich would also pass.
    EXPECT_EQ(validaDich(card, {}) == tx(Tx::formChooseCheck), r.check == Check::none) << r.word;
  }

  struct DirectionRow {
    std::string word;
    EventDirection direction;
  };
  const DirectionRow directions[] = {{"IN", EventDirection::in},
                                     {"OUT", EventDirection::out},
                                     {"", EventDirection::none},
                                     {"in", EventDirection::none},
                                     {"INOUT", EventDirection::none}};
  for (const DirectionRow& r : directions) {
    EXPECT_EQ(eventDirectionOf(r.word), r.direction) << r.word;
    if (r.direction != EventDirection::none) {
      EXPECT_EQ(wordOf(r.direction), r.word);
    }
    // The event has its name, so the direction is what varies; "INOUT" reads to none and must
    // bring the request to choose one.
    const CardFields card{
        .genere = CardKind::event, .nomeD = "boil", .verso = eventDirectionOf(r.word)};
    EXPECT_EQ(validaDich(card, {}) == tx(Tx::formChooseDirection),
              r.direction == EventDirection::none)
        << r.word;
  }
}

TEST(Kinds, CitationKindWords) {
  struct Row {
    std::string word;
    CitationKind kind;
  };
  // The enumerator does not always resemble its word: "LEGATA" reads to bound and "USING" to
  // bindingUsed. A word in lower case, or an empty one, falls to other instead of failing.
  const Row rows[] = {{"OFFERS", CitationKind::offers}, {"USES", CitationKind::uses},
                      {"PART", CitationKind::part},     {"IMPORT", CitationKind::import},
                      {"LEGATA", CitationKind::bound},  {"USING", CitationKind::bindingUsed},
                      {"part", CitationKind::other},    {"", CitationKind::other}};
  for (const Row& r : rows) {
    EXPECT_EQ(citationKindOf(r.word), r.kind) << r.word;
    EXPECT_EQ(citationKind(Json{{"tipo", r.word}}), r.kind) << r.word;
  }
}

TEST(Kinds, BlockTypeWords) {
  struct Row {
    std::string word;
    BlockType type;
  };
  // A word outside the five is not an error but BlockType::other, and that includes a header word
  // made of two parts such as "REFINEMENT VIEW".
  const Row rows[] = {{"CSC", BlockType::csc},
                      {"ENTITY", BlockType::entity},
                      {"PROFILE", BlockType::profile},
                      {"BINDING", BlockType::binding},
                      {"VERIFICATION", BlockType::verification},
                      {"csc", BlockType::other},
                      {"REFINEMENT VIEW", BlockType::other},
                      {"", BlockType::other}};
  for (const Row& r : rows) {
    EXPECT_EQ(blockTypeOf(r.word), r.type) << r.word;
    EXPECT_EQ(blockType(Json{{"tipo", r.word}}), r.type) << r.word;
  }
}

TEST(Kinds, ApprovalWords) {
  struct Row {
    std::string word;
    Approval status;
  };
  // Approval::other gathers the report's words for a missing or invalid state together with
  // unknown words, so code that gets it cannot tell these cases apart.
  const Row rows[] = {{"ipotesi", Approval::hypothesis}, {"contratto", Approval::contract},
                      {"senza_stato", Approval::other},  {"non_valido", Approval::other},
                      {"Contratto", Approval::other},    {"", Approval::other}};
  for (const Row& r : rows) {
    EXPECT_EQ(approvalOf(r.word), r.status) << r.word;
    EXPECT_EQ(approvalAt(Json{{"stato", r.word}}), r.status) << r.word;
    // Only contract counts as approved; hypothesis and other both give false.
    EXPECT_EQ(approved(Json{{"stato", r.word}}), r.status == Approval::contract) << r.word;
  }
  // A null has no word to look up, so it stands outside the table: it must read as other, like an
  // unknown word.
  EXPECT_EQ(approvalAt(Json{{"stato", nullptr}}), Approval::other);
}

}  // namespace
