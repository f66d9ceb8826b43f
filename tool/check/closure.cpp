#include "check/closure.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/compose.h"
#include "check/errors.h"
#include "check/report.h"
#include "check/tokentests.h"
#include "testi.h"

namespace {

// Counts of compositions stop at this value: it stands for "more than 64".
constexpr std::int64_t kTooMany = 65;
constexpr std::int64_t kMaxChecked = 64;

std::int64_t satMul(std::int64_t a, std::int64_t b) {
  if (a == 0 || b == 0) return 0;
  if (a >= kTooMany || b >= kTooMany || a * b > kTooMany) return kTooMany;
  return a * b;
}

std::int64_t satAdd(std::int64_t a, std::int64_t b) { return std::min(a + b, kTooMany); }

std::string num(std::int64_t n) { return std::to_string(n); }

// Versions by number; 0 is the empty one, which any version answers.
bool sameVersion(std::uint32_t wanted, std::uint32_t other) {
  return wanted == 0 || wanted == other;
}

std::string joined(const std::vector<std::string>& items, const char* sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

struct Finding {
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::string code;
  std::string message;
};

Finding finding(std::int64_t line, std::int64_t column, Msg m,
                std::initializer_list<std::string_view> args) {
  return {line, column, std::string(errorCode(m)), testo(m, args)};
}

std::string errKey(const Finding& f) {
  return f.code + "|" + num(f.line) + "|" + num(f.column) + "|" + f.message;
}

using Mask = std::uint64_t;  // a set of compositions; at most 64 are ever checked

Mask bit(std::size_t i) { return Mask{1} << i; }

// The first `n` compositions.
Mask allOf(std::size_t n) { return n >= 64 ? ~Mask{0} : bit(n) - 1; }

// Spreads a part's line over the bits of a text's hash.
constexpr std::size_t kSpread = 0x9E3779B97F4A7C15ull;

// A use row kept across compositions: its text, its sort keys, the compositions it holds
// in, and the entry of `useSeen_` that made it (the rest of the row is made from that when
// it is reported).
struct KeptUse {
  std::string text;
  std::int64_t partLine = 0;
  std::size_t position = 0;
  std::size_t first = 0;
  Mask comps = 0;
  std::size_t seen = 0;
};

// A finding that holds in every composition where it was met, whatever parts are absent,
// with the compositions that met it.
struct HeldFinding {
  std::size_t finding = 0;
  Mask comps = 0;
};

// A finding met only where some optional parts are absent (`culprits`, named in `without`),
// with the compositions that met it.
struct AbsenceFinding {
  std::size_t finding = 0;
  std::string without;
  std::vector<std::size_t> culprits;
  Mask comps = 0;
};

struct SortedFindings {
  std::vector<HeldFinding> held;
  std::vector<AbsenceFinding> absences;
};

// How a used connector fares in one composition. With the citations that made it, this is
// all its use row says.
enum class UseOutcome : std::uint32_t { Provided, FromOutside, NotChecked, Unprovided };

// One OFFERS or USES row of a part's block, with numbers in place of its texts.
struct ConnRow {
  const Citation* citation = nullptr;
  RowCondition when;
  std::uint32_t position = 0;  // in the found block's list
  std::uint32_t name = 0;      // the connector's name
  std::uint32_t version = 0;   // the cited version; 0: any
  std::uint32_t key = 0;       // name and version together
  std::uint32_t slot = 0;      // per part and key: where what the compositions met is kept
};

// A searched PART line and the rows of its found block that can hold.
struct PartInfo {
  std::size_t cite = 0;  // the PART citation's index
  bool found = false;
  std::int64_t variant = 0;
  std::int64_t presenceDim = -1;  // the kind-1 position of an optional part
  std::vector<ConnRow> offers, uses;
};

// One entry of a by-name index of rows: which present part, with which version.
struct RowRef {
  std::uint32_t part = 0;  // position among the composition's present parts
  std::uint32_t version = 0;
};

// Items grouped by connector name number, each group in the order given: group n is
// items[at[n]] .. items[at[n + 1]].
template <class T>
struct ByName {
  std::vector<std::uint32_t> at;
  std::vector<T> items;

  std::span<const T> of(std::uint32_t name) const {
    return {items.data() + at[name], items.data() + at[name + 1]};
  }

  // `each(emit)` calls emit(name, item) for every item in order; it is called twice.
  template <class Each>
  void fill(std::size_t names, Each each) {
    at.assign(names + 2, 0);
    each([&](std::uint32_t name, const T&) { ++at[name + 2]; });
    for (std::size_t i = 2; i < at.size(); ++i) at[i] += at[i - 1];
    items.resize(at.back());
    each([&](std::uint32_t name, const T& item) { items[at[name + 1]++] = item; });
  }
};

// A use row met before, under the citations that made it (`useSigs_[sigStart, sigEnd)`,
// its outcome last); entries of one slot are chained by `next`.
struct UseSeen {
  std::uint32_t sigStart = 0;
  std::uint32_t sigEnd = 0;
  std::size_t use = 0;        // in `uses_`
  std::size_t part = 0;       // in `partInfo_`
  const ConnRow* row = nullptr;
  std::int64_t finding = -1;  // an unprovided connector's finding
  std::int64_t next = -1;
};

class Closure {
 public:
  Closure(FileResult& result, std::size_t blockIndex)
      : result_(result), block_(result.blocks[blockIndex]) {}

  void run();

 private:
  const FoundBlock& foundOf(std::size_t index) const {
    static const FoundBlock kNotSearched;
    return index < block_.found.size() ? *block_.found[index] : kNotSearched;
  }
  const Citation& cite(std::size_t i) const { return block_.citations[i]; }

  std::int64_t partMult(std::size_t p) const;
  std::int64_t countCompositions() const;
  void makeDimensions();
  bool chosen(const Composition& c, std::int64_t variant) const;
  bool isPresent(const Composition& c, const PartInfo& part) const;
  std::string compName(const Composition& c) const;
  std::string suffixFor(Mask all, Mask sub) const;
  bool plusHas(std::size_t c, const std::vector<std::size_t>& s, Mask holders) const;
  std::size_t findingIndex(Finding f);
  void meet(std::size_t c, std::size_t finding);
  std::size_t keepUse(std::size_t c, std::string text, std::int64_t partLine,
                      std::size_t position, std::size_t seen);
  UseRow useRow(const UseSeen& seen, std::string* detail) const;
  void numberRows();
  void gatherPresent(const Composition& c);
  std::int64_t outsideUse(const Composition& c, const ConnRow& r) const;
  const UseSeen& useSeen(std::size_t ci, const PartInfo& part, const ConnRow& r,
                         UseOutcome outcome);
  void checkComposition(std::size_t ci);
  void checkUses(std::size_t ci, const Composition& c);
  void checkPublicsTakenOver(std::size_t ci, const Composition& c);
  void checkProvidedUnused(std::size_t ci, const Composition& c);
  void merge();
  SortedFindings sortFindings() const;
  void reportHeld(const std::vector<HeldFinding>& held, Mask all);
  void reportAbsences(const std::vector<AbsenceFinding>& absences);
  void reportUses(Mask all);
  void scenarioConnectors();

  FileResult& result_;
  const BlockInfo& block_;
  std::string entity_;
  std::vector<std::size_t> parts_;  // citation indexes of the searched PART lines
  std::int64_t notFound_ = 0;
  std::vector<ChoiceGroup> groups_;  // the entity's groups
  CompositionContext ctx_;
  std::unordered_map<std::string, std::size_t> groupDim_;     // entity group to its position
  std::unordered_map<std::size_t, std::size_t> presenceDim_;  // part to its kind-1 position
  // Per VARIANT entry of the entity (1-based): its group's position and its choice's.
  std::vector<std::pair<std::int64_t, std::int64_t>> entryChoice_;
  std::vector<std::size_t> varying_;  // dimensions not alike in every composition
  // Each label of a varying dimension, in dimension and label order, with the compositions
  // that choose it.
  std::vector<std::pair<const std::string*, Mask>> labelMasks_;
  // The parts with their rows, connector names, versions and name-version keys as numbers,
  // and the searched OFFERS and USES lines of the entity (citation indexes) by name.
  std::vector<PartInfo> partInfo_;
  std::size_t names_ = 0, keys_ = 0;
  std::vector<std::uint32_t> citeName_, citeVersion_;  // per entity citation
  std::vector<std::size_t> publics_;
  ByName<std::size_t> publicsNamed_;
  // One composition: its present parts (positions in `partInfo_`), their rows that hold,
  // part after part (a part's are from `offeredFrom_[k]` / `usedFrom_[k]` up to the next
  // one's), and those rows by name.
  std::vector<std::uint32_t> present_;
  std::vector<const ConnRow*> offered_, used_;
  std::vector<std::uint32_t> offeredFrom_, usedFrom_;
  ByName<RowRef> providedBy_, usedBy_;
  std::vector<std::uint32_t> seenAt_;  // per key: the stamp of the last part that met it
  std::uint32_t stamp_ = 0;
  // What the compositions met: per use slot the rows seen; per offer slot the finding of
  // a connector nobody uses; per entity citation the finding of a public connector no part
  // takes over.
  std::vector<std::int64_t> useHead_;
  std::vector<UseSeen> useSeen_;
  std::vector<std::uint32_t> useSigs_, sig_;
  std::vector<std::int64_t> unusedFinding_, publicFinding_;
  // The findings, each kept once, the compositions that hold each, and per composition the
  // findings in the order it met them.
  std::vector<Finding> findings_;
  std::unordered_map<std::string, std::size_t> findingAt_;
  std::vector<Mask> holders_;
  std::vector<std::vector<std::size_t>> compFindings_;
  // The use rows, merged as the compositions are checked in order.
  std::vector<KeptUse> uses_;
  std::unordered_multimap<std::size_t, std::size_t> useAt_;  // by hash of part line and text
};

std::int64_t Closure::partMult(std::size_t p) const {
  std::int64_t shapes = 1;
  for (const ChoiceGroup& g : ctx_.partGroups[p])
    shapes = satMul(shapes, static_cast<std::int64_t>(g.choices.size()));
  return cite(p).optional ? satAdd(shapes, 1) : shapes;
}

// The number of compositions, capped, before any of them is built.
std::int64_t Closure::countCompositions() const {
  std::int64_t total = 1;
  // The shapes of the parts that stand in each group's choice (group, NUL, choice).
  std::unordered_map<std::string, std::int64_t> byChoice;
  for (std::size_t p : parts_) {
    const std::int64_t v = cite(p).variant;
    if (v == 0) {
      total = satMul(total, partMult(p));
      continue;
    }
    if (v < 0 || static_cast<std::size_t>(v) > block_.variants.size()) continue;
    const VariantEntry& e = block_.variants[static_cast<std::size_t>(v - 1)];
    auto [it, fresh] = byChoice.try_emplace(e.dimension + std::string(1, '\0') + e.choice, 1);
    it->second = satMul(it->second, partMult(p));
  }
  for (const ChoiceGroup& g : groups_) {
    std::int64_t sum = 0;
    for (const std::string& choice : g.choices) {
      auto it = byChoice.find(g.name + std::string(1, '\0') + choice);
      sum = satAdd(sum, it == byChoice.end() ? 1 : it->second);
    }
    total = satMul(total, sum);
  }
  return total;
}

void Closure::makeDimensions() {
  std::vector<ChoiceDimension>& dims = ctx_.dims;
  for (const ChoiceGroup& g : groups_) {
    ChoiceDimension d;
    d.kind = kDimEntityGroup;
    d.line = g.line;
    for (const std::string& choice : g.choices) d.labels.push_back(g.name + " = " + choice);
    d.name = g.name;
    dims.push_back(std::move(d));
  }
  for (std::size_t p : parts_) {
    const Citation& c = cite(p);
    if (c.optional) {
      ChoiceDimension d;
      d.kind = kDimPresence;
      d.line = c.line;
      d.labels = {testo(Msg::choiceWith, {c.part}), testo(Msg::choiceWithout, {c.part})};
      d.part = static_cast<std::int64_t>(p);
      d.variant = c.variant;
      dims.push_back(std::move(d));
    }
    std::int64_t k = 0;
    for (const ChoiceGroup& g : ctx_.partGroups[p]) {
      ChoiceDimension d;
      d.kind = kDimPartGroup;
      d.line = c.line;
      d.groupNumber = ++k;
      for (const std::string& choice : g.choices)
        d.labels.push_back(c.part + "." + g.name + " = " + choice);
      d.part = static_cast<std::int64_t>(p);
      d.variant = c.variant;
      d.partOptional = c.optional;
      d.name = g.name;
      dims.push_back(std::move(d));
    }
  }
  for (std::size_t i = 0; i < dims.size(); ++i) dims[i].serial = static_cast<std::int64_t>(i);
  std::sort(dims.begin(), dims.end(), [](const ChoiceDimension& a, const ChoiceDimension& b) {
    if (a.line != b.line) return a.line < b.line;
    if (a.groupNumber != b.groupNumber) return a.groupNumber < b.groupNumber;
    return a.serial < b.serial;
  });

  for (std::size_t i = 0; i < dims.size(); ++i) {
    const ChoiceDimension& d = dims[i];
    if (d.kind == kDimEntityGroup) groupDim_[d.name] = i;
    if (d.kind == kDimPresence) presenceDim_[static_cast<std::size_t>(d.part)] = i;
    if (d.kind == kDimPartGroup) ctx_.partGroupDim[{d.part, d.name}] = static_cast<std::int64_t>(i);
  }

  std::unordered_map<std::string, const ChoiceGroup*> groupNamed;
  for (const ChoiceGroup& g : groups_) groupNamed[g.name] = &g;
  entryChoice_.assign(block_.variants.size() + 1, {-1, -1});
  for (std::size_t v = 1; v <= block_.variants.size(); ++v) {
    const VariantEntry& e = block_.variants[v - 1];
    auto at = groupDim_.find(e.dimension);
    if (at == groupDim_.end()) continue;
    entryChoice_[v] = {static_cast<std::int64_t>(at->second),
                       find(groupNamed.at(e.dimension)->choices, e.choice)};
  }

  for (ChoiceDimension& d : dims) {
    if (d.variant > 0 && static_cast<std::size_t>(d.variant) < entryChoice_.size()) {
      d.controlDimension = entryChoice_[static_cast<std::size_t>(d.variant)].first;
      d.controlChoice = entryChoice_[static_cast<std::size_t>(d.variant)].second;
    }
    if (d.kind == kDimPartGroup && d.partOptional)
      d.presenceDimension =
          static_cast<std::int64_t>(presenceDim_[static_cast<std::size_t>(d.part)]);
  }
}

bool Closure::chosen(const Composition& c, std::int64_t variant) const {
  if (variant == 0) return true;
  if (variant < 0 || static_cast<std::size_t>(variant) >= entryChoice_.size()) return false;
  const auto [pos, choice] = entryChoice_[static_cast<std::size_t>(variant)];
  return pos >= 0 && choice >= 0 && c[static_cast<std::size_t>(pos)] == choice;
}

bool Closure::isPresent(const Composition& c, const PartInfo& part) const {
  if (!chosen(c, part.variant)) return false;
  return part.presenceDim < 0 || c[static_cast<std::size_t>(part.presenceDim)] == 0;
}

std::string Closure::compName(const Composition& c) const {
  std::vector<std::string> labels;
  for (std::size_t d = 0; d < c.size(); ++d)
    if (c[d] >= 0) labels.push_back(ctx_.dims[d].labels[static_cast<std::size_t>(c[d])]);
  return joined(labels, ", ");
}

// The suffix naming the compositions `sub` among `all`: none when they are all of them.
std::string Closure::suffixFor(Mask all, Mask sub) const {
  if (std::popcount(sub) == std::popcount(all)) return "";
  // A dimension alike in every composition names either all of them or none, never a
  // proper part: only the labels of the varying ones can name `sub` alone.
  for (const auto& [label, chooses] : labelMasks_)
    if ((chooses & all) == sub) return *label;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < ctx_.compositions.size(); ++i)
    if (sub & bit(i)) names.push_back(compName(ctx_.compositions[i]));
  return joined(names, "; ");
}

// Whether some composition that holds the finding (`holders`) agrees with composition `c`
// once the missing parts `s` (kind-1 positions) are put back.
bool Closure::plusHas(std::size_t c, const std::vector<std::size_t>& s, Mask holders) const {
  const Composition& mine = ctx_.compositions[c];
  for (std::size_t i = 0; i < ctx_.compositions.size(); ++i) {
    if ((holders & bit(i)) == 0) continue;
    const Composition& other = ctx_.compositions[i];
    bool agrees = true;
    for (std::size_t d : varying_) {
      if (mine[d] < 0) continue;
      const bool putBack = std::find(s.begin(), s.end(), d) != s.end();
      if (other[d] != (putBack ? 0 : mine[d])) {
        agrees = false;
        break;
      }
    }
    // The positions of `s` hold 1 in `c`, so they vary and were compared above.
    if (agrees) return true;
  }
  return false;
}

std::size_t Closure::findingIndex(Finding f) {
  auto [it, fresh] = findingAt_.try_emplace(errKey(f), findings_.size());
  if (fresh) {
    findings_.push_back(std::move(f));
    holders_.push_back(0);
  }
  return it->second;
}

void Closure::meet(std::size_t c, std::size_t finding) {
  holders_[finding] |= bit(c);
  compFindings_[c].push_back(finding);
}

// Compositions are checked in order, so keeping a row the first time its key is met is the
// same as merging them all afterwards.
std::size_t Closure::keepUse(std::size_t c, std::string text, std::int64_t partLine,
                             std::size_t position, std::size_t seen) {
  const std::size_t hash =
      std::hash<std::string_view>{}(text) ^ static_cast<std::size_t>(partLine) * kSpread;
  auto [from, to] = useAt_.equal_range(hash);
  for (auto it = from; it != to; ++it) {
    KeptUse& k = uses_[it->second];
    if (k.partLine == partLine && k.text == text) {
      k.comps |= bit(c);
      return it->second;
    }
  }
  useAt_.emplace(hash, uses_.size());
  uses_.push_back({std::move(text), partLine, position, c, bit(c), seen});
  return uses_.size() - 1;
}

// Numbers the connector names, versions and name-version keys of the parts' rows and of
// the entity's own OFFERS and USES lines, so that each composition indexes them in arrays.
// A row's slot stands for its part and key: what the rows of one slot say depends only on
// the citations that made them, so each text is made once, not once per composition.
void Closure::numberRows() {
  std::unordered_map<std::string_view, std::uint32_t> nameNo, versionNo{{"", 0}};
  std::unordered_map<std::uint64_t, std::uint32_t> keyNo;
  auto number = [](auto& table, const auto& key) {
    return table.try_emplace(key, static_cast<std::uint32_t>(table.size())).first->second;
  };
  citeName_.assign(block_.citations.size(), 0);
  citeVersion_.assign(block_.citations.size(), 0);
  for (std::size_t i = 0; i < block_.citations.size(); ++i) {
    const Citation& x = cite(i);
    if ((x.kind != CiteKind::Offers && x.kind != CiteKind::Uses) || x.notSearched) continue;
    publics_.push_back(i);
    citeName_[i] = number(nameNo, std::string_view(x.name));
    citeVersion_[i] = number(versionNo, std::string_view(x.citedVersion));
  }
  // Per key: the slot of its first row in the list being numbered (the one of `stamp`).
  std::vector<std::uint32_t> slotOf, slotStamp;
  std::uint32_t useSlots = 0, offerSlots = 0, stamp = 0;
  auto numberList = [&](const PartInfo& part, const std::vector<Citation>& list,
                        std::vector<ConnRow>& rows, std::uint32_t& slots) {
    ++stamp;
    for (std::size_t h = 0; h < list.size(); ++h) {
      const std::optional<RowCondition> when =
          rowCondition(ctx_, static_cast<std::int64_t>(part.cite), *ctx_.partFound[part.cite],
                       list[h]);
      if (!when) continue;
      ConnRow r;
      r.citation = &list[h];
      r.when = *when;
      r.position = static_cast<std::uint32_t>(h);
      r.name = number(nameNo, std::string_view(list[h].name));
      r.version = number(versionNo, std::string_view(list[h].citedVersion));
      r.key = number(keyNo, std::uint64_t{r.name} << 32 | r.version);
      if (r.key >= slotOf.size()) {
        slotOf.resize(r.key + 1, 0);
        slotStamp.resize(r.key + 1, 0);
      }
      if (slotStamp[r.key] != stamp) {
        slotStamp[r.key] = stamp;
        slotOf[r.key] = slots++;
      }
      r.slot = slotOf[r.key];
      rows.push_back(r);
    }
  };
  for (std::size_t p : parts_) {
    PartInfo part;
    part.cite = p;
    part.found = ctx_.partFound[p] != nullptr;
    part.variant = cite(p).variant;
    if (cite(p).optional) part.presenceDim = static_cast<std::int64_t>(presenceDim_.at(p));
    if (part.found) {
      numberList(part, ctx_.partFound[p]->offers, part.offers, offerSlots);
      numberList(part, ctx_.partFound[p]->uses, part.uses, useSlots);
    }
    partInfo_.push_back(std::move(part));
  }
  names_ = nameNo.size();
  keys_ = keyNo.size();
  publicsNamed_.fill(names_, [&](auto emit) {
    for (std::size_t x : publics_) emit(citeName_[x], x);
  });
  seenAt_.assign(keys_, 0);
  useHead_.assign(useSlots, -1);
  unusedFinding_.assign(offerSlots, -1);
  publicFinding_.assign(block_.citations.size(), -1);
}
// The present parts of composition `c`, their rows that hold in it, and those by name.
void Closure::gatherPresent(const Composition& c) {
  present_.clear();
  offered_.clear();
  used_.clear();
  offeredFrom_.assign(1, 0);
  usedFrom_.assign(1, 0);
  for (std::size_t i = 0; i < partInfo_.size(); ++i) {
    const PartInfo& part = partInfo_[i];
    if (!isPresent(c, part)) continue;
    present_.push_back(static_cast<std::uint32_t>(i));
    for (const ConnRow& r : part.offers)
      if (r.when.holdsIn(c)) offered_.push_back(&r);
    for (const ConnRow& r : part.uses)
      if (r.when.holdsIn(c)) used_.push_back(&r);
    offeredFrom_.push_back(static_cast<std::uint32_t>(offered_.size()));
    usedFrom_.push_back(static_cast<std::uint32_t>(used_.size()));
  }
  auto byPart = [&](const std::vector<const ConnRow*>& rows,
                    const std::vector<std::uint32_t>& from) {
    return [&rows, &from](auto emit) {
      for (std::uint32_t k = 0; k + 1 < from.size(); ++k)
        for (std::uint32_t j = from[k]; j < from[k + 1]; ++j)
          emit(rows[j]->name, RowRef{k, rows[j]->version});
    };
  };
  providedBy_.fill(names_, byPart(offered_, offeredFrom_));
  usedBy_.fill(names_, byPart(used_, usedFrom_));
}

// The entity's first USES line in composition `c` that takes over row `r` from outside, or -1.
std::int64_t Closure::outsideUse(const Composition& c, const ConnRow& r) const {
  for (std::size_t x : publicsNamed_.of(r.name)) {
    const Citation& pub = cite(x);
    if (pub.kind == CiteKind::Uses && chosen(c, pub.variant) &&
        sameVersion(r.version, citeVersion_[x]))
      return static_cast<std::int64_t>(x);
  }
  return -1;
}

// The use row of part `part`'s row `r` under `outcome` and the citations in `sig_`: met
// before in its slot, or made now (with its finding, when unprovided) and kept.
const UseSeen& Closure::useSeen(std::size_t ci, const PartInfo& part, const ConnRow& r,
                                UseOutcome outcome) {
  sig_.push_back(static_cast<std::uint32_t>(outcome));
  for (std::int64_t e = useHead_[r.slot]; e >= 0; e = useSeen_[static_cast<std::size_t>(e)].next) {
    const UseSeen& seen = useSeen_[static_cast<std::size_t>(e)];
    if (std::equal(sig_.begin(), sig_.end(), useSigs_.begin() + seen.sigStart,
                   useSigs_.begin() + seen.sigEnd))
      return seen;
  }
  const Citation& p = cite(part.cite);
  const Citation& rc = *r.citation;
  const std::string label = citedLabel(rc.name, rc.citedVersion);
  UseSeen seen;
  seen.part = static_cast<std::size_t>(&part - partInfo_.data());
  seen.row = &r;
  seen.sigStart = static_cast<std::uint32_t>(useSigs_.size());
  useSigs_.insert(useSigs_.end(), sig_.begin(), sig_.end());
  seen.sigEnd = static_cast<std::uint32_t>(useSigs_.size());
  if (outcome == UseOutcome::Unprovided)
    seen.finding = static_cast<std::int64_t>(findingIndex(finding(
        p.line, p.column, Msg::connectorUnprovided, {p.part, label, entity_, entity_})));
  std::string detail;
  useRow(seen, &detail);
  seen.use = keepUse(ci, testo(Msg::partUses, {p.part, label, detail}), p.line, r.position,
                     useSeen_.size());
  seen.next = useHead_[r.slot];
  useHead_[r.slot] = static_cast<std::int64_t>(useSeen_.size());
  useSeen_.push_back(seen);
  return useSeen_.back();
}

// The use row of a slot's entry but for its text and compositions; `detail`, when given,
// gets what the text says of the connector's providers.
UseRow Closure::useRow(const UseSeen& seen, std::string* detail) const {
  const Citation& p = cite(partInfo_[seen.part].cite);
  const Citation& rc = *seen.row->citation;
  const std::span<const std::uint32_t> sig(useSigs_.data() + seen.sigStart,
                                           useSigs_.data() + seen.sigEnd);
  UseRow row;
  std::string said;
  switch (static_cast<UseOutcome>(sig.back())) {
    case UseOutcome::Provided: {
      std::vector<std::string> providerTexts;
      for (std::size_t i = 0; i + 1 < sig.size(); ++i) {
        const Citation& q = cite(sig[i]);
        row.providers.push_back({q.part, q.line});
        if (detail) providerTexts.push_back(testo(Msg::partAtLine, {q.part, num(q.line)}));
      }
      row.outcome = "offerta";
      if (detail)
        said = providerTexts.size() == 1
                   ? testo(Msg::providedByOne, {providerTexts[0]})
                   : testo(Msg::providedByMany, {joined(providerTexts, ", ")});
      break;
    }
    case UseOutcome::FromOutside: {
      const Citation& outside = cite(sig[0]);
      row.outcome = "da_fuori";
      if (detail) said = testo(Msg::usedFromOutside, {entity_, num(outside.line)});
      row.fromOutside = outside.line;
      break;
    }
    case UseOutcome::NotChecked:
      row.outcome = "non_controllato";
      if (detail) said = testo(Msg::noFoundPartProvides, {num(notFound_)});
      row.partsNotChecked = notFound_;
      break;
    case UseOutcome::Unprovided:
      row.outcome = "scoperto";
      if (detail) said = testo(Msg::nobodyProvides);
      break;
  }
  if (detail) *detail = std::move(said);
  row.line = p.line;
  row.part = p.part;
  row.name = rc.name;
  row.version = rc.citedVersion;
  return row;
}

void Closure::checkComposition(std::size_t ci) {
  const Composition& c = ctx_.compositions[ci];
  gatherPresent(c);
  checkUses(ci, c);
  if (present_.empty() || notFound_ > 0) return;
  checkPublicsTakenOver(ci, c);
  checkProvidedUnused(ci, c);
}

// Each connector a present part uses: offered by another present part, used from outside,
// not checked for want of a found part, or provided by nobody.
void Closure::checkUses(std::size_t ci, const Composition& c) {
  for (std::uint32_t k = 0; k < present_.size(); ++k) {
    const PartInfo& part = partInfo_[present_[k]];
    if (!part.found) continue;
    ++stamp_;
    for (std::uint32_t j = usedFrom_[k]; j < usedFrom_[k + 1]; ++j) {
      const ConnRow& r = *used_[j];
      if (seenAt_[r.key] == stamp_) continue;
      seenAt_[r.key] = stamp_;
      // The providers' citations: only the first matching row of a provider counts, and
      // its rows come together.
      sig_.clear();
      std::uint32_t last = static_cast<std::uint32_t>(present_.size());
      for (const RowRef& s : providedBy_.of(r.name)) {
        const PartInfo& provider = partInfo_[present_[s.part]];
        if (s.part == k || !provider.found) continue;
        if (!sameVersion(r.version, s.version)) continue;
        if (s.part == last) continue;
        last = s.part;
        sig_.push_back(static_cast<std::uint32_t>(provider.cite));
      }
      UseOutcome outcome = UseOutcome::Provided;
      if (sig_.empty()) {
        const std::int64_t outside = outsideUse(c, r);
        if (outside >= 0) {
          outcome = UseOutcome::FromOutside;
          sig_.push_back(static_cast<std::uint32_t>(outside));
        } else {
          outcome = notFound_ > 0 ? UseOutcome::NotChecked : UseOutcome::Unprovided;
        }
      }
      const UseSeen& seen = useSeen(ci, part, r, outcome);
      if (seen.finding >= 0) meet(ci, static_cast<std::size_t>(seen.finding));
      uses_[seen.use].comps |= bit(ci);
    }
  }
}

// A public connector of the entity that no present part takes over.
void Closure::checkPublicsTakenOver(std::size_t ci, const Composition& c) {
  for (std::size_t x : publics_) {
    const Citation& pub = cite(x);
    if (!chosen(c, pub.variant)) continue;
    const ByName<RowRef>& index = pub.kind == CiteKind::Offers ? providedBy_ : usedBy_;
    bool takenOver = false;
    for (const RowRef& s : index.of(citeName_[x]))
      if (sameVersion(citeVersion_[x], s.version)) {
        takenOver = true;
        break;
      }
    if (takenOver) continue;
    if (publicFinding_[x] < 0)
      publicFinding_[x] = static_cast<std::int64_t>(findingIndex(
          finding(pub.line, pub.column, Msg::publicConnectorUnassigned,
                  {citedLabel(pub.name, pub.citedVersion), entity_,
                   testo(pub.kind == CiteKind::Offers ? Msg::connectorProvided
                                                      : Msg::connectorUsed)})));
    meet(ci, static_cast<std::size_t>(publicFinding_[x]));
  }
}

// A connector a present part provides that nobody in the composition or outside uses.
void Closure::checkProvidedUnused(std::size_t ci, const Composition& c) {
  for (std::uint32_t k = 0; k < present_.size(); ++k) {
    const Citation& p = cite(partInfo_[present_[k]].cite);
    ++stamp_;
    for (std::uint32_t j = offeredFrom_[k]; j < offeredFrom_[k + 1]; ++j) {
      const ConnRow& r = *offered_[j];
      if (seenAt_[r.key] == stamp_) continue;
      seenAt_[r.key] = stamp_;
      bool used = false;
      for (const RowRef& u : usedBy_.of(r.name))
        if (u.part != k && sameVersion(u.version, r.version)) {
          used = true;
          break;
        }
      for (std::size_t x : publicsNamed_.of(r.name)) {
        const Citation& pub = cite(x);
        if (pub.kind == CiteKind::Offers && chosen(c, pub.variant) &&
            sameVersion(citeVersion_[x], r.version))
          used = true;
      }
      if (used) continue;
      std::int64_t& f = unusedFinding_[r.slot];
      if (f < 0)
        f = static_cast<std::int64_t>(findingIndex(
            finding(p.line, p.column, Msg::connectorUnused,
                    {p.part, citedLabel(r.citation->name, r.citation->citedVersion), entity_,
                     entity_})));
      meet(ci, static_cast<std::size_t>(f));
    }
  }
}

// The findings of every composition, merged: one error per finding that holds whatever parts
// are absent, one absence per finding that only the lack of some parts brings; then the
// use rows.
void Closure::merge() {
  const Mask all = allOf(ctx_.compositions.size());
  const SortedFindings sorted = sortFindings();
  reportHeld(sorted.held, all);
  reportAbsences(sorted.absences);
  reportUses(all);
}

// Each finding of each composition, either held (it stays when the absent parts are added)
// or an absence of the parts without which it is not met.
SortedFindings Closure::sortFindings() const {
  SortedFindings out;
  std::unordered_map<std::size_t, std::size_t> heldAt;
  std::unordered_map<std::string, std::size_t> absenceAt;
  for (std::size_t c = 0; c < ctx_.compositions.size(); ++c) {
    const Composition& comp = ctx_.compositions[c];
    std::vector<std::size_t> missing;
    for (std::size_t d = 0; d < comp.size(); ++d)
      if (ctx_.dims[d].kind == kDimPresence && comp[d] == 1) missing.push_back(d);
    for (std::size_t f : compFindings_[c]) {
      const Mask has = holders_[f];
      if (missing.empty() || plusHas(c, missing, has)) {
        auto [it, fresh] = heldAt.try_emplace(f, out.held.size());
        if (fresh) out.held.push_back({f, {}});
        out.held[it->second].comps |= bit(c);
        continue;
      }
      std::vector<std::size_t> culprits;
      for (std::size_t d : missing)
        if (!plusHas(c, {d}, has)) culprits.push_back(d);
      if (culprits.empty()) culprits = missing;
      std::string absenceKey = num(static_cast<std::int64_t>(f));
      for (std::size_t d : culprits) absenceKey += "|" + num(static_cast<std::int64_t>(d));
      auto [it, fresh] = absenceAt.try_emplace(absenceKey, out.absences.size());
      if (fresh) {
        std::vector<std::string> names;
        for (std::size_t d : culprits)
          names.push_back(cite(static_cast<std::size_t>(ctx_.dims[d].part)).part);
        out.absences.push_back({f, joined(names, ", "), culprits, 0});
      }
      out.absences[it->second].comps |= bit(c);
    }
  }
  return out;
}

void Closure::reportHeld(const std::vector<HeldFinding>& held, Mask all) {
  for (const HeldFinding& m : held) {
    const Finding& f = findings_[m.finding];
    addErr(result_, f.line, f.column, f.code, f.message);
    lastError(result_.errors).in = suffixFor(all, m.comps);
  }
}

// An absence names the compositions that met it among those that lack all its parts.
void Closure::reportAbsences(const std::vector<AbsenceFinding>& absences) {
  for (const AbsenceFinding& a : absences) {
    Mask without = 0;
    for (std::size_t c = 0; c < ctx_.compositions.size(); ++c) {
      bool lacksAll = true;
      for (std::size_t d : a.culprits) lacksAll = lacksAll && ctx_.compositions[c][d] == 1;
      if (lacksAll) without |= bit(c);
    }
    const Finding& f = findings_[a.finding];
    result_.absences.push_back(
        {f.line, f.column, f.code, a.without, f.message, suffixFor(without, a.comps)});
  }
}

// The use rows in the order of their part's line, their place in it and their first
// composition.
void Closure::reportUses(Mask all) {
  // Sorted by place, not moved about: a row is large.
  std::vector<std::size_t> order(uses_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [this](std::size_t i, std::size_t j) {
    const KeptUse& a = uses_[i];
    const KeptUse& b = uses_[j];
    if (a.partLine != b.partLine) return a.partLine < b.partLine;
    if (a.position != b.position) return a.position < b.position;
    return a.first < b.first;
  });
  // Room made once for this entity's rows, but still doubling across entities.
  std::vector<UseRow>& out = result_.uses;
  if (out.capacity() < out.size() + order.size())
    out.reserve(std::max(out.size() + order.size(), 2 * out.capacity()));
  for (std::size_t i : order) {
    KeptUse& k = uses_[i];
    UseRow row = useRow(useSeen_[k.seen], nullptr);
    row.text = std::move(k.text);
    row.in = suffixFor(all, k.comps);
    out.push_back(std::move(row));
  }
}

void Closure::scenarioConnectors() {
  const std::size_t n = ctx_.compositions.size();
  // The segments of the searched OFFERS and USES lines, by connector name.
  std::unordered_map<std::string, std::vector<std::int64_t>> segments;
  for (const Citation& x : block_.citations)
    if ((x.kind == CiteKind::Offers || x.kind == CiteKind::Uses) && !x.notSearched)
      segments[x.name].push_back(x.variant);
  for (const ConnectorCheck& check : block_.connectorChecks) {
    auto lines = segments.find(check.connector);
    Mask comps = 0;
    for (std::size_t c = 0; c < n; ++c) {
      const Composition& comp = ctx_.compositions[c];
      if (!chosen(comp, check.variant)) continue;
      bool offered = false;
      if (lines != segments.end())
        for (std::int64_t v : lines->second) offered = offered || chosen(comp, v);
      if (!offered) comps |= bit(c);
    }
    if (comps == 0) continue;
    addErr(result_, check.line, check.column, errorCode(Msg::scenarioForeignConnector),
           check.message);
    lastError(result_.errors).in = suffixFor(allOf(n), comps);
  }
}

void Closure::run() {
  for (const VariantEntry& v : block_.variants)
    if (!v.valid) return;
  entity_ = block_.headerValid ? block_.name : "?";
  ctx_.partFound.assign(block_.citations.size(), nullptr);
  ctx_.partGroups.assign(block_.citations.size(), {});
  for (std::size_t i = 0; i < block_.citations.size(); ++i) {
    const Citation& c = cite(i);
    if (c.kind != CiteKind::Part || c.notSearched) continue;
    parts_.push_back(i);
    const FoundBlock& fb = foundOf(i);
    if (!fb.found) {
      ++notFound_;
      continue;
    }
    ctx_.partFound[i] = &fb;
    ctx_.partGroups[i] = dimsOf(fb.variants);
  }
  groups_ = dimsOf(block_.variants);

  if (countCompositions() >= kTooMany) {
    result_.compositions.push_back({block_.firstLine, entity_, true, {}});
    addErr(result_, block_.firstLine, 0, Msg::tooManyCompositions, {entity_});
    for (const ConnectorCheck& check : block_.connectorChecks)
      if (!check.found)
        addErr(result_, check.line, check.column, errorCode(Msg::scenarioForeignConnector),
               check.message);
    return;
  }

  makeDimensions();
  enumerate(ctx_);
  const std::size_t n = ctx_.compositions.size();
  if (n == 0 || n > static_cast<std::size_t>(kMaxChecked)) return;  // the count forbids both
  for (std::size_t d = 0; d < ctx_.dims.size(); ++d) {
    for (std::size_t i = 1; i < n; ++i) {
      if (ctx_.compositions[i][d] != ctx_.compositions[0][d]) {
        varying_.push_back(d);
        break;
      }
    }
  }
  for (std::size_t d : varying_) {
    const std::vector<std::string>& labels = ctx_.dims[d].labels;
    for (std::size_t l = 0; l < labels.size(); ++l) {
      Mask chooses = 0;
      for (std::size_t i = 0; i < n; ++i)
        if (ctx_.compositions[i][d] == static_cast<std::int64_t>(l)) chooses |= bit(i);
      labelMasks_.push_back({&labels[l], chooses});
    }
  }
  if (n > 1) {
    CompositionRow row{block_.firstLine, entity_, false, {}};
    for (const Composition& c : ctx_.compositions) row.names.push_back(compName(c));
    result_.compositions.push_back(std::move(row));
  }

  numberRows();
  compFindings_.assign(n, {});
  for (std::size_t c = 0; c < n; ++c) checkComposition(c);
  merge();
  scenarioConnectors();
}

}  // namespace

void closeEntity(FileResult& result, std::size_t blockIndex) {
  if (blockIndex >= result.blocks.size()) return;
  Closure(result, blockIndex).run();
}
