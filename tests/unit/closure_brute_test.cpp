// A brute-force reference for the closing of small entities: every assignment of every
// choice is listed naively, each composition is checked by name, and a finding counts as an
// error or a declared absence by putting missing parts back directly. The closure must find
// the same compositions, errors, absences and use rows, each holding in the same
// compositions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "check/closure.h"
#include "check/records.h"
#include "testi.h"

namespace {

using Labels = std::set<std::string>;

// Builds the name that messages use for a connector: Flow with version 3 reads "Flow VERSION 3",
// and an empty version leaves the bare name.
std::string ver(const std::string& name, const std::string& version) {
  return version.empty() ? name : name + " VERSION " + version;
}

// Not symmetric: an empty wanted version accepts any other, but a wanted 1 does not accept an
// empty one. The asking side goes first: a part's use against an offer or an outside use, or a
// public connector against the part row it may be assigned to.
bool sameVersion(const std::string& wanted, const std::string& other) {
  return wanted.empty() || wanted == other;
}

// ---- random entities, built as records ----

struct Model {
  FileResult result;
  std::vector<std::string> groupNames;  // entity groups
  // Distinct choices in the order the entries give them. The reference walks this map both to
  // count and to list, so the groups come in the same order in both.
  std::map<std::string, std::vector<std::string>> groupChoices;
};

// A variant of 0 puts the row in the main segment; any other value is the 1-based number of a
// VARIANT entry of the same block, so `variants` must not exceed the number of entries that may
// hold a row.
Citation row(std::mt19937& rng, CiteKind kind, std::int64_t variants) {
  static const char* const kNames[] = {"A", "B", "C"};
  // The empty version stands twice, so about two rows in three cite no version.
  static const char* const kVersions[] = {"", "", "1"};
  Citation c;
  c.kind = kind;
  c.name = kNames[rng() % 3];
  c.citedVersion = kVersions[rng() % 3];
  // The test of variants > 0 must come first, because rng() % 0 is undefined. With 3 variants
  // about half the rows stay at 0 and the others fall on 1 to 3.
  c.variant = variants > 0 && rng() % 2 ? static_cast<std::int64_t>(1 + rng() % variants) : 0;
  return c;
}

// The entries of some VARIANT groups, in a shuffled order, one line each from `line` on.
std::vector<VariantEntry> groupsOf(std::mt19937& rng, const std::vector<std::string>& names,
                                   int maxChoices, std::int64_t& line) {
  static const char* const kChoices[] = {"a", "b", "c"};
  std::vector<VariantEntry> entries;
  for (const std::string& g : names) {
    // With maxChoices 3 this gives 2 or 3 choices. maxChoices must be at least 2, or the remainder
    // is taken by zero, and at most 3, the number of names in kChoices.
    const int choices = 2 + static_cast<int>(rng() % static_cast<unsigned>(maxChoices - 1));
    for (int c = 0; c < choices; ++c) entries.push_back({0, 0, true, g, kChoices[c], 1});
  }
  std::shuffle(entries.begin(), entries.end(), rng);
  // Now and then a choice stands in two segments.
  if (!entries.empty() && rng() % 4 == 0) entries.push_back(entries[rng() % entries.size()]);
  // Numbered after the shuffle and the possible repeat, so lines rise with the position in the
  // list. The counter belongs to the caller and ends on the last line used.
  for (VariantEntry& e : entries) e.line = ++line;
  return entries;
}

// Draws the groups, spreads the citations over the segments, lays out the lines, and then makes a
// found block for each citation. Lines and found blocks must wait until the citations stand in
// segment order, since both follow that order.
Model randomEntity(std::mt19937& rng) {
  Model m;
  BlockInfo b;
  b.kind = BlockKind::Entity;
  b.isEntity = true;
  b.headerValid = true;
  b.name = "Ent";
  b.version = "1";
  b.firstLine = 1;
  std::int64_t line = 1;
  std::vector<std::string> groups;
  const unsigned groupCount = rng() % 3;
  for (unsigned g = 0; g < groupCount; ++g) groups.push_back("G" + std::to_string(g));
  // The lines given here are provisional; the layout below overwrites them once it is known how
  // many citations stand before each VARIANT line.
  std::vector<VariantEntry> entries = groupsOf(rng, groups, 3, line);

  // Lines: the main segment first, then each segment after its VARIANT line.
  std::vector<std::vector<Citation>> bySegment(entries.size() + 1);
  const int citations = 1 + static_cast<int>(rng() % 6);
  int parts = 0;
  for (int i = 0; i < citations; ++i) {
    // Segment 0 is the main one, and segment k belongs to entries[k - 1].
    const std::int64_t seg =
        entries.empty() ? 0 : static_cast<std::int64_t>(rng() % (entries.size() + 1));
    Citation c;
    if (rng() % 3 == 0) {
      // Asked for with no variants, because the segment is set below for connectors and parts
      // alike.
      c = row(rng, rng() % 2 == 0 ? CiteKind::Offers : CiteKind::Uses, 0);
    } else {
      c.kind = CiteKind::Part;
      // The counter keeps part names unique, which the reference needs because its maps are keyed
      // by part name.
      c.part = "p" + std::to_string(parts++);
      c.name = "Part";
      c.optional = rng() % 3 == 0;
    }
    // The reference passes over such rows, whether they are parts or public connectors.
    c.notSearched = rng() % 12 == 0;
    c.variant = seg;
    bySegment[static_cast<std::size_t>(seg)].push_back(c);
  }
  std::int64_t at = 1;
  for (std::size_t s = 0; s <= entries.size(); ++s) {
    if (s > 0) entries[s - 1].line = ++at;
    for (Citation& c : bySegment[s]) {
      c.line = ++at;
      b.citations.push_back(c);
    }
  }
  // Copied after the loop above, which has just given the entries their final lines.
  b.variants = entries;

  // Connectors get an entry too, though an empty one, so that found[i] belongs to citations[i].
  for (const Citation& c : b.citations) {
    FoundBlock fb;
    fb.searched = !c.notSearched;
    // About one searched part in ten stays without a found block, which exercises the outcome for
    // uses that cannot be decided.
    if (c.kind == CiteKind::Part && !c.notSearched && rng() % 10 != 0) {
      fb.found = true;
      std::vector<std::string> partGroups;
      if (rng() % 2) partGroups.push_back("H");
      if (rng() % 4 == 0) partGroups.push_back("K");
      std::int64_t partLine = 1;
      fb.variants = groupsOf(rng, partGroups, 3, partLine);
      // The invalid entry goes last, so the valid ones keep numbers 1 to `valid` and no row is
      // placed in its segment.
      if (rng() % 6 == 0) fb.variants.push_back({++partLine, 0, false, "", "", 0});
      const std::int64_t valid = static_cast<std::int64_t>(std::count_if(
          fb.variants.begin(), fb.variants.end(), [](const VariantEntry& e) { return e.valid; }));
      // Up to three rows of each kind are drawn from three names, so a part can cite a connector
      // twice, or both offer and use it.
      const unsigned offers = rng() % 4, uses = rng() % 4;
      for (unsigned k = 0; k < offers; ++k) fb.offers.push_back(row(rng, CiteKind::Offers, valid));
      for (unsigned k = 0; k < uses; ++k) fb.uses.push_back(row(rng, CiteKind::Uses, valid));
    }
    b.found.push_back(fb);
  }
  const unsigned checks = rng() % 3;
  for (unsigned k = 0; k < checks; ++k) {
    ConnectorCheck check;
    // Each check has its own line, so two checks of the same connector still give two different
    // findings.
    check.line = 1000 + k;
    check.column = 4;
    check.connector = std::string(1, static_cast<char>('A' + rng() % 3));
    check.message = "scenario cites " + check.connector;
    check.variant = entries.empty() ? 0 : static_cast<std::int64_t>(rng() % (entries.size() + 1));
    // The reference never reads this flag. It matters when there are too many compositions to
    // check, where one error is expected for each check that has it unset.
    check.found = rng() % 2;
    b.connectorChecks.push_back(check);
  }
  m.result.blocks.push_back(b);
  for (const VariantEntry& e : entries) {
    auto& choices = m.groupChoices[e.dimension];
    if (choices.empty()) m.groupNames.push_back(e.dimension);
    // A choice can stand in two entries. Adding it twice would inflate the count that decides
    // whether a round is skipped.
    if (std::find(choices.begin(), choices.end(), e.choice) == choices.end())
      choices.push_back(e.choice);
  }
  return m;
}

// ---- the reference ----

struct Comp {
  std::map<std::string, std::string> group;  // entity group -> choice
  std::map<std::string, bool> selected;      // part -> its segment's choice is taken
  // Holds an entry only for a selected part, false when an optional one is left out. A part whose
  // segment is not taken appears in none of the three part maps.
  std::map<std::string, bool> present;       // part -> it is there
  std::map<std::string, std::map<std::string, std::string>> partGroup;  // present parts only
  // Comparing the four maps together lets a std::set merge combinations that came out the same.
  bool operator<(const Comp& o) const {
    return std::tie(group, selected, present, partGroup) <
           std::tie(o.group, o.selected, o.present, o.partGroup);
  }
};

// Points into the citations and found blocks of the model, which must stay in place while a Part
// is in use.
struct Part {
  const Citation* cite;
  const FoundBlock* found;
  std::map<std::string, std::vector<std::string>> groups;  // valid groups of its block
};

struct Finding {
  std::string key;  // code|line|column|message
  bool operator<(const Finding& o) const { return key < o.key; }
};

// labels[i] describes comps[i], and the sets of numbers below hold indexes into comps.
struct Reference {
  std::vector<Comp> comps;
  std::vector<Labels> labels;
  std::map<std::string, std::set<std::size_t>> errors;
  // Keyed by the finding and the names of the missing parts that explain it, joined by ", ".
  std::map<std::pair<std::string, std::string>, std::set<std::size_t>> absences;
  // Same keys, but with each composition where those parts are missing, whether or not the finding
  // holds there. It is the universe against which the "in" text of an absence is read.
  std::map<std::pair<std::string, std::string>, std::set<std::size_t>> absenceAll;
  std::map<std::string, std::pair<std::string, std::set<std::size_t>>> uses;  // by line|text
};

// Turns a finding into one text, so that findings of the reference and of the closure can be
// compared as map keys.
std::string key(const std::string& code, std::int64_t line, std::int64_t column,
                const std::string& message) {
  return code + "|" + std::to_string(line) + "|" + std::to_string(column) + "|" + message;
}

class Brute {
 public:
  // Keeps references into the model, so the model must outlive this object. Connectors and
  // unsearched parts are left out of parts_.
  explicit Brute(const Model& m) : m_(m), b_(m.result.blocks[0]) {
    for (std::size_t i = 0; i < b_.citations.size(); ++i) {
      const Citation& c = b_.citations[i];
      if (c.kind != CiteKind::Part || c.notSearched) continue;
      Part p{&c, &*b_.found[i], {}};
      // Counted over the whole entity, so a part not found weighs on compositions that do not
      // select it as well.
      if (!p.found->found) ++notFound_;
      for (const VariantEntry& e : p.found->variants) {
        if (!e.valid) continue;
        auto& ch = p.groups[e.dimension];
        if (std::find(ch.begin(), ch.end(), e.choice) == ch.end()) ch.push_back(e.choice);
      }
      parts_.push_back(p);
    }
  }

