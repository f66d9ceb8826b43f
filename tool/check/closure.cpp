#include "check/closure.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

bool sameVersion(const std::string& wanted, const std::string& other) {
  return wanted.empty() || wanted == other;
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

// A use row kept across compositions, with its sort keys and the compositions it holds in.
struct KeptUse {
  UseRow row;
  std::int64_t partLine = 0;
  std::size_t position = 0;
  std::size_t first = 0;
  std::vector<std::size_t> comps;
};

// A finding that holds in every composition where it was met, whatever parts are absent,
// with the compositions that met it.
struct HeldFinding {
  std::size_t finding = 0;
  std::vector<std::size_t> comps;
};

// A finding met only where some optional parts are absent (`culprits`, named in `without`),
// with the compositions that met it.
struct AbsenceFinding {
  std::size_t finding = 0;
  std::string without;
  std::vector<std::size_t> culprits;
  std::vector<std::size_t> comps;
};

struct SortedFindings {
  std::vector<HeldFinding> held;
  std::vector<AbsenceFinding> absences;
};

// Adds composition `c` to a list of compositions visited in order, once.
void addComp(std::vector<std::size_t>& comps, std::size_t c) {
  if (comps.empty() || comps.back() != c) comps.push_back(c);
}

// The rows of one present part in one composition.
struct PresentPart {
  std::size_t cite = 0;  // the PART citation's index
  bool found = false;
  std::vector<PartRow> provided;
  std::vector<PartRow> used;
};

// One entry of a by-name index of rows: which present part, with which version.
struct RowRef {
  std::size_t part = 0;  // position among the composition's present parts
  const std::string* version = nullptr;
};
using RowIndex = std::unordered_map<std::string, std::vector<RowRef>>;

// What one composition holds: its present parts with their rows, indexed by connector name,
// and the entity's public connectors it chooses (citation indexes, in citation order).
struct CompositionView {
  std::vector<PresentPart> present;
  RowIndex providedBy, usedBy;
  std::vector<std::size_t> publics;
  std::unordered_map<std::string, std::vector<std::size_t>> publicsNamed;

  const std::vector<std::size_t>& publicNamed(const std::string& name) const {
    static const std::vector<std::size_t> kNone;
    auto it = publicsNamed.find(name);
    return it == publicsNamed.end() ? kNone : it->second;
  }
};

using Mask = std::uint64_t;  // a set of compositions; at most 64 are ever checked

Mask bit(std::size_t i) { return Mask{1} << i; }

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
  bool isPresent(const Composition& c, std::size_t p) const;
  std::string compName(const Composition& c) const;
  std::string suffixFor(const std::vector<std::size_t>& all,
                        const std::vector<std::size_t>& sub) const;
  bool plusHas(std::size_t c, const std::vector<std::size_t>& s, Mask holders) const;
  void addFinding(std::size_t c, Finding f);
  void keepUse(std::size_t c, UseRow row, std::int64_t partLine, std::size_t position);
  CompositionView viewOf(const Composition& c) const;
  void checkComposition(std::size_t ci);
  void checkUses(std::size_t ci, const CompositionView& v);
  void checkPublicsTakenOver(std::size_t ci, const CompositionView& v);
  void checkProvidedUnused(std::size_t ci, const CompositionView& v);
  void merge();
  SortedFindings sortFindings() const;
  void reportHeld(const std::vector<HeldFinding>& held, const std::vector<std::size_t>& all);
  void reportAbsences(const std::vector<AbsenceFinding>& absences);
  void reportUses(const std::vector<std::size_t>& all);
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
  std::vector<std::string> partText_;  // per part citation: "name (line n)"
  // The findings, each kept once, the compositions that hold each, and per composition the
  // findings in the order it met them.
  std::vector<Finding> findings_;
  std::unordered_map<std::string, std::size_t> findingAt_;
  std::vector<Mask> holders_;
  std::vector<std::vector<std::size_t>> compFindings_;
  // The use rows, merged as the compositions are checked in order.
  std::vector<KeptUse> uses_;
  std::unordered_map<std::string, std::size_t> useAt_;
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

bool Closure::isPresent(const Composition& c, std::size_t p) const {
  if (!chosen(c, cite(p).variant)) return false;
  if (!cite(p).optional) return true;
  return c[presenceDim_.at(p)] == 0;
}

std::string Closure::compName(const Composition& c) const {
  std::vector<std::string> labels;
  for (std::size_t d = 0; d < c.size(); ++d)
    if (c[d] >= 0) labels.push_back(ctx_.dims[d].labels[static_cast<std::size_t>(c[d])]);
  return joined(labels, ", ");
}

std::string Closure::suffixFor(const std::vector<std::size_t>& all,
                               const std::vector<std::size_t>& sub) const {
  if (sub.size() == all.size()) return "";
  Mask allMask = 0, subMask = 0;
  for (std::size_t i : all) allMask |= bit(i);
  for (std::size_t i : sub) subMask |= bit(i);
  // A dimension alike in every composition names either all of them or none, never a
  // proper part: only the labels of the varying ones can name `sub` alone.
  for (const auto& [label, chooses] : labelMasks_)
    if ((chooses & allMask) == subMask) return *label;
  std::vector<std::string> names;
  for (std::size_t i : sub) names.push_back(compName(ctx_.compositions[i]));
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

void Closure::addFinding(std::size_t c, Finding f) {
  auto [it, fresh] = findingAt_.try_emplace(errKey(f), findings_.size());
  if (fresh) {
    findings_.push_back(std::move(f));
    holders_.push_back(0);
  }
  holders_[it->second] |= bit(c);
  compFindings_[c].push_back(it->second);
}

// Compositions are checked in order, so keeping a row the first time its key is met is the
// same as merging them all afterwards.
void Closure::keepUse(std::size_t c, UseRow row, std::int64_t partLine, std::size_t position) {
  const std::string key = num(partLine) + "|" + row.text;
  auto [it, fresh] = useAt_.try_emplace(key, uses_.size());
  if (fresh) uses_.push_back({std::move(row), partLine, position, c, {}});
  addComp(uses_[it->second].comps, c);
}

CompositionView Closure::viewOf(const Composition& c) const {
  CompositionView v;
  for (std::size_t p : parts_) {
    if (!isPresent(c, p)) continue;
    PresentPart pp;
    pp.cite = p;
    pp.found = foundOf(p).found;
    pp.provided = partRows(ctx_, c, static_cast<std::int64_t>(p), true);
    pp.used = partRows(ctx_, c, static_cast<std::int64_t>(p), false);
    v.present.push_back(std::move(pp));
  }
  for (std::size_t i = 0; i < block_.citations.size(); ++i) {
    const Citation& x = cite(i);
    if ((x.kind == CiteKind::Offers || x.kind == CiteKind::Uses) && !x.notSearched &&
        chosen(c, x.variant)) {
      v.publics.push_back(i);
      v.publicsNamed[x.name].push_back(i);
    }
  }
  for (std::size_t k = 0; k < v.present.size(); ++k) {
    for (const PartRow& r : v.present[k].provided)
      v.providedBy[r.citation->name].push_back({k, &r.citation->citedVersion});
    for (const PartRow& r : v.present[k].used)
      v.usedBy[r.citation->name].push_back({k, &r.citation->citedVersion});
  }
  return v;
}

void Closure::checkComposition(std::size_t ci) {
  const CompositionView v = viewOf(ctx_.compositions[ci]);
  checkUses(ci, v);
  if (v.present.empty() || notFound_ > 0) return;
  checkPublicsTakenOver(ci, v);
  checkProvidedUnused(ci, v);
}

// Each connector a present part uses: offered by another present part, used from outside,
// not checked for want of a found part, or provided by nobody.
void Closure::checkUses(std::size_t ci, const CompositionView& v) {
  for (std::size_t k = 0; k < v.present.size(); ++k) {
    const PresentPart& pp = v.present[k];
    if (!pp.found) continue;
    const Citation& p = cite(pp.cite);
    std::unordered_set<std::string> seen;
    for (const PartRow& ur : pp.used) {
      const Citation& r = *ur.citation;
      if (!seen.insert(r.name + std::string(1, '\0') + r.citedVersion).second) continue;

      UseRow row;
      std::vector<std::string> providerTexts;
      if (auto it = v.providedBy.find(r.name); it != v.providedBy.end()) {
        std::size_t last = v.present.size();
        for (const RowRef& s : it->second) {
          if (s.part == k || !v.present[s.part].found) continue;
          if (!sameVersion(r.citedVersion, *s.version)) continue;
          // Only the first matching row of a provider counts; its rows come together.
          if (s.part == last) continue;
          last = s.part;
          const Citation& q = cite(v.present[s.part].cite);
          row.providers.push_back({q.part, q.line});
          providerTexts.push_back(partText_[v.present[s.part].cite]);
        }
      }
      std::string detail;
      if (!row.providers.empty()) {
        row.outcome = "offerta";
        detail = providerTexts.size() == 1
                     ? testo(Msg::providedByOne, {providerTexts[0]})
                     : testo(Msg::providedByMany, {joined(providerTexts, ", ")});
      } else {
        const Citation* outside = nullptr;
        for (std::size_t x : v.publicNamed(r.name)) {
          const Citation& pub = cite(x);
          if (pub.kind == CiteKind::Uses && sameVersion(r.citedVersion, pub.citedVersion)) {
            outside = &pub;
            break;
          }
        }
        if (outside) {
          row.outcome = "da_fuori";
          detail = testo(Msg::usedFromOutside, {entity_, num(outside->line)});
          row.fromOutside = outside->line;
        } else if (notFound_ > 0) {
          row.outcome = "non_controllato";
          detail = testo(Msg::noFoundPartProvides, {num(notFound_)});
          row.partsNotChecked = notFound_;
        } else {
          row.outcome = "scoperto";
          detail = testo(Msg::nobodyProvides);
          addFinding(ci, finding(p.line, p.column, Msg::connectorUnprovided,
                                 {p.part, citedLabel(r.name, r.citedVersion), entity_, entity_}));
        }
      }
      row.line = p.line;
      row.text = testo(Msg::partUses, {p.part, citedLabel(r.name, r.citedVersion), detail});
      row.part = p.part;
      row.name = r.name;
      row.version = r.citedVersion;
      keepUse(ci, std::move(row), p.line, ur.position);
    }
  }
}

// A public connector of the entity that no present part takes over.
void Closure::checkPublicsTakenOver(std::size_t ci, const CompositionView& v) {
  for (std::size_t x : v.publics) {
    const Citation& pub = cite(x);
    const RowIndex& index = pub.kind == CiteKind::Offers ? v.providedBy : v.usedBy;
    bool takenOver = false;
    if (auto it = index.find(pub.name); it != index.end())
      for (const RowRef& s : it->second)
        if (sameVersion(pub.citedVersion, *s.version)) {
          takenOver = true;
          break;
        }
    if (!takenOver)
      addFinding(ci, finding(pub.line, pub.column, Msg::publicConnectorUnassigned,
                             {citedLabel(pub.name, pub.citedVersion), entity_,
                              testo(pub.kind == CiteKind::Offers ? Msg::connectorProvided
                                                                 : Msg::connectorUsed)}));
  }
}

// A connector a present part provides that nobody in the composition or outside uses.
void Closure::checkProvidedUnused(std::size_t ci, const CompositionView& v) {
  for (std::size_t k = 0; k < v.present.size(); ++k) {
    const Citation& p = cite(v.present[k].cite);
    std::unordered_set<std::string> seen;
    for (const PartRow& pr : v.present[k].provided) {
      const Citation& r = *pr.citation;
      if (!seen.insert(r.name + std::string(1, '\0') + r.citedVersion).second) continue;
      bool used = false;
      if (auto it = v.usedBy.find(r.name); it != v.usedBy.end())
        for (const RowRef& u : it->second)
          if (u.part != k && sameVersion(*u.version, r.citedVersion)) {
            used = true;
            break;
          }
      for (std::size_t x : v.publicNamed(r.name)) {
        const Citation& pub = cite(x);
        if (pub.kind == CiteKind::Offers && sameVersion(pub.citedVersion, r.citedVersion))
          used = true;
      }
      if (!used)
        addFinding(ci, finding(p.line, p.column, Msg::connectorUnused,
                               {p.part, citedLabel(r.name, r.citedVersion), entity_, entity_}));
    }
  }
}

// The findings of every composition, merged: one error per finding that holds whatever parts
// are absent, one absence per finding that only the lack of some parts brings; then the
// use rows.
void Closure::merge() {
  std::vector<std::size_t> all(ctx_.compositions.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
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
        addComp(out.held[it->second].comps, c);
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
        out.absences.push_back({f, joined(names, ", "), culprits, {}});
      }
      addComp(out.absences[it->second].comps, c);
    }
  }
  return out;
}

