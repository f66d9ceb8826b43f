// The statements of a PROFILE (its EXTENSION headers; END, STATUS and PURPOSE are read as in
// a CSC, the lines of an open EXTENSION by the extension field reader) and its checks when it
// closes: the names each REDUCES TO uses, whether the reduction reads as a formula of its
// extension's kind, reductions that only restate a form, and extensions that reduce to each
// other in a circle.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "check/extension.h"
#include "check/handlers.h"
#include "check/values.h"
#include "formula/reduction.h"
#include "formula/types.h"
#include "testi.h"
#include "tokens.h"

namespace {

// A word without "-": an EXTENSION name as its header must give it (a reserved word passes
// here and is reported afterwards).
bool isPlainWord(const Token& t) {
  return t.kind == TokKind::Word && t.text.find('-') == std::string::npos;
}

// EXTENSION Name, in a PROFILE: opens the extension whatever its header looks like.
bool extensionHeader(FileResult& result, BlockState& state, const Statement& st) {
  const TokenSpan t = st.tokens;
  BlockInfo& b = blockOf(result, state);
  ExtensionEntry entry;
  entry.line = t[0].line;
  entry.column = t[0].column;
  const bool wellFormed = t.size() == 2 && isPlainWord(t[1]);
  if (!wellFormed) {
    addErr(result, st.line, t[0].column, Msg::extHeaderInvalid);
  } else {
    const Token& name = t[1];
    entry.name = name.text;
    entry.profile = b.name;
    entry.profileVersion = b.version;
    if (isReservedWord(name.text)) {
      addErr(result, name.line, name.column, Msg::extNameReserved, {name.text});
      entry.hasErrors = true;
      entry.duplicate = true;
    } else if (auto [earlier, fresh] =
                   state.kindTables().extNames.try_emplace(name.text, entry.line);
               !fresh) {
      addErr(result, name.line, name.column, Msg::extNameUsed,
             {std::to_string(earlier->second), name.text});
      entry.hasErrors = true;
      entry.duplicate = true;
    }
    if (!entry.duplicate && !(b.headerValid && b.status == Status::Ratified))
      result.pendingApproval.push_back(
          {static_cast<std::int32_t>(entry.line), LineKind::Extension, entry.name});
  }
  b.extensions.push_back(std::move(entry));
  state.inExtension = true;
  state.extIndex = static_cast<std::int64_t>(b.extensions.size()) - 1;
  state.kindTables().extFields.clear();
  state.kindTables().extFields.reserve(32);
  state.kindTables().extFieldTokens.clear();
  state.kindTables().extFieldTokens.reserve(32);
  return wellFormed;
}

// Scenario step elements separated by ",", every token read; what the reading finds is
// dropped.
bool scenarioElementsRead(TokenSpan tokens) {
  TokenCursor c(tokens);
  StatementSink sink;
  std::vector<StepElement> elements;
  for (;;) {
    if (!parseElement(c, sink, elements)) return false;
    if (!has(c)) return true;
    if (!eatS(c, ",") || !has(c)) return false;
  }
}

bool isParam(const ExtensionEntry& e, const std::string& word) {
  for (const ExtParam& p : e.params)
    if (p.name == word) return true;
  return false;
}

// A word of a reduction that may name something: not a unit, not a reserved word, not one
// of the extension's parameters.
bool namesSomething(const ExtensionEntry& e, std::size_t i) {
  const Token& t = e.reduction[i];
  return t.kind == TokKind::Word && !isUnitAt(e.reduction, i) && !isReservedWord(t.text) &&
         !isParam(e, t.text);
}

// First pass: a reduction whose words are all known must read as a formula of its kind;
// one that does not is dropped and its line counts as unrecognised.
void readReductions(FileResult& result, BlockInfo& b, const ExtensionTable& own) {
  for (ExtensionEntry& e : b.extensions) {
    if (e.name.empty() || e.reduction.empty() || !e.kind) continue;
    bool stray = false;
    for (std::size_t i = 0; i < e.reduction.size() && !stray; ++i) {
      if (!namesSomething(e, i)) continue;
      const std::string& w = e.reduction[i].text;
      stray = own.count(w) == 0 || w == e.name;
    }
    if (stray) continue;  // reported by the second pass
    bool reads;
    if (e.kind != ExtKind::ScenarioForm) {
      std::string shape;
      bool plain = false;
      reads = readReduction(own, *e.kind, e.level, e.params, e.reduction, shape, plain);
      e.sameForm = plain;
      e.shape = shape;
    } else {
      reads = scenarioElementsRead(e.reduction);
    }
    if (!reads) {
      e.reduction.clear();
      e.reduced = false;
      result.lineReasons.push_back({e.reductionStatementLine, ""});
    }
  }
}

}  // namespace