  // Every combination of every choice, each reduced to what matters in it.
  std::size_t count() const {
    // The product of the sizes of the choices, before equal combinations are merged. A group of
    // two, an optional part and its group of three give 2 * 2 * 3 = 12.
    std::size_t n = 1;
    for (const auto& [g, ch] : m_.groupChoices) n *= ch.size();
    for (const Part& p : parts_) {
      if (p.cite->optional) n *= 2;
      for (const auto& [g, ch] : p.groups) n *= ch.size();
    }
    return n;
  }

  // Reads each raw number as digits of mixed base, one digit per choice. Take a group of two, then
  // an optional part standing only in that group's first segment, with a group of three: the 12
  // raw numbers reduce to 5 compositions, four with the first choice (three with the part, one
  // without) and one with the second.
  std::vector<Comp> compositions() const {
    std::set<Comp> out;
    const std::size_t total = count();
    for (std::size_t raw = 0; raw < total; ++raw) {
      std::size_t r = raw;
      // Takes the lowest digit and shifts the rest down. With sizes 2, 2 and 3, raw 7 gives 1,
      // then 1 (the part is absent), then 1.
      auto take = [&r](std::size_t k) {
        const std::size_t v = r % k;
        r /= k;
        return v;
      };
      Comp c;
      for (const auto& [g, ch] : m_.groupChoices) c.group[g] = ch[take(ch.size())];
      for (const Part& p : parts_) {
        const std::string& name = p.cite->part;
        // The order of the operands matters: a part that is not optional takes no digit, just as
        // count() gives it no factor.
        const bool absent = p.cite->optional && take(2) == 1;
        std::map<std::string, std::string> chosen;
        for (const auto& [g, ch] : p.groups) chosen[g] = ch[take(ch.size())];
        // Tested after the part's digits are taken, so they keep their place in the raw number
        // even when they have no effect. The entity groups are already filled in, which this test
        // needs.
        const bool sel = segmentChosen(c, b_.variants, p.cite->variant);
        if (!sel) continue;
        c.selected[name] = true;
        c.present[name] = !absent;
        // An absent part records no choices, so raw numbers that differ only in its groups become
        // the same composition.
        if (!absent) c.partGroup[name] = chosen;
      }
      out.insert(c);
    }
    return {out.begin(), out.end()};
  }