void Closure::reportHeld(const std::vector<HeldFinding>& held,
                         const std::vector<std::size_t>& all) {
  for (const HeldFinding& m : held) {
    const Finding& f = findings_[m.finding];
    addErr(result_, f.line, f.column, f.code, f.message);
    lastError(result_.errors).in = suffixFor(all, m.comps);
  }
}

// An absence names the compositions that met it among those that lack all its parts.
void Closure::reportAbsences(const std::vector<AbsenceFinding>& absences) {
  for (const AbsenceFinding& a : absences) {
    std::vector<std::size_t> without;
    for (std::size_t c = 0; c < ctx_.compositions.size(); ++c) {
      bool lacksAll = true;
      for (std::size_t d : a.culprits) lacksAll = lacksAll && ctx_.compositions[c][d] == 1;
      if (lacksAll) without.push_back(c);
    }
    const Finding& f = findings_[a.finding];
    result_.absences.push_back(
        {f.line, f.column, f.code, a.without, f.message, suffixFor(without, a.comps)});
  }
}

// The use rows in the order of their part's line, their place in it and their first
// composition.
void Closure::reportUses(const std::vector<std::size_t>& all) {
  std::sort(uses_.begin(), uses_.end(), [](const KeptUse& a, const KeptUse& b) {
    if (a.partLine != b.partLine) return a.partLine < b.partLine;
    if (a.position != b.position) return a.position < b.position;
    return a.first < b.first;
  });
  for (KeptUse& k : uses_) {
    k.row.in = suffixFor(all, k.comps);
    result_.uses.push_back(std::move(k.row));
  }
}

