// The compositions of an ENTITY: the choices that make them (its VARIANT groups, the parts
// that may be missing, the VARIANT groups of its parts), their listing, and the connector
// rows of one part in one composition. The entity closure fills the context and reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/records.h"

/// One VARIANT group: its name, the line of its first VARIANT line, its choices in order of
/// first appearance.
struct ChoiceGroup {
  std::string name;
  std::int64_t line = 0;
  std::vector<std::string> choices;
};

/// The well-formed entries grouped by group name, in order of each group's first entry.
std::vector<ChoiceGroup> dimsOf(const std::vector<VariantEntry>& entries);

/// Dimension kinds.
enum : std::uint8_t {
  kDimEntityGroup = 0,  // a VARIANT group of the entity
  kDimPresence = 1,     // a part that may be missing: label 0 with it, 1 without it
  kDimPartGroup = 2,    // a VARIANT group of a part's ENTITY block
};

/// One choice that the compositions make.
struct ChoiceDimension {
  std::uint8_t kind = kDimEntityGroup;
  std::int64_t line = 0;         // the group's first VARIANT line, or the PART line
  std::int64_t groupNumber = 0;  // kind 2: the group's 1-based position among the part's
  std::int64_t serial = 0;       // creation order
  std::vector<std::string> labels;
  std::int64_t part = -1;  // the PART citation's index; -1 for kind 0
  std::int64_t variant = 0;
  bool partOptional = false;
  std::int64_t controlDimension = -1;  // applies only when that dimension holds controlChoice
  std::int64_t controlChoice = -1;
  std::int64_t presenceDimension = -1;  // applies only when that dimension holds 0 (present)
  std::string name;
};

/// One composition: per dimension the position of the label chosen, -1 where the dimension
/// does not apply.
using Composition = std::vector<std::int64_t>;

/// The working context of one entity's closure.
struct CompositionContext {
  std::vector<ChoiceDimension> dims;  // in their final (sorted) order
  Composition current;                // the choice vector being filled, one entry per dimension
  std::vector<Composition> compositions;
  /// Per citation index of the entity: the part's found block (null when the citation is no
  /// part or its block was not found) and the part's own groups.
  std::vector<const FoundBlock*> partFound;
  std::vector<std::vector<ChoiceGroup>> partGroups;
  /// (part citation index, group name) to the position of that part group's dimension.
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> partGroupDim;
};

/// Whether dimension `d` applies given the entries before it in `c`.
bool dimensionApplies(const CompositionContext& ctx, const Composition& c, std::size_t d);

/// Appends to `ctx.compositions` every combination of the dimensions from `depth` on, those
/// before `depth` as `ctx.current` holds them; in lexicographic order, the first dimension
/// slowest, each applying dimension through its labels in order. Controlling dimensions
/// must stand before the ones they control. Leaves the entries from `depth` on at -1.
void enumerate(CompositionContext& ctx, std::size_t depth = 0);

/// One connector row of a part: its position in the found block's list and the citation.
struct PartRow {
  std::size_t position = 0;
  const Citation* citation = nullptr;
};

/// When a connector row of a part holds: in every composition (`dimension` -1), or in those
/// where dimension `dimension` takes label `choice`.
struct RowCondition {
  std::int64_t dimension = -1;
  std::int64_t choice = 0;

  bool holdsIn(const Composition& c) const {
    return dimension < 0 || c[static_cast<std::size_t>(dimension)] == choice;
  }
};

/// When row `row` of part `part` (a citation index), whose found block is `fb`, holds; nothing
/// when it holds in no composition. A row outside every segment of the part's block always
/// holds; a row in a segment holds when the part's group of that segment applies and takes
/// that choice.
std::optional<RowCondition> rowCondition(const CompositionContext& ctx, std::int64_t part,
                                         const FoundBlock& fb, const Citation& row);

/// The OFFERS rows (`provided`) or USES rows of part `part` (a citation index) that hold in
/// composition `c` (see `rowCondition`).
std::vector<PartRow> partRows(const CompositionContext& ctx, const Composition& c,
                              std::int64_t part, bool provided);
