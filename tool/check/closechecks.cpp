// The checks that need a whole block, run when it closes: the detail entries of DEFINE and
// SCENARIO details, VARIANT groups, DETAILS references and circles, REPEAT without steps,
// the names and values of scenarios, and bare names used as TYPE values.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "check/handlers.h"
#include "check/valuechecks.h"
#include "check/variants.h"
#include "testi.h"

namespace {

// Every cycle of a graph in which each node has at most one successor (`next`, -1 for
// none), found once each in linear time; a cycle lists its nodes in the order the
// successors lead, starting anywhere on it.
std::vector<std::vector<std::size_t>> cyclesOf(const std::vector<std::int64_t>& next) {
  // Each start is walked along its successors until the walk meets a node already marked or runs
  // out. With next = {1, 2, 1} the walk from 0 is 0, 1, 2 and comes back to 1, so the cycle is {1,
  // 2} and 0 is only a tail. An entry of `next` must be negative or an index below its size, since
  // it is used to index without a check.
  const std::size_t n = next.size();
  std::vector<std::uint8_t> mark(n, 0);  // 0 unseen, 1 on the current walk, 2 done
  std::vector<std::int64_t> placeInWalk(n, -1);
  std::vector<std::vector<std::size_t>> cycles;
  std::vector<std::size_t> walk;
  for (std::size_t start = 0; start < n; ++start) {
    if (mark[start] != 0) continue;
    walk.clear();
    std::int64_t x = static_cast<std::int64_t>(start);
    while (x >= 0 && mark[static_cast<std::size_t>(x)] == 0) {
      const auto ux = static_cast<std::size_t>(x);
      mark[ux] = 1;
      placeInWalk[ux] = static_cast<std::int64_t>(walk.size());
      walk.push_back(ux);
      x = next[ux];
    }
    // Mark 1 means the walk met itself, so the cycle runs from that node's place to the end of the
    // walk. Mark 2 means it ran into an earlier walk, whose cycle, if it had one, is already in
    // the list.
    if (x >= 0 && mark[static_cast<std::size_t>(x)] == 1)
      cycles.emplace_back(walk.begin() + placeInWalk[static_cast<std::size_t>(x)], walk.end());
    // Has to follow the test above: a node left at 1 would make a later walk that reaches it look
    // closed, with a place that belongs to another walk.
    for (std::size_t w : walk) mark[w] = 2;
  }
  return cycles;
}

// The cycle turned so that it starts at its element `first`.
std::vector<std::size_t> rotatedTo(const std::vector<std::size_t>& cycle, std::size_t first) {
  // {4, 7, 2} turned to 2 gives {2, 4, 7}. The callers take `first` from the cycle itself; a value
  // not in it would leave the order as it is.
  auto at = std::find(cycle.begin(), cycle.end(), first);
  std::vector<std::size_t> out(at, cycle.end());
  out.insert(out.end(), cycle.begin(), at);
  return out;
}

std::string joinArrows(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += " -> ";
    out += parts[i];
  }
  return out;
}

// Line first, then column. Two tokens at the same place are not before each other, so a search for
// the earliest keeps the one it has.
bool tokenBefore(const Token& a, const Token& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}


// The own names of the scenarios that hold a step written in words.
std::unordered_set<std::string> verbalScenarios(const BlockState& state) {
  std::unordered_set<std::string> v;
  for (const ScenarioRecord& s : state.scenarios)
    if (s.hasVerbal && !s.name.empty()) v.insert(s.name);
  return v;
}

// Any kind but Define gives Scenario, so this is meant for the kinds of detail lines only.
DeclKind matchingKind(LineKind kind) {
  return kind == LineKind::Define ? DeclKind::Define : DeclKind::Scenario;
}

// A name declared as something else counts as not declared here, just like an unknown one.
bool declaredAs(const BlockState& state, const std::string& name, DeclKind kind) {
  auto it = state.tables().declTable.find(name);
  return it != state.tables().declTable.end() && it->second.kind == kind;
}