  static bool segmentChosen(const Comp& c, const std::vector<VariantEntry>& entries,
                            std::int64_t v) {
    // Segment 0 holds in any composition. Others are matched by group and choice rather than by
    // number, so two segments with the same choice are taken together.
    if (v == 0) return true;
    const VariantEntry& e = entries[static_cast<std::size_t>(v - 1)];
    auto it = c.group.find(e.dimension);
    return it != c.group.end() && it->second == e.choice;
  }

  bool isPresent(const Comp& c, const Part& p) const {
    // A part of a segment not taken has no entry, and counts as not present.
    auto it = c.present.find(p.cite->part);
    return it != c.present.end() && it->second;
  }

  // The rows a part has in this composition, in the order of its block. The part must be present,
  // because the lookup of its choices throws for one that has none recorded.
  std::vector<const Citation*> rowsOf(const Comp& c, const Part& p, bool provided) const {
    std::vector<const Citation*> out;
    if (!p.found->found) return out;
    for (const Citation& r : provided ? p.found->offers : p.found->uses) {
      if (r.variant == 0) {
        out.push_back(&r);
        continue;
      }
      const VariantEntry& e = p.found->variants[static_cast<std::size_t>(r.variant - 1)];
      const auto& chosen = c.partGroup.at(p.cite->part);
      auto it = chosen.find(e.dimension);
      if (it != chosen.end() && it->second == e.choice) out.push_back(&r);
    }
    return out;
  }