namespace {

// The circle search over successor lists by index. A start can only close a circle inside
// its own strongly connected part of the graph of the members not before it; so the search
// runs once per such part, from its first member, and then splits what is left of the part
// without that member. Chains and single circles cost one pass over the graph.
class CircleSearch {
 public:
  explicit CircleSearch(const std::vector<std::vector<std::size_t>>& next)
      : next_(next),
        part_(next.size(), 0),
        onPath_(next.size(), 0),
        dead_(next.size(), 0),
        index_(next.size(), kUnseen),
        low_(next.size(), 0),
        onStack_(next.size(), 0) {}

  /// Starts (by index) and the paths that close their circles, in order of start.
  std::vector<std::pair<std::size_t, std::vector<std::size_t>>> run() {
    std::vector<std::size_t> all(next_.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    std::vector<std::vector<std::size_t>> work = split(all, 0);
    std::vector<std::pair<std::size_t, std::vector<std::size_t>>> found;
    while (!work.empty()) {
      std::vector<std::size_t> part = std::move(work.back());
      work.pop_back();
      const std::size_t id = ++parts_;
      for (std::size_t v : part) part_[v] = id;
      const std::size_t start = *std::min_element(part.begin(), part.end());
      found.emplace_back(start, pathFrom(start, part, id));
      part_[start] = 0;
      std::erase(part, start);
      for (auto& rest : split(part, id)) work.push_back(std::move(rest));
    }
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  static constexpr std::size_t kUnseen = static_cast<std::size_t>(-1);

  // The path that the search from `start` finds back to it through members of its part.
  // Members outside the part cannot lead back: skipping them leaves the same path.
  std::vector<std::size_t> pathFrom(std::size_t start, const std::vector<std::size_t>& part,
                                    std::size_t id) {
    struct Frame {
      std::size_t node;
      std::size_t next;  // the next successor to try
    };
    std::vector<Frame> stack{{start, 0}};
    onPath_[start] = 1;
    bool found = false;
    while (!stack.empty() && !found) {
      Frame& f = stack.back();
      if (f.next == next_[f.node].size()) {
        onPath_[f.node] = 0;
        dead_[f.node] = 1;
        stack.pop_back();
        continue;
      }
      const std::size_t succ = next_[f.node][f.next++];
      if (part_[succ] != id || dead_[succ]) continue;
      if (succ == start)
        found = true;
      else if (!onPath_[succ]) {
        onPath_[succ] = 1;
        stack.push_back({succ, 0});
      }
    }
    for (std::size_t v : part) onPath_[v] = dead_[v] = 0;
    std::vector<std::size_t> path;
    for (const Frame& f : stack) path.push_back(f.node);
    return path;
  }

  // The strongly connected parts (Tarjan's, without recursion) among `nodes`, whose part
  // mark is `id`, that hold a circle: more than one member, or one that leads to itself.
  std::vector<std::vector<std::size_t>> split(const std::vector<std::size_t>& nodes,
                                              std::size_t id) {
    std::vector<std::vector<std::size_t>> parts;
    std::vector<std::size_t> members;
    struct Frame {
      std::size_t node;
      std::size_t next;
    };
    std::vector<Frame> calls;
    std::size_t counter = 0;
    auto enter = [&](std::size_t v) {
      index_[v] = low_[v] = counter++;
      members.push_back(v);
      onStack_[v] = 1;
      calls.push_back({v, 0});
    };
    for (std::size_t root : nodes) {
      if (index_[root] != kUnseen) continue;
      enter(root);
      while (!calls.empty()) {
        Frame& f = calls.back();
        const std::size_t v = f.node;
        if (f.next < next_[v].size()) {
          const std::size_t w = next_[v][f.next++];
          if (part_[w] != id) continue;
          if (index_[w] == kUnseen)
            enter(w);
          else if (onStack_[w])
            low_[v] = std::min(low_[v], index_[w]);
          continue;
        }
        calls.pop_back();
        if (!calls.empty()) low_[calls.back().node] = std::min(low_[calls.back().node], low_[v]);
        if (low_[v] != index_[v]) continue;
        std::vector<std::size_t> part;
        std::size_t w;
        do {
          w = members.back();
          members.pop_back();
          onStack_[w] = 0;
          part.push_back(w);
        } while (w != v);
        const bool loop = std::find(next_[v].begin(), next_[v].end(), v) != next_[v].end();
        if (part.size() > 1 || loop) parts.push_back(std::move(part));
      }
    }
    for (std::size_t v : nodes) index_[v] = kUnseen;
    return parts;
  }

  const std::vector<std::vector<std::size_t>>& next_;
  std::vector<std::size_t> part_;  // the mark of the part a member is searched in; 0: none
  std::size_t parts_ = 0;
  std::vector<char> onPath_, dead_;
  std::vector<std::size_t> index_, low_;
  std::vector<char> onStack_;
};

}  // namespace

std::vector<ReductionCircle> reductionCircles(
    const std::vector<std::string>& order,
    const std::unordered_map<std::string, std::vector<std::string>>& edges) {
  const std::size_t n = order.size();
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < n; ++i) index[order[i]] = i;
  // Successors by index, in edge-list order; names outside the order are left out.
  std::vector<std::vector<std::size_t>> next(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto it = edges.find(order[i]);
    if (it == edges.end()) continue;
    for (const std::string& name : it->second) {
      auto ix = index.find(name);
      if (ix != index.end()) next[i].push_back(ix->second);
    }
  }