// Works in two passes over the id lines: first each link alone (does its target exist, does it
// stand in a fitting piece), then the links together as a graph, to find circles.
void checkIdDetails(FileResult& result, const BlockState& state) {
  const BlockInfo& b = blockOf(result, state);
  const std::vector<IdLine>& lines = state.tables().idLines;
  for (const IdLine& l : lines) {
    if (!l.hasDetails) continue;
    const Token& d = l.detailedToken;
    auto target = state.tables().idIndex.find(l.detailed);
    if (target == state.tables().idIndex.end()) {
      // The two texts end with ": " and take the id after them.
      const Msg m = b.isEntity ? Msg::detailsNotEntityGuarantee : Msg::detailsNotCscLine;
      addErr(result, d.line, d.column, errorCode(m), testo(m) + l.detailed);
      continue;
    }
    if (!b.isEntity || b.variants.empty()) continue;
    const IdLine& t = lines[static_cast<std::size_t>(target->second)];
    // Variant 0 marks a target outside the variant pieces, which a line of any piece may detail.
    // Otherwise both lines must belong to the same piece, or the detailed id would be lacking in
    // some compositions.
    if (t.variant != 0 && !samePieceKey(b.variants, t.variant, l.variant))
      addErr(result, d.line, d.column, Msg::detailsNotInAllCompositions,
             {l.detailed, pieceWhere(b.variants, t.variant)});
  }

  // Each circle once, at its first line, listed from there and closed with that id again.
  std::vector<std::int64_t> parent(lines.size(), -1);
  // A link to an unknown id keeps -1 and ends the walk there, so a line already reported above
  // adds no circle. A line that details itself gets its own index and comes out as a circle of
  // one.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].hasDetails) continue;
    auto target = state.tables().idIndex.find(lines[i].detailed);
    if (target != state.tables().idIndex.end()) parent[i] = target->second;
  }
  std::vector<std::vector<std::size_t>> cycles = cyclesOf(parent);
  for (auto& cycle : cycles)
    cycle = rotatedTo(cycle, *std::min_element(cycle.begin(), cycle.end()));
  // `cyclesOf` finds cycles by where its walks start, which may be a tail leading to a later
  // cycle. Cycles share no node, so their first indexes differ and the order is fully settled.
  std::sort(cycles.begin(), cycles.end(),
            [](const auto& x, const auto& y) { return x.front() < y.front(); });
  for (const auto& cycle : cycles) {
    std::vector<std::string> ids;
    for (std::size_t i : cycle) ids.push_back(lines[i].id);
    // The first id is added again at the end, so lines A and B that detail each other read "A -> B
    // -> A".
    ids.push_back(lines[cycle.front()].id);
    const Token& at = lines[cycle.front()].idToken;
    addErr(result, at.line, at.column, Msg::detailsCircular, {joinArrows(ids)});
  }
}

// DETAILS of DEFINE lines or of SCENARIO lines: the detailed name must be declared with the
// same kind, and the links must not go round in a circle.
void checkNameDetails(FileResult& result, const BlockState& state, LineKind lineKind) {
  const DeclKind kind = matchingKind(lineKind);
  std::vector<std::string> names;  // own names with a link, distinct, in order
  std::unordered_map<std::string, std::size_t> place;
  std::vector<std::string> link;
  std::vector<Token> ownToken;
  for (const DetailLine& d : state.tables().detailLines) {
    if (d.kind != lineKind) continue;
    // The wrong link is dropped before the name is recorded, so a later line with the same own
    // name can still supply the link used in the search for circles.
    if (!declaredAs(state, d.detailed, kind)) {
      addErr(result, d.detailedToken.line, d.detailedToken.column,
             lineKind == LineKind::Define ? Msg::detailsNotDefine : Msg::detailsNotScenario,
             {d.detailed});
      continue;
    }
    // A repeated own name keeps its first link, as its first declaration stays.
    if (place.emplace(d.name, names.size()).second) {
      names.push_back(d.name);
      link.push_back(d.detailed);
      ownToken.push_back(d.nameToken);
    }
  }
  // A detailed name without a link of its own stays at -1: nothing leads on from it, so it can't
  // be part of a circle.
  std::vector<std::int64_t> next(names.size(), -1);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (auto it = place.find(link[i]); it != place.end())
      next[i] = static_cast<std::int64_t>(it->second);

  // Each circle once, at the member written first in the document.
  std::vector<std::vector<std::size_t>> cycles = cyclesOf(next);
  for (auto& cycle : cycles) {
    std::size_t first = cycle.front();
    for (std::size_t i : cycle)
      if (tokenBefore(ownToken[i], ownToken[first])) first = i;
    cycle = rotatedTo(cycle, first);
  }
  // Sorted by the place in `names`, that is by the order of the detail lines, while the turn above
  // goes by token position.
  std::sort(cycles.begin(), cycles.end(),
            [](const auto& x, const auto& y) { return x.front() < y.front(); });
  for (const auto& cycle : cycles) {
    // The members are joined without closing the circle; the first name goes to the message as an
    // argument of its own.
    std::vector<std::string> members;
    for (std::size_t i : cycle) members.push_back(names[i]);
    const std::size_t n = cycle.front();
    addErr(result, ownToken[n].line, ownToken[n].column, Msg::detailsCircularPath,
           {joinArrows(members), names[n]});
  }
}

