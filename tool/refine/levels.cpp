// Detail levels, with every walk resolved once.
#include "refine/levels.h"

#include <algorithm>

LevelIndex::LevelIndex(const FileResult& result, std::int64_t block)
    : count_(static_cast<std::int64_t>(result.contractLines.size())) {
  // The first line with an id is the one the walk finds.
  for (const ContractLine& c : result.contractLines)
    if (c.block == block) nodes_.try_emplace(c.id, Node{c.details});
}

void LevelIndex::resolve(std::string_view id) {
  std::vector<std::string_view> path;
  std::string_view at = id;
  // Follow the clauses until a line already answered, the end of the walk, or a circle. The
  // views kept are the table's own keys, which live as long as the result.
  for (;;) {
    auto it = nodes_.find(at);
    at = it->first;
    Node& n = it->second;
    if (n.done) break;
    if (n.onWay) {
      const auto from = std::find(path.begin(), path.end(), at);
      std::vector<std::string_view> circle(from, path.end());
      const auto c = static_cast<std::int64_t>(circles_.size());
      for (std::size_t k = 0; k < circle.size(); ++k) {
        Node& m = nodes_.at(circle[k]);
        m.done = true;
        m.circle = c;
        m.entry = static_cast<std::int64_t>(k);
        m.tail = 0;
        m.level = count_ + 1;
      }
      circles_.push_back(std::move(circle));
      path.erase(from, path.end());
      break;
    }
    n.onWay = true;
    path.push_back(at);
    if (n.next.empty() || !nodes_.count(n.next)) {
      n.done = true;
      n.level = n.next.empty() ? 0 : 1;
      n.stop = n.next.empty() ? at : n.next;
      path.pop_back();
      break;
    }
    at = n.next;
  }
  // Everything left on the path leads to the line answered last, one step per line.
  for (std::size_t k = path.size(); k-- > 0;) {
    Node& n = nodes_.at(path[k]);
    const Node& after = nodes_.at(n.next);
    n.done = true;
    n.circle = after.circle;
    if (after.circle >= 0) {
      n.entry = after.entry;
      n.tail = after.tail + 1;
      n.level = count_ + 1;
    } else {
      n.level = after.level + 1;
      n.stop = after.stop;
    }
  }
}

std::pair<std::int64_t, std::string> LevelIndex::levelOf(std::string_view id) {
  auto it = nodes_.find(id);
  if (it == nodes_.end()) return {0, std::string(id)};
  if (!it->second.done) resolve(id);
  const Node& n = it->second;
  if (n.circle < 0) return {n.level, std::string(n.stop)};
  // The walk runs one step more than there are lines, then stops where it stands.
  const auto& circle = circles_[static_cast<std::size_t>(n.circle)];
  const auto size = static_cast<std::int64_t>(circle.size());
  const std::int64_t pos = (n.entry + (count_ + 1 - n.tail)) % size;
  return {count_ + 1, std::string(circle[static_cast<std::size_t>(pos)])};
}

std::pair<std::int64_t, std::string> levelOf(const FileResult& result, std::int64_t block,
                                             std::string_view id) {
  return LevelIndex(result, block).levelOf(id);
}