  std::vector<ReductionCircle> circles;
  for (auto& [start, path] : CircleSearch(next).run()) {
    ReductionCircle circle;
    circle.start = start;
    for (std::size_t v : path) circle.path.push_back(order[v]);
    circles.push_back(std::move(circle));
  }
  return circles;
}

void profileChecks(FileResult& result, BlockState& state) {
  BlockInfo& b = blockOf(result, state);
  const std::string profileName = b.headerValid ? b.name : "?";
  std::unordered_set<std::string> names;
  ExtensionTable own;
  for (const ExtensionEntry& e : b.extensions) {
    if (e.name.empty()) continue;
    // A reserved word never names an extension: a restated ALWAYS is the language's form,
    // even beside a rejected EXTENSION ALWAYS.
    if (!isReservedWord(e.name)) names.insert(e.name);
    if (!e.duplicate && own.count(e.name) == 0) own[e.name] = static_cast<const ExtensionDef&>(e);
  }

  readReductions(result, b, own);

  // Second pass: names that are neither the language's, parameters nor other extensions;
  // the edges between extensions; reductions that restate a form.
  std::vector<std::string> order;
  std::unordered_map<std::string, std::vector<std::string>> edges;
  std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> positions;
  for (ExtensionEntry& e : b.extensions) {
    if (e.name.empty() || e.reduction.empty()) continue;
    std::vector<std::string> successors;
    bool strayReported = false;
    for (std::size_t i = 0; i < e.reduction.size(); ++i) {
      if (!namesSomething(e, i)) continue;
      const Token& t = e.reduction[i];
      if (names.count(t.text) != 0 && t.text != e.name) {
        successors.push_back(t.text);
      } else if (!strayReported) {
        addErr(result, t.line, t.column, Msg::reducesUnknownName, {t.text, profileName});
        e.hasErrors = true;
        strayReported = true;
      }
    }
    // Only the extension that is kept under its name takes part in circles: a repeated
    // one is never imported.
    if (!e.duplicate) {
      edges[e.name] = std::move(successors);
      order.push_back(e.name);
      positions[e.name] = {e.line, e.column + 10};
    }
    if (strayReported || !e.sameForm) continue;
    const bool other = names.count(e.shape) != 0 && e.shape != e.name;
    addErr(result, e.reductionLine, e.reductionColumn,
           other ? Msg::extRepeatsExtension : Msg::extRepeatsLanguage, {e.name, e.shape});
    e.hasErrors = true;
  }

  for (const ReductionCircle& c : reductionCircles(order, edges)) {
    std::string path;
    for (const std::string& n : c.path) {
      if (!path.empty()) path += " -> ";
      path += n;
    }
    const std::string& start = order[c.start];
    const auto& at = positions[start];
    addErr(result, at.first, at.second, Msg::circularReduces, {path, start});
  }

  for (ExtensionEntry& e : b.extensions) e.invalid = e.hasErrors;
}

bool handleProfile(FileResult& result, BlockState& state, const Statement& statement, bool first) {
  if (first) blockOf(result, state).firstStatementLine = statement.line;
  if (state.inExtension) return handleExtField(result, state, statement);
  const Token& t0 = statement.tokens[0];
  if (isW(t0, "END") || isW(t0, "STATUS") || isW(t0, "PURPOSE"))
    return handleCsc(result, state, statement, first);
  if (isW(t0, "EXTENSION")) return extensionHeader(result, state, statement);
  return false;
}
