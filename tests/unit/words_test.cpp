#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "words.h"

namespace {

TEST(ReservedWords, TablesAndMembership) {
  EXPECT_EQ(Keywords.size(), 41u);
  EXPECT_EQ(ReservedLater.size(), 82u);
  EXPECT_EQ(ReservedOut.size(), 5u);
  EXPECT_EQ(ReservedLower.size(), 8u);
  EXPECT_EQ(CycleWords.size(), 5u);
  std::set<std::string_view> all;
  for (auto w : Keywords) all.insert(w);
  for (auto w : ReservedLater) all.insert(w);
  for (auto w : ReservedOut) all.insert(w);
  for (auto w : ReservedLower) all.insert(w);
  EXPECT_EQ(all.size(), 136u);
  for (auto w : all) EXPECT_TRUE(isReservedWord(w)) << w;
  for (auto w : CycleWords) EXPECT_TRUE(isReservedWord(w)) << w;

  struct Case {
    std::string_view text;
    bool reserved;
  };
  const Case cases[] = {
      {"SCENARIO-FORM", true}, {"LOG10", true},   {"Record", true},      {"_", true},
      {"END", true},           {"true", true},    {"REFINEMENT", true},  {"failed", true},
      {"record", false},       {"Scenario", false}, {"", false},         {"End", false},
      {"end", false},          {"TRUE", false},   {"SCENARIO-", false},  {"__", false},
      {"CSC ", false},         {"Failed", false}, {"SCENARIOFORM", false}, {"LOG1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isReservedWord(c.text), c.reserved) << c.text;
}

TEST(ReservedWords, CycleWordsInOrder) {
  const std::string_view expected[] = {"requested", "accepted", "rejected", "completed", "failed"};
  for (std::size_t i = 0; i < CycleWords.size(); ++i) EXPECT_EQ(CycleWords[i], expected[i]);
}

}  // namespace