  // Gives the labels the closure is expected to use, such as "G0 = a", "with p1" or "p1.H = b". A
  // part that is not selected gives none, and an absent one gives just its "without" label.
  Labels labelsOf(const Comp& c) const {
    Labels out;
    for (const auto& [g, ch] : c.group) out.insert(g + " = " + ch);
    for (const Part& p : parts_) {
      const std::string& n = p.cite->part;
      if (!c.selected.count(n)) continue;
      if (p.cite->optional)
        out.insert(testo(c.present.at(n) ? Msg::choiceWith : Msg::choiceWithout, {n}));
      if (c.present.at(n))
        for (const auto& [g, ch] : c.partGroup.at(n)) out.insert(n + "." + g + " = " + ch);
    }
    return out;
  }

  // The findings and use rows of one composition.
  void check(const Comp& c, std::set<std::string>& findings,
             std::map<std::string, std::string>& uses) const {
    const std::string ent = b_.name;
    std::vector<const Part*> here;
    for (const Part& p : parts_)
      if (isPresent(c, p)) here.push_back(&p);
    // The comparison with Uses takes in both kinds of connector and leaves out parts, so it
    // depends on the order of the CiteKind values.
    std::vector<const Citation*> publics;
    for (const Citation& x : b_.citations)
      if (x.kind <= CiteKind::Uses && !x.notSearched && segmentChosen(c, b_.variants, x.variant))
        publics.push_back(&x);

    for (const Part* p : here) {
      if (!p->found->found) continue;
      // A part that cites the same name and version twice is judged once, while A and A VERSION 1
      // are judged separately.
      std::set<std::pair<std::string, std::string>> seen;
      for (const Citation* r : rowsOf(c, *p, false)) {
        if (!seen.insert({r->name, r->citedVersion}).second) continue;
        std::vector<std::string> providers;
        for (const Part* q : here) {
          // A part cannot provide for itself, and a part without a found block has no rows to
          // offer.
          if (q == p || !q->found->found) continue;
          for (const Citation* s : rowsOf(c, *q, true))
            if (s->name == r->name && sameVersion(r->citedVersion, s->citedVersion)) {
              providers.push_back(
                  testo(Msg::partAtLine, {q->cite->part, std::to_string(q->cite->line)}));
              // One matching row is enough; going on could name the same provider twice.
              break;
            }
        }
        std::string outcome, detail;
        const Citation* outside = nullptr;
        for (const Citation* x : publics)
          if (!outside && x->kind == CiteKind::Uses && x->name == r->name &&
              sameVersion(r->citedVersion, x->citedVersion))
            outside = x;
        // The order of these tests sets the priority: another part comes before the outside. A
        // connector is reported as unprovided only if every searched part was found, since a block
        // not found might offer it.
        if (!providers.empty()) {
          outcome = "offerta";
          std::string all;
          for (const std::string& t : providers) all += (all.empty() ? "" : ", ") + t;
          detail = testo(providers.size() == 1 ? Msg::providedByOne : Msg::providedByMany, {all});
        } else if (outside) {
          outcome = "da_fuori";
          detail = testo(Msg::usedFromOutside, {ent, std::to_string(outside->line)});
        } else if (notFound_ > 0) {
          outcome = "non_controllato";
          detail = testo(Msg::noFoundPartProvides, {std::to_string(notFound_)});
        } else {
          outcome = "scoperto";
          detail = testo(Msg::nobodyProvides);
          findings.insert(key("E14", p->cite->line, p->cite->column,
                              testo(Msg::connectorUnprovided,
                                    {p->cite->part, ver(r->name, r->citedVersion), ent, ent})));
        }
        uses[std::to_string(p->cite->line) + "|" +
             testo(Msg::partUses, {p->cite->part, ver(r->name, r->citedVersion), detail})] =
            outcome;
      }
    }
    // The two checks below conclude from what no part does, so they need at least one present part
    // and no part left unfound.
    if (here.empty() || notFound_ > 0) return;
    // A public connector must be matched in the same direction: one the entity offers by a part
    // that offers it, one it uses by a part that uses it.
    for (const Citation* x : publics) {
      bool taken = false;
      for (const Part* q : here)
        for (const Citation* s : rowsOf(c, *q, x->kind == CiteKind::Offers))
          if (s->name == x->name && sameVersion(x->citedVersion, s->citedVersion)) taken = true;
      if (!taken)
        findings.insert(key("E16", x->line, x->column,
                            testo(Msg::publicConnectorUnassigned,
                                  {ver(x->name, x->citedVersion), ent,
                                   testo(x->kind == CiteKind::Offers ? Msg::connectorProvided
                                                                     : Msg::connectorUsed)})));
    }
    // An offered row is accounted for by a use in another part or by a public connector the entity
    // offers. Repeated rows need no filter here, because `findings` is a set.
    for (const Part* p : here) {
      for (const Citation* r : rowsOf(c, *p, true)) {
        bool used = false;
        for (const Part* q : here)
          if (q != p)
            for (const Citation* u : rowsOf(c, *q, false))
              if (u->name == r->name && sameVersion(u->citedVersion, r->citedVersion)) used = true;
        for (const Citation* x : publics)
          if (x->kind == CiteKind::Offers && x->name == r->name &&
              sameVersion(x->citedVersion, r->citedVersion))
            used = true;
        if (!used)
          findings.insert(key("E17", p->cite->line, p->cite->column,
                              testo(Msg::connectorUnused,
                                    {p->cite->part, ver(r->name, r->citedVersion), ent, ent})));
      }
    }
  }

