// How deep a contractual line lies under its base line: the walk along DETAILS clauses, from a
// line to the line it details, until a base line, an id the block does not hold, or a circle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/records.h"

/// The levels of one block's contractual lines, each walk answered once; building it and all
/// the answers together take time linear in the number of lines, circles included. It reads
/// the ids in place: the result must outlive it.
class LevelIndex {
 public:
  LevelIndex(const FileResult& result, std::int64_t block);
  /// The detail level of the line `id` (0 for a base line) and the id where the walk stopped.
  /// A line on a circle of DETAILS, or leading into one, gets one more than the number of
  /// contractual lines of the result.
  std::pair<std::int64_t, std::string> levelOf(std::string_view id);

 private:
  struct Node {
    std::string_view next;  // the id its DETAILS clause names; empty for a base line
    bool done = false;
    bool onWay = false;     // on the walk being resolved
    std::int64_t level = 0;
    std::string_view stop = {};  // where an open walk stops
    std::int64_t circle = -1;  // the circle a closed walk ends in
    std::int64_t entry = 0;    // the position where it enters the circle
    std::int64_t tail = 0;     // steps before it enters
  };
  void resolve(std::string_view id);

  std::int64_t count_;  // the number of contractual lines of the result
  std::unordered_map<std::string_view, Node> nodes_;
  std::vector<std::vector<std::string_view>> circles_;
};

/// The level of the line `id` of block `block` and the id where the walk stopped.
std::pair<std::int64_t, std::string> levelOf(const FileResult& result, std::int64_t block,
                                             std::string_view id);
