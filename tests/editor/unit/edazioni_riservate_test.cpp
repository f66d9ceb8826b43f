// The editor's reserved words are the tool's, whatever order each keeps them in.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "edazioni/riservate.h"
#include "tool/words.h"

namespace {

TEST(Riservate, SameSetAsTheTool) {
  std::set<std::string_view> tool;
  tool.insert(Keywords.begin(), Keywords.end());
  tool.insert(ReservedLater.begin(), ReservedLater.end());
  tool.insert(ReservedOut.begin(), ReservedOut.end());
  tool.insert(ReservedLower.begin(), ReservedLower.end());
  const std::set<std::string_view> editor(paroleRiservate.begin(), paroleRiservate.end());
  EXPECT_EQ(editor.size(), paroleRiservate.size());  // no word twice
  EXPECT_EQ(editor, tool);
}

TEST(Riservate, ComparedByteForByte) {
  for (std::string_view w : paroleRiservate) EXPECT_TRUE(riservata(w)) << w;
  for (const char* w : {"record", "end", "Status", "True", "", "SCENARIO-FORMS", "_x"}) EXPECT_FALSE(riservata(w)) << w;
}

}  // namespace