  // Whether a composition holding `f` is `c` with the parts of `back` put back.
  bool persists(const std::vector<Comp>& comps, const std::vector<std::set<std::string>>& found,
                std::size_t c, const std::set<std::string>& back, const std::string& f) const {
    for (std::size_t i = 0; i < comps.size(); ++i) {
      if (!found[i].count(f)) continue;
      const Comp& a = comps[c];
      const Comp& o = comps[i];
      // With equal entity groups both compositions select the same parts, so the lookups in `o`
      // below find their entries. The test of `same` ahead of them guards that.
      bool same = a.group == o.group;
      for (const Part& p : parts_) {
        const std::string& n = p.cite->part;
        if (!same || !a.selected.count(n)) continue;
        if (back.count(n)) {
          // A part put back may take any of its own choices, while the other parts must keep both
          // their presence and their choices.
          same = o.present.at(n);
        } else {
          same = o.present.at(n) == a.present.at(n);
          if (same && a.present.at(n)) same = o.partGroup.at(n) == a.partGroup.at(n);
        }
      }
      if (same) return true;
    }
    return false;
  }

  // First gathers the findings of each composition, then sorts them into errors and absences, then
  // adds the scenario checks. Sorting has to wait for the first pass to end, because persists()
  // looks into the findings of other compositions.
  Reference run() const {
    Reference ref;
    ref.comps = compositions();
    const std::size_t n = ref.comps.size();
    std::vector<std::set<std::string>> found(n);
    for (std::size_t c = 0; c < n; ++c) {
      ref.labels.push_back(labelsOf(ref.comps[c]));
      std::map<std::string, std::string> uses;
      check(ref.comps[c], found[c], uses);
      for (const auto& [k, outcome] : uses) {
        auto& u = ref.uses[k];
        u.first = outcome;
        u.second.insert(c);
      }
    }
    for (std::size_t c = 0; c < n; ++c) {
      std::set<std::string> missing;
      for (const auto& [name, here] : ref.comps[c].present)
        if (!here) missing.insert(name);
      for (const std::string& f : found[c]) {
        // An error is a finding that no absence explains: either nothing is missing, or it can
        // still hold with the missing parts back.
        if (missing.empty() || persists(ref.comps, found, c, missing, f)) {
          ref.errors[f].insert(c);
          continue;
        }
        // A missing part is a culprit if putting it back alone removes the finding under each of
        // its choices. If two absent parts could both provide a connector, either one cures it and
        // both are named.
        std::set<std::string> culprits;
        for (const std::string& d : missing)
          if (!persists(ref.comps, found, c, {d}, f)) culprits.insert(d);
        // When no single part cures the finding but all of them together do, the whole group is
        // named.
        if (culprits.empty()) culprits = missing;
        std::string without;
        for (const Part& p : parts_)  // in part order, as the closure names them
          if (culprits.count(p.cite->part)) without += (without.empty() ? "" : ", ") + p.cite->part;
        ref.absences[{f, without}].insert(c);
        auto& all2 = ref.absenceAll[{f, without}];
        for (std::size_t i = 0; i < n; ++i) {
          bool all = true;
          // count() comes first because a composition that does not select the part has no entry
          // for it, and that is not an absence.
          for (const std::string& d : culprits)
            all = all && ref.comps[i].present.count(d) && !ref.comps[i].present.at(d);
          if (all) all2.insert(i);
        }
      }
    }
    // Public connectors depend on the entity groups and not on which parts are present, so a
    // failed check goes straight to the errors. The match is by name, without version.
    for (const ConnectorCheck& check : b_.connectorChecks) {
      for (std::size_t c = 0; c < n; ++c) {
        const Comp& comp = ref.comps[c];
        if (!segmentChosen(comp, b_.variants, check.variant)) continue;
        bool there = false;
        for (const Citation& x : b_.citations)
          if (x.kind <= CiteKind::Uses && !x.notSearched && x.name == check.connector &&
              segmentChosen(comp, b_.variants, x.variant))
            there = true;
        if (!there) ref.errors[key("E20", check.line, check.column, check.message)].insert(c);
      }
    }
    return ref;
  }

