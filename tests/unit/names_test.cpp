/*
 * Fills each name container and reads it back through the ids, lists or references it handed out,
 * so a changed id, a merged list or a moved entry shows as a wrong value. Names given to a list
 * set become ids in the set's own name table, which is why the lists are looked up through that
 * table.
 */
#include "names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Names, EachNameOnceAndItsTextBack) {
  Names names;
  std::vector<NameId> ids;
  // Enough names to grow the index several times and fill more than one chunk.
  for (int i = 0; i < 20000; ++i) ids.push_back(names.intern("N" + std::to_string(i)));
  const std::string longName(100000, 'x');  // longer than a chunk
  const NameId longId = names.intern(longName);
  const NameId empty = names.intern("");
  for (int i = 0; i < 20000; ++i) {
    const std::string n = "N" + std::to_string(i);
    EXPECT_EQ(names.intern(n), ids[static_cast<std::size_t>(i)]);
    EXPECT_EQ(names.find(n), ids[static_cast<std::size_t>(i)]);
    EXPECT_EQ(names.text(ids[static_cast<std::size_t>(i)]), n);
  }
  EXPECT_EQ(names.text(longId), longName);
  EXPECT_EQ(names.find(""), empty);
  EXPECT_EQ(names.find("N20000"), kNoName);
  // The 20000 numbered names, the long one and the empty one make 20002; interning them again and
  // looking for N20000 add nothing.
  EXPECT_EQ(names.size(), 20002u);
}

TEST(NameLists, ALaterListReplacesTheEarlier) {
  NameLists lists;
  // There is no name table before the first set, so the pointer may be dereferenced only after it.
  EXPECT_EQ(lists.table(), nullptr);
  lists.set("A", std::vector<std::string>{"B", "C"});
  lists.set("B", std::vector<std::string>{});
  lists.set("A", std::vector<std::string>{"D"});
  const Names& names = *lists.table();
  const auto a = lists.of(names.find("A"));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(names.text(a[0]), "D");
  EXPECT_TRUE(lists.has(names.find("B")));
  EXPECT_TRUE(lists.of(names.find("B")).empty());
  EXPECT_FALSE(lists.has(names.find("C")));
  EXPECT_EQ(lists.size(), 2u);
}

TEST(IdTable, EntriesStayPutAndCopiesShareUntilChanged) {
  IdTable<int> table;
  int& first = table["a"];
  first = 7;
  for (int i = 0; i < 1000; ++i) table["n" + std::to_string(i)] = i;
  EXPECT_EQ(&first, &table.at("a"));  // still where it was
  IdTable<int> copy = table.shared();
  table["a"] = 8;
  table["b"] = 9;
  EXPECT_EQ(copy.at("a"), 7);
  EXPECT_EQ(copy.count("b"), 0u);
  EXPECT_EQ(table.at("a"), 8);
  // The entries a, b and n0 to n999 make 1002; the copy was taken before b was added and so holds
  // 1001.
  EXPECT_EQ(table.size(), 1002u);
  EXPECT_EQ(copy.size(), 1001u);
  EXPECT_EQ(table.find("zz"), table.end());
  EXPECT_EQ(table.findToChange("zz"), nullptr);
  *copy.findToChange("n5") = 50;
  EXPECT_EQ(table.at("n5"), 5);
  EXPECT_EQ(copy.at("n5"), 50);
}
