#include "check/compose.h"

#include <optional>

#include "check/tokentests.h"

std::vector<ChoiceGroup> dimsOf(const std::vector<VariantEntry>& entries) {
  std::vector<ChoiceGroup> groups;
  std::map<std::string, std::size_t> byName;
  for (const VariantEntry& e : entries) {
    if (!e.valid) continue;
    auto [it, fresh] = byName.try_emplace(e.dimension, groups.size());
    if (fresh) groups.push_back({e.dimension, e.line, {}});
    ChoiceGroup& g = groups[it->second];
    if (find(g.choices, e.choice) < 0) g.choices.push_back(e.choice);
  }
  return groups;
}

bool dimensionApplies(const CompositionContext& ctx, const Composition& c, std::size_t d) {
  const ChoiceDimension& dim = ctx.dims[d];
  // A condition whose choice is unknown is never met, not even by a controller that does
  // not apply itself.
  if (dim.controlDimension >= 0 &&
      (dim.controlChoice < 0 ||
       c[static_cast<std::size_t>(dim.controlDimension)] != dim.controlChoice))
    return false;
  if (dim.presenceDimension >= 0 && c[static_cast<std::size_t>(dim.presenceDimension)] != 0)
    return false;
  return true;
}

// An odometer rather than recursion, so a document with thousands of groups cannot run the
// stack out; the order is the one of the recursive listing.
void enumerate(CompositionContext& ctx, std::size_t depth) {
  const std::size_t n = ctx.dims.size();
  Composition& cur = ctx.current;
  cur.resize(n, -1);
  auto labelCount = [&](std::size_t d) {
    return static_cast<std::int64_t>(ctx.dims[d].labels.size());
  };
  // Fills the entries from `from` on with their first label, or -1 where a dimension does
  // not apply; answers the first applying dimension that has no label (a dead end).
  auto settle = [&](std::size_t from) -> std::optional<std::size_t> {
    for (std::size_t d = from; d < n; ++d) {
      if (!dimensionApplies(ctx, cur, d)) {
        cur[d] = -1;
        continue;
      }
      if (labelCount(d) == 0) return d;
      cur[d] = 0;
    }
    return std::nullopt;
  };
  // Moves the last dimension before `below` that has a further label to it; answers where
  // settling starts again, or nothing when every combination has been listed.
  auto bump = [&](std::size_t below) -> std::optional<std::size_t> {
    for (std::size_t d = below; d-- > depth;) {
      if (cur[d] >= 0 && cur[d] + 1 < labelCount(d)) {
        ++cur[d];
        return d + 1;
      }
    }
    return std::nullopt;
  };
  std::optional<std::size_t> from = depth;
  while (from) {
    std::optional<std::size_t> dead = settle(*from);
    if (!dead) ctx.compositions.push_back(cur);
    from = bump(dead ? *dead : n);
  }
  for (std::size_t d = depth; d < n; ++d) cur[d] = -1;
}

std::optional<RowCondition> rowCondition(const CompositionContext& ctx, std::int64_t part,
                                         const FoundBlock& fb, const Citation& row) {
  if (row.variant == 0) return RowCondition{};
  if (row.variant < 0 || static_cast<std::size_t>(row.variant) > fb.variants.size())
    return std::nullopt;
  const VariantEntry& seg = fb.variants[static_cast<std::size_t>(row.variant - 1)];
  // Kept only when the segment's group applies and the segment's choice is one of that
  // group's: an unknown choice never matches a group that does not apply.
  auto at = ctx.partGroupDim.find({part, seg.dimension});
  if (at == ctx.partGroupDim.end()) return std::nullopt;
  std::int64_t choice = -1;
  for (const ChoiceGroup& g : ctx.partGroups[static_cast<std::size_t>(part)])
    if (g.name == seg.dimension) choice = find(g.choices, seg.choice);
  if (choice < 0) return std::nullopt;
  return RowCondition{at->second, choice};
}

std::vector<PartRow> partRows(const CompositionContext& ctx, const Composition& c,
                              std::int64_t part, bool provided) {
  std::vector<PartRow> rows;
  if (part < 0 || static_cast<std::size_t>(part) >= ctx.partFound.size()) return rows;
  const FoundBlock* fb = ctx.partFound[static_cast<std::size_t>(part)];
  if (!fb) return rows;
  const std::vector<Citation>& list = provided ? fb->offers : fb->uses;
  for (std::size_t h = 0; h < list.size(); ++h) {
    const std::optional<RowCondition> when = rowCondition(ctx, part, *fb, list[h]);
    if (when && when->holdsIn(c)) rows.push_back({h, &list[h]});
  }
  return rows;
}