void Closure::scenarioConnectors() {
  const std::size_t n = ctx_.compositions.size();
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  // The segments of the searched OFFERS and USES lines, by connector name.
  std::unordered_map<std::string, std::vector<std::int64_t>> segments;
  for (const Citation& x : block_.citations)
    if ((x.kind == CiteKind::Offers || x.kind == CiteKind::Uses) && !x.notSearched)
      segments[x.name].push_back(x.variant);
  for (const ConnectorCheck& check : block_.connectorChecks) {
    auto lines = segments.find(check.connector);
    std::vector<std::size_t> comps;
    for (std::size_t c = 0; c < n; ++c) {
      const Composition& comp = ctx_.compositions[c];
      if (!chosen(comp, check.variant)) continue;
      bool offered = false;
      if (lines != segments.end())
        for (std::int64_t v : lines->second) offered = offered || chosen(comp, v);
      if (!offered) comps.push_back(c);
    }
    if (comps.empty()) continue;
    addErr(result_, check.line, check.column, errorCode(Msg::scenarioForeignConnector),
           check.message);
    lastError(result_.errors).in = suffixFor(all, comps);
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

  partText_.assign(block_.citations.size(), {});
  for (std::size_t p : parts_)
    partText_[p] = testo(Msg::partAtLine, {cite(p).part, num(cite(p).line)});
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