 private:
  const Model& m_;
  const BlockInfo& b_;
  std::vector<Part> parts_;
  // When above 0, unprovided uses are left undecided, and the checks for unassigned and unused
  // connectors are skipped.
  std::int64_t notFound_ = 0;
};

// Gives at least one item, so an empty text yields one empty string. The separator must not be
// empty, or the search would never advance.
std::vector<std::string> split(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = text.find(sep, at);
    out.push_back(text.substr(at, next - at));
    if (next == std::string::npos) return out;
    at = next + sep.size();
  }
}

// The compositions an "in" text names, out of `universe`: each item a set of labels, naming
// the compositions that choose all of them.
std::set<std::size_t> named(const Reference& ref, const std::string& in,
                            const std::set<std::size_t>& universe) {
  // An empty text means the finding holds throughout the universe. Otherwise "; " separates
  // alternatives, and the labels joined by ", " within one of them must hold together.
  if (in.empty()) return universe;
  std::set<std::size_t> out;
  for (const std::string& item : split(in, "; ")) {
    const std::vector<std::string> labels = split(item, ", ");
    for (std::size_t c : universe)
      if (std::all_of(labels.begin(), labels.end(),
                      [&](const std::string& l) { return ref.labels[c].count(l) > 0; }))
        out.insert(c);
  }
  return out;
}

