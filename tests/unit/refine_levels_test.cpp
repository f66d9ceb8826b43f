// Detail levels: base lines, details, ids the block does not hold, circles of DETAILS and walks
// that lead into them, each compared with the plain walk step by step.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "refine/levels.h"
#include "refine/request.h"
#include "testi.h"

namespace {

// The walk as written: one step per clause until a base line, a missing id, or more steps than
// the result has contractual lines.
std::pair<std::int64_t, std::string> plainWalk(const FileResult& r, std::int64_t block,
                                               const std::string& id) {
  std::int64_t level = 0;
  std::string current = id;
  for (;;) {
    if (level > static_cast<std::int64_t>(r.contractLines.size())) break;
    const ContractLine* hit = nullptr;
    for (const ContractLine& c : r.contractLines)
      if (c.block == block && c.id == current) {
        hit = &c;
        break;
      }
    if (!hit || hit->details.empty()) break;
    current = hit->details;
    ++level;
  }
  return {level, current};
}

// A result with one block per entry of `blocks`, each a list of (id, detailed id).
FileResult resultOf(const std::vector<std::vector<std::pair<std::string, std::string>>>& blocks) {
  FileResult r;
  std::int64_t line = 1;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    BlockInfo info;
    info.kind = BlockKind::Csc;
    info.name = "B" + std::to_string(b);
    r.blocks.push_back(info);
    for (const auto& [id, details] : blocks[b]) {
      ContractLine c;
      c.block = static_cast<std::int64_t>(b);
      c.kind = LineKind::Guarantee;
      c.id = id;
      c.details = details;
      c.firstLine = c.lastLine = line++;
      r.contractLines.push_back(c);
    }
  }
  return r;
}

TEST(Levels, BaseLinesDetailsMissingIdsAndCircles) {
  // Block 0: a chain, a detail of a missing id, a circle of three with a tail, a self circle,
  // and a duplicate id whose first line decides. Block 1 holds ids that block 0 names.
  const FileResult r = resultOf({{{"b", ""},
                                  {"d1", "b"},
                                  {"d2", "d1"},
                                  {"d3", "d2"},
                                  {"m", "nowhere"},
                                  {"x", "y"},
                                  {"y", "z"},
                                  {"z", "x"},
                                  {"t", "x"},
                                  {"tt", "t"},
                                  {"s", "s"},
                                  {"dup", ""},
                                  {"dup", "b"},
                                  {"o", "other"}},
                                 {{"other", ""}}});
  const std::int64_t n = static_cast<std::int64_t>(r.contractLines.size());  // 15
  struct Case {
    std::string id;
    std::int64_t level;
    std::string stop;
  } cases[] = {
      {.id = "b", .level = 0, .stop = "b"},
      {.id = "d1", .level = 1, .stop = "b"},
      {.id = "d2", .level = 2, .stop = "b"},
      {.id = "d3", .level = 3, .stop = "b"},
      {.id = "m", .level = 1, .stop = "nowhere"},
      {.id = "absent", .level = 0, .stop = "absent"},
      {.id = "dup", .level = 0, .stop = "dup"},
      {.id = "o", .level = 1, .stop = "other"},
      // 16 steps round a circle of three from x: x y z x ... stops at position 16 mod 3 = 1.
      {.id = "x", .level = n + 1, .stop = "y"},
      {.id = "y", .level = n + 1, .stop = "z"},
      {.id = "z", .level = n + 1, .stop = "x"},
      {.id = "t", .level = n + 1, .stop = "x"},
      {.id = "tt", .level = n + 1, .stop = "z"},
      {.id = "s", .level = n + 1, .stop = "s"},
  };
  LevelIndex index(r, 0);
  for (const Case& c : cases) {
    const auto plain = plainWalk(r, 0, c.id);
    EXPECT_EQ(plain, std::make_pair(c.level, c.stop)) << c.id;
    EXPECT_EQ(index.levelOf(c.id), plain) << c.id;
    EXPECT_EQ(levelOf(r, 0, c.id), plain) << c.id;
  }
}

// Random graphs of DETAILS clauses, circles and duplicate ids included, asked in random order.
TEST(Levels, TheIndexAnswersAsThePlainWalk) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const int size = 1 + static_cast<int>(random() % 12);
    std::vector<std::pair<std::string, std::string>> lines;
    for (int k = 0; k < size; ++k) {
      const int target = static_cast<int>(random() % (size + 3));
      std::string details = target >= size + 1 ? "" : "i" + std::to_string(target);
      lines.emplace_back("i" + std::to_string(random() % size), details);
    }
    const FileResult r = resultOf({lines});
    LevelIndex index(r, 0);
    for (int k = 0; k < size + 2; ++k) {
      const std::string id = "i" + std::to_string(random() % (size + 2));
      EXPECT_EQ(index.levelOf(id), plainWalk(r, 0, id)) << round << " " << id;
    }
  }
}

// A line on a circle never counts as a line one may detail.
TEST(Levels, CirclesStayOutOfTheLinesToDetail) {
  lingua = Lang::English;
  const FileResult r = resultOf({{{"b", ""}, {"d1", "b"}, {"d2", "d1"}, {"x", "y"}, {"y", "x"}}});
  EXPECT_EQ(righeText(r, 0),
            "- b: GUARANTEE at line 1, pending approval, verbal\n"
            "- d1: GUARANTEE at line 2, pending approval, verbal");
}

}  // namespace
