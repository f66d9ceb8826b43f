/*
 * Pins the sizes of the reserved word tables, what isReservedWord answers for words in and near
 * them, and the order of the cycle words.
 */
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
  // 41 + 82 + 5 + 8 = 136: the set drops duplicates, so the full sum means that no word stands
  // twice, within a table or across the four.
  EXPECT_EQ(all.size(), 136u);
  for (auto w : all) EXPECT_TRUE(isReservedWord(w)) << w;
  // The cycle words are left out of the union, yet each must be reserved.
  for (auto w : CycleWords) EXPECT_TRUE(isReservedWord(w)) << w;

  struct Case {
    std::string_view text;
    bool reserved;
  };
  // The match is exact in case and length: Record is reserved but record is not, LOG10 but not
  // LOG1.
  const Case cases[] = {
      {.text = "SCENARIO-FORM", .reserved = true},
      {.text = "LOG10", .reserved = true},
      {.text = "Record", .reserved = true},
      {.text = "_", .reserved = true},
      {.text = "END", .reserved = true},
      {.text = "true", .reserved = true},
      {.text = "REFINEMENT", .reserved = true},
      {.text = "failed", .reserved = true},
      {.text = "record", .reserved = false},
      {.text = "Scenario", .reserved = false},
      {.text = "", .reserved = false},
      {.text = "End", .reserved = false},
      {.text = "end", .reserved = false},
      {.text = "TRUE", .reserved = false},
      {.text = "SCENARIO-", .reserved = false},
      {.text = "__", .reserved = false},
      {.text = "CSC ", .reserved = false},
      {.text = "Failed", .reserved = false},
      {.text = "SCENARIOFORM", .reserved = false},
      {.text = "LOG1", .reserved = false},
  };
  for (const Case& c : cases) EXPECT_EQ(isReservedWord(c.text), c.reserved) << c.text;
}

TEST(ReservedWords, CycleWordsInOrder) {
  const std::string_view expected[] = {"requested", "accepted", "rejected", "completed", "failed"};
  // Compared by position, so a reordering fails even with the same words. The test above checks
  // the size of 5.
  for (std::size_t i = 0; i < CycleWords.size(); ++i) EXPECT_EQ(CycleWords[i], expected[i]);
}

}  // namespace