// Gives the kind that a qualified element's name must have; `checkScenarioSteps` chooses the kind
// of unqualified ones in its own branches.
DeclKind elementKind(const StepElement& e) {
  if (e.kind == StepKind::Phase) return DeclKind::Capability;
  if (e.kind == StepKind::Assignment) return DeclKind::State;
  return DeclKind::Event;
}

}  // namespace

// Makes an entry for each detail line, also for those whose detailed name is not declared;
// `detailDeclared` tells them apart.
void appendDetailEntries(FileResult& result, const BlockState& state) {
  if (state.tables().detailLines.empty()) return;
  const std::unordered_set<std::string> verbal = verbalScenarios(state);
  const bool headerValid = blockOf(result, state).headerValid;
  for (const DetailLine& d : state.tables().detailLines) {
    const bool isScenario = d.kind == LineKind::Scenario;
    ContractLine e;
    e.block = state.block;
    e.kind = d.kind;
    e.id = d.name;
    e.details = d.detailed;
    e.firstLine = d.firstLine;
    e.lastLine = d.lastLine;
    // Needs both a valid block header and a ratified line, whereas `ownRatified` below looks at
    // the line alone.
    e.contract = headerValid && d.status == Status::Ratified;
    // The column just past the detailed name: a name of 5 bytes at column 12 gives 17.
    e.insertColumn =
        d.detailedToken.column + static_cast<std::int64_t>(d.detailedToken.text.size());
    e.hypothesisLine = d.hypothesisLine;
    e.hypothesisColumn = d.hypothesisColumn;
    e.ownRatified = d.status == Status::Ratified;
    e.variant = d.variant;
    e.status = d.status;
    e.detailDeclared = declaredAs(state, d.detailed, matchingKind(d.kind));
    e.ownVerbal = isScenario && verbal.count(d.name) != 0;
    // The declaration is tested too, so that a name declared with another kind is not taken for a
    // scenario in words.
    e.detailedVerbal = isScenario && e.detailDeclared && verbal.count(d.detailed) != 0;
    result.detailPairs.push_back(std::move(e));
  }
}

void checkVariantGroups(FileResult& result, const BlockState& state) {
  const BlockInfo& b = blockOf(result, state);
  if (!b.isEntity || b.variants.empty()) return;
  // One invalid entry stops the whole check, as groups counted without it could seem to have a
  // single choice.
  for (const VariantEntry& v : b.variants)
    if (!v.valid) return;
  struct Seen {
    std::int64_t line;
    std::int64_t column;
  };
  std::unordered_map<std::string, Seen> keys;
  std::vector<std::string> groups;
  std::unordered_map<std::string, std::vector<std::string>> choices;
  for (const VariantEntry& v : b.variants) {
    // The NUL keeps the two texts apart: without it, "ab" with "c" and "a" with "bc" would give
    // the same key.
    const std::string key = v.dimension + std::string(1, '\0') + v.choice;
    // `emplace` leaves an existing entry alone, so every repetition is reported against the line
    // of the first one.
    auto [it, fresh] = keys.emplace(key, Seen{v.line, v.column});
    if (!fresh) {
      addErr(result, v.line, v.column, Msg::choiceRepeated,
             {v.dimension, v.choice, std::to_string(it->second.line)});
    } else {
      // Only new choices are counted. A group that writes the same choice twice therefore gets the
      // repetition error and, below, the single choice error as well.
      auto [group, newGroup] = choices.try_emplace(v.dimension);
      // Keeps the groups in order of appearance, which the unordered map would lose.
      if (newGroup) groups.push_back(v.dimension);
      group->second.push_back(v.choice);
    }
    if (v.statements == 0)
      addErr(result, v.line, v.column, Msg::variantSegmentEmpty, {v.dimension, v.choice});
  }
  for (const std::string& g : groups) {
    const std::vector<std::string>& c = choices[g];
    if (c.size() != 1) continue;
    // The key is surely there: a choice enters `choices` only after its key was added to `keys`.
    const Seen& at = keys[g + std::string(1, '\0') + c[0]];
    addErr(result, at.line, at.column, Msg::choiceGroupSingle, {g, c[0]});
  }
}