// When one label names the set, the text must be that label alone.
void expectShortest(const Reference& ref, const std::string& in, const std::set<std::size_t>& set,
                    const std::set<std::size_t>& universe) {
  if (set == universe) return;
  std::set<std::string> all;
  for (std::size_t c : universe) all.insert(ref.labels[c].begin(), ref.labels[c].end());
  // Any text without a separator passes, because two labels can name the same set. That the text
  // names the right set is checked by the callers' map comparisons.
  for (const std::string& l : all) {
    std::set<std::size_t> with;
    for (std::size_t c : universe)
      if (ref.labels[c].count(l)) with.insert(c);
    if (with == set) {
      EXPECT_EQ(in.find(", "), std::string::npos) << in;
      EXPECT_EQ(in.find("; "), std::string::npos) << in;
      return;
    }
  }
}

TEST(ClosureBrute, SmallEntitiesAgreeWithTheReference) {
  // The seed is fixed, so runs repeat with the same standard library. std::shuffle may order
  // entries differently in another one, which changes the entities drawn.
  std::mt19937 rng(20240613);
  int checkedOneByOne = 0, tried = 0;
  for (int round = 0; round < 3000; ++round) {
    Model m = randomEntity(rng);
    SCOPED_TRACE("round " + std::to_string(round));
    const Brute brute(m);
    if (brute.count() > 5000) continue;  // keeps the naive listing quick
    ++tried;
    // Must run before closeEntity, which works on the same model that the reference reads.
    const Reference ref = brute.run();
    const std::size_t n = ref.comps.size();
    closeEntity(m.result, 0);
    const FileResult& r = m.result;

    // The limit applies to merged compositions, not to count(). Above 64 the test expects one
    // error for the excess and one for each scenario check whose flag is unset.
    if (n > 64) {
      ASSERT_EQ(r.compositions.size(), 1u);
      EXPECT_TRUE(r.compositions[0].tooMany);
      EXPECT_TRUE(r.uses.empty());
      EXPECT_TRUE(r.absences.empty());
      std::size_t unfound = 0;
      for (const ConnectorCheck& c : r.blocks[0].connectorChecks) unfound += !c.found;
      EXPECT_EQ(r.errors.size(), 1 + unfound);
      continue;
    }
    ++checkedOneByOne;

    std::set<std::size_t> all;
    for (std::size_t c = 0; c < n; ++c) all.insert(c);
    if (n == 1) {
      EXPECT_TRUE(r.compositions.empty());
    } else {
      ASSERT_EQ(r.compositions.size(), 1u);
      // Names are compared as sets of labels, so label order is not tested here. The size check
      // beside it catches a composition listed twice.
      std::set<Labels> got, want(ref.labels.begin(), ref.labels.end());
      for (const std::string& name : r.compositions[0].names) {
        const std::vector<std::string> parts = split(name, ", ");
        got.insert(Labels(parts.begin(), parts.end()));
      }
      EXPECT_EQ(r.compositions[0].names.size(), n);
      EXPECT_EQ(got, want);
    }

    std::map<std::string, std::set<std::size_t>> errors;
    for (const ErrorInfo& e : r.errors) {
      const std::string k = key(e.code, e.line, e.column, e.message);
      EXPECT_EQ(errors.count(k), 0u) << "reported twice: " << k;
      errors[k] = named(ref, e.in, all);
      expectShortest(ref, e.in, errors[k], all);
    }
    EXPECT_EQ(errors, ref.errors);

    std::map<std::pair<std::string, std::string>, std::set<std::size_t>> absences;
    for (const AbsenceRow& a : r.absences) {
      const std::pair<std::string, std::string> k{key(a.code, a.line, a.column, a.message),
                                                  a.without};
      auto universe = ref.absenceAll.find(k);
      if (universe == ref.absenceAll.end()) {
        ADD_FAILURE() << "unexpected absence: " << k.first << " without " << k.second;
        continue;
      }
      // Read against the compositions where the parts are missing, so an empty text means
      // "whenever they are missing" and not "in every composition".
      absences[k] = named(ref, a.in, universe->second);
      expectShortest(ref, a.in, absences[k], universe->second);
    }
    EXPECT_EQ(absences, ref.absences);

    std::map<std::string, std::pair<std::string, std::set<std::size_t>>> uses;
    std::int64_t lastLine = 0;
    for (const UseRow& u : r.uses) {
      EXPECT_LE(lastLine, u.line);
      lastLine = u.line;
      uses[std::to_string(u.line) + "|" + u.text] = {u.outcome, named(ref, u.in, all)};
    }
    EXPECT_EQ(uses, ref.uses);
    // Stops at the first round that disagrees, since later rounds would only bury its report.
    if (HasFailure()) return;
  }
  // The generator must mostly make entities that are checked one by one.
  std::printf("tried %d, checked one by one %d\n", tried, checkedOneByOne);
  // Rounds dropped for their size and rounds above 64 compositions do not count, so at most 499 of
  // the 3000 may be lost to them.
  EXPECT_GT(checkedOneByOne, 2500);
}

}  // namespace
