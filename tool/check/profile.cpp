// The checks of a PROFILE when it closes: the names each REDUCES TO uses, whether the
// reduction reads as a formula of its extension's kind, reductions that only restate a form,
// and extensions that reduce to each other in a circle.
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
void readReductions(FileResult& result, BlockInfo& b,
                    const std::unordered_map<std::string, ExtensionDef>& own) {
  for (ExtensionEntry& e : b.extensions) {
    if (e.name.empty() || e.reduction.empty() || e.kind.empty()) continue;
    bool stray = false;
    for (std::size_t i = 0; i < e.reduction.size() && !stray; ++i) {
      if (!namesSomething(e, i)) continue;
      const std::string& w = e.reduction[i].text;
      stray = own.count(w) == 0 || w == e.name;
    }
    if (stray) continue;  // reported by the second pass
    bool reads;
    if (e.kind != "SCENARIO-FORM") {
      std::string shape;
      bool plain = false;
      reads = readReduction(own, e.kind, e.level, e.params, e.reduction, shape, plain);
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
  // Per start: nodes on the path, and nodes already known not to lead back to the start
  // (they stay known for the whole search from that start, which keeps it linear).
  std::vector<char> onPath(n, 0);
  std::vector<char> dead(n, 0);
  struct Frame {
    std::size_t node;
    std::size_t next;  // the next successor to try
  };
  std::vector<Frame> stack;
  for (std::size_t start = 0; start < n; ++start) {
    std::fill(onPath.begin(), onPath.end(), 0);
    std::fill(dead.begin(), dead.end(), 0);
    stack.assign(1, {start, 0});
    onPath[start] = 1;
    bool found = false;
    while (!stack.empty() && !found) {
      Frame& f = stack.back();
      if (f.next == next[f.node].size()) {
        onPath[f.node] = 0;
        dead[f.node] = 1;
        stack.pop_back();
        continue;
      }
      const std::size_t succ = next[f.node][f.next++];
      if (succ < start || dead[succ]) continue;
      if (succ == start)
        found = true;
      else if (!onPath[succ]) {
        onPath[succ] = 1;
        stack.push_back({succ, 0});
      }
    }
    if (!found) continue;
    ReductionCircle circle;
    circle.start = start;
    for (const Frame& f : stack) circle.path.push_back(order[f.node]);
    circles.push_back(std::move(circle));
  }
  return circles;
}

void profileChecks(FileResult& result, BlockState& state) {
  BlockInfo& b = result.blocks[static_cast<std::size_t>(state.block)];
  const std::string profileName = b.headerValid ? b.name : "?";
  std::unordered_set<std::string> names;
  std::unordered_map<std::string, ExtensionDef> own;
  for (const ExtensionEntry& e : b.extensions) {
    if (e.name.empty()) continue;
    // A reserved word never names an extension: a restated ALWAYS is the language's form,
    // even beside a rejected EXTENSION ALWAYS.
    if (!isReservedWord(e.name)) names.insert(e.name);
    if (!e.duplicate) own.emplace(e.name, static_cast<const ExtensionDef&>(e));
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