// Links of DEFINE and of SCENARIO lines are searched apart: a link counts only between names of
// the same kind, so no circle can cross from one to the other.
void checkDetails(FileResult& result, const BlockState& state) {
  checkIdDetails(result, state);
  checkNameDetails(result, state, LineKind::Define);
  checkNameDetails(result, state, LineKind::Scenario);
}

void checkRepeats(FileResult& result, const BlockState& state) {
  for (const ScenarioRecord& s : state.scenarios)
    if (s.hasRepeat && s.repeatedSteps == 0)
      addErr(result, s.repeatLine, s.repeatColumn, Msg::repeatWithoutSteps);
}

void checkScenarioSteps(FileResult& result, const BlockState& state) {
  if (state.scenarios.empty()) return;
  // Built once for all scenarios of the block; a block that is not an entity passes an empty
  // index.
  const ConnectorIndex connectors =
      state.isEntity ? indexConnectors(blockOf(result, state)) : ConnectorIndex{};
  // Stand for the arguments of a GIVEN assignment, which has none, in the call that steps share.
  const std::vector<Token> none;
  const std::vector<std::vector<Token>> noValues;
  for (const ScenarioRecord& s : state.scenarios) {
    for (const Assignment& a : s.given) {
      if (a.qualified) {
        qualified(result, state, connectors, a.qualifier, a.name, DeclKind::State, none, s.variant,
                  noValues, a.value);
      } else {
        needKind(result, state, a.name, DeclKind::State);
        checkAssignVal(result, state, a.name, a.hasIndex, a.index, a.value);
      }
    }
    for (const StepElement& e : s.elements) {
      if (e.qualified) {
        qualified(result, state, connectors, e.qualifier, e.name, elementKind(e), e.argNames,
                  s.variant, e.argValues, e.value);
        // A qualified name is checked wholly by `qualified`; the checks below look in this block's
        // own tables and don't apply to it.
        continue;
      }
      if (e.kind == StepKind::Assignment) {
        needKind(result, state, e.name, DeclKind::State);
        checkAssignVal(result, state, e.name, e.hasIndex, e.index, e.value);
      } else if (e.kind == StepKind::Occurrence) {
        needKind(result, state, e.name, DeclKind::Event);
        checkOccArgs(result, state, e);
        auto ev = state.tables().declTable.find(e.name.text);
        // Without a declared event there is no parameter list to compare with, and each argument
        // would be reported on top of the name itself.
        if (ev == state.tables().declTable.end() || ev->second.kind != DeclKind::Event) continue;
        // For an event the declaration's `names` are its parameters: with {a, b}, an argument
        // named c gets E03 at its own place.
        const std::vector<std::string>& params = ev->second.names;
        for (const Token& arg : e.argNames)
          if (std::find(params.begin(), params.end(), arg.text) == params.end())
            addErr(result, arg.line, arg.column, "E03",
                   testo(Msg::paramNotDeclared, {e.name.text, arg.text}));
      } else {
        needKind(result, state, e.name, DeclKind::Capability);
      }
    }
  }
}

// Looks each bare name up among the block's value names as a whole, not per type, and reports it
// at every place where it is used.
void checkTypeValues(FileResult& result, const BlockState& state) {
  for (const Token& t : state.tables().valueRefs)
    if (state.tables().valueNames.count(t.text) == 0)
      addErr(result, t.line, t.column, Msg::notATypeValue, {t.text});
}
