#include "check/deferred.h"

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "check/valuechecks.h"
#include "formula/formula.h"
#include "lists.h"
#include "testi.h"
#include "words.h"

namespace {

using Edges = std::unordered_map<std::string, std::vector<std::string>>;

constexpr std::array<std::string_view, 13> kPatternWords = {
    "WHENEVER", "IMPLIES", "AFTER",      "BEFORE",  "BETWEEN",  "WHILE", "PRECEDES",
    "RESOLVES", "ENSURES", "TRANSITION", "ACCEPTS", "REQUIRES", "UNTIL"};

bool hasPatternWord(TokenSpan tokens) {
  for (const Token& t : tokens) {
    // Every pattern word is 5 to 10 capitals long.
    if (t.kind != TokKind::Word || t.text.size() < 5 || t.text.size() > 10 || t.text[0] < 'A' ||
        t.text[0] > 'Z')
      continue;
    if (std::find(kPatternWords.begin(), kPatternWords.end(), t.text) != kPatternWords.end())
      return true;
  }
  return false;
}

// A graph over names numbered 0..n-1: the successors of each name in one array.
struct Graph {
  std::vector<std::uint32_t> start;  // n + 1 offsets into `to`
  std::vector<std::uint32_t> to;
  std::size_t size() const { return start.size() - 1; }
  std::span<const std::uint32_t> of(std::size_t v) const {
    return {to.data() + start[v], to.data() + start[v + 1]};
  }
};

// The graph with every edge turned round.
Graph reversed(const Graph& g) {
  const std::size_t n = g.size();
  Graph r;
  r.start.assign(n + 1, 0);
  for (std::uint32_t w : g.to) ++r.start[w + 1];
  for (std::size_t i = 0; i < n; ++i) r.start[i + 1] += r.start[i];
  r.to.resize(g.to.size());
  std::vector<std::uint32_t> fill(r.start.begin(), r.start.end() - 1);
  for (std::size_t v = 0; v < n; ++v)
    for (std::uint32_t w : g.of(v)) r.to[fill[w]++] = static_cast<std::uint32_t>(v);
  return r;
}

// The strongly connected components of the graph, and whether each is cyclic (more than one
// name, or a name using itself). Iterative, so a long chain of definitions cannot exhaust
// the stack.
struct Components {
  std::vector<std::size_t> of;  // component of each name index
  std::vector<bool> cyclic;     // by component
};

Components components(const Graph& succ) {
  const std::size_t n = succ.size();
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> index(n, kNone), low(n, 0);
  std::vector<bool> onStack(n, false);
  std::vector<std::size_t> stack;
  Components c;
  c.of.assign(n, kNone);
  std::size_t counter = 0;
  std::vector<std::pair<std::size_t, std::size_t>> work;  // (node, next successor)
  for (std::size_t root = 0; root < n; ++root) {
    if (index[root] != kNone) continue;
    work.emplace_back(root, 0);
    while (!work.empty()) {
      auto& [v, i] = work.back();
      if (i == 0 && index[v] == kNone) {
        index[v] = low[v] = counter++;
        stack.push_back(v);
        onStack[v] = true;
      }
      if (i < succ.of(v).size()) {
        const std::size_t w = succ.of(v)[i++];
        if (index[w] == kNone) {
          work.emplace_back(w, 0);
        } else if (onStack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      const std::size_t done = v;
      work.pop_back();
      if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
      if (low[done] != index[done]) continue;
      const std::size_t id = c.cyclic.size();
      std::size_t size = 0;
      std::size_t w;
      do {
        w = stack.back();
        stack.pop_back();
        onStack[w] = false;
        c.of[w] = id;
        ++size;
      } while (w != done);
      const auto out = succ.of(done);
      const bool selfLoop = std::find(out.begin(), out.end(), done) != out.end();
      c.cyclic.push_back(size > 1 || selfLoop);
    }
  }
  return c;
}

// Names each once, in order, with the edges among them and the position of each name's token.
struct NameGraph {
  std::vector<std::string_view> names;
  Graph succ;
  std::vector<std::pair<int, int>> at;  // (line, column)
};

// Reports each circle once, from its name that comes first, at that name's token.
void reportCircles(FileResult& result, const NameGraph& g, const std::string& what) {
  const std::vector<std::string_view>& distinct = g.names;
  const Graph& succ = g.succ;
  const Components comp = components(succ);
  const Graph pred = reversed(succ);

  // From each start, a depth-first walk in list order over the names not before it and in
  // its component (no other name can lead back to it); a name fully walked without coming
  // back is not walked again from this start. The walk can only end through a name that
  // uses the start: once all of those are on the path, nothing new can lead back, so no
  // further name is entered. The first path back is the one reported.
  std::vector<bool> onPath(distinct.size(), false), failed(distinct.size(), false),
      leadsBack(distinct.size(), false);
  std::vector<std::size_t> touched;
  for (std::size_t start = 0; start < distinct.size(); ++start) {
    if (!comp.cyclic[comp.of[start]]) continue;
    for (std::size_t t : touched) onPath[t] = failed[t] = leadsBack[t] = false;
    touched.clear();
    std::size_t open = 0;  // names that use the start and are not on the path
    for (std::size_t p : pred.of(start)) {
      if (p < start || comp.of[p] != comp.of[start] || leadsBack[p]) continue;
      leadsBack[p] = true;
      touched.push_back(p);
      if (p != start) ++open;
    }
    std::vector<std::pair<std::size_t, std::size_t>> walk{{start, 0}};
    onPath[start] = true;
    touched.push_back(start);
    bool found = false;
    while (!walk.empty() && !found) {
      auto& [x, i] = walk.back();
      if (i >= succ.of(x).size()) {
        onPath[x] = false;
        if (leadsBack[x] && x != start) ++open;
        if (x != start) failed[x] = true;
        walk.pop_back();
        continue;
      }
      const std::size_t m = succ.of(x)[i++];
      if (m < start || comp.of[m] != comp.of[start]) continue;
      if (m == start) {
        found = true;
        break;
      }
      if (onPath[m] || failed[m]) continue;
      if (!leadsBack[m] && open == 0) {
        failed[m] = true;
        touched.push_back(m);
        continue;
      }
      onPath[m] = true;
      if (leadsBack[m]) --open;
      touched.push_back(m);
      walk.emplace_back(m, 0);
    }
    if (!found) continue;
    std::string path;
    for (const auto& step : walk) {
      if (!path.empty()) path += " -> ";
      path += distinct[step.first];
    }
    addErr(result, g.at[start].first, g.at[start].second, Msg::circularDeclaration,
           {what, path, distinct[start]});
  }
}

}  // namespace

void cycleErrs(FileResult& result, const std::vector<std::string>& names, const Edges& edges,
               const std::unordered_map<std::string, Token>& tokens, const std::string& what) {
  // Positions: a name listed twice keeps its first position and is searched once.
  std::unordered_map<std::string_view, std::uint32_t> pos;
  NameGraph g;
  for (const std::string& n : names)
    if (pos.emplace(n, static_cast<std::uint32_t>(g.names.size())).second) {
      g.names.push_back(n);
      auto tok = tokens.find(n);
      g.at.emplace_back(tok != tokens.end() ? tok->second.line : 0,
                        tok != tokens.end() ? tok->second.column : 0);
    }
  g.succ.start.push_back(0);
  for (std::string_view n : g.names) {
    auto e = edges.find(std::string(n));
    if (e != edges.end())
      for (const std::string& m : e->second) {
        auto p = pos.find(m);
        if (p != pos.end()) g.succ.to.push_back(p->second);
      }
    g.succ.start.push_back(static_cast<std::uint32_t>(g.succ.to.size()));
  }
  reportCircles(result, g, what);
}

namespace {

// Names written with one of these in front wait for the cited components.
void markConnectors(const BlockInfo& block, Env& env) {
  for (const Citation& c : block.citations)
    if (c.kind != CiteKind::Part && !c.notSearched) env.connectors.insert(c.name);
}

// Circles among TYPE definitions.
void typeCircles(FileResult& result, const Env& env, const std::vector<PendingType>& types) {
  const auto edge = [&env](const std::string& r) {
    return r != "Boolean" && env.types.count(r) != 0;
  };
  // Most TYPEs name no other TYPE of the block: then none can reach itself.
  if (std::none_of(types.begin(), types.end(), [&edge](const PendingType& t) {
        return std::any_of(t.referenced.begin(), t.referenced.end(), edge);
      }))
    return;
  std::vector<std::string> names;
  Edges edges;
  std::unordered_map<std::string, Token> tokens;
  for (const PendingType& t : types) {
    names.push_back(t.name);
    std::vector<std::string>& out = edges[t.name];
    out.clear();
    for (const std::string& r : t.referenced)
      if (edge(r)) out.push_back(r);
    tokens[t.name] = t.nameToken;
  }
  cycleErrs(result, names, edges, tokens, "TYPE");
}

bool isDefine(const PendingFormula& f) { return f.kind != FormulaKind::Line; }

// A waiting formula with its tokens and parameters unpacked for the checker.
struct Formula {
  const PendingFormula& f;
  std::vector<Token> body;
  std::string name;
  FormulaParams params;
};

Formula unpacked(const PendingWork& work, const PendingFormula& f) {
  Formula out{f, work.tokens.unpack(f.body), std::string(work.tokens.text(f.name)), {}};
  for (std::uint32_t i = 0; i < f.paramsCount; ++i) {
    const PendingParam& p = work.params[f.paramsFrom + i];
    out.params.emplace_back(p.name, p.ty);
  }
  return out;
}

FormulaResult checkBody(Env& env, const Formula& f) {
  return checkExpr(env, f.body, f.params, f.f.kind == FormulaKind::DefineEvent);
}

// The DEFINE of `name` among the block's, or null.
const Env::PackedDefine* defineOf(const Env& env, std::string_view name) {
  auto d = env.packedDefines.find(name);
  return d != env.packedDefines.end() ? &d->second : nullptr;
}

constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

// The number of each DEFINE's name, by formula (kNone for a contract line), and a formula
// of each name, by number.
struct DefineSlots {
  std::vector<std::uint32_t> ofFormula;
  std::vector<std::uint32_t> formulaOf;
};

// Numbers from a list (`from`, `count`) in one array, for records that a later one of the
// same name replaces.
using Slice = std::pair<std::uint32_t, std::uint32_t>;

// What each DEFINE reads, so that an extension used through DEFINEs counts for the line; by
// the number of the DEFINE's name (a name written twice keeps what its last reading gave).
struct DefineReads {
  struct Ext {
    std::vector<std::string> used;
    bool unreduced = false;
  };
  std::vector<Ext> exts;             // only those that use an extension
  std::vector<std::uint32_t> extOf;  // index in `exts`, or kNone
  std::vector<Slice> depsOf;         // the DEFINEs and events each DEFINE uses, in `deps`
  std::vector<std::uint32_t> deps;
  // The walk's marks: a name is seen in the walk whose stamp it holds.
  mutable std::vector<std::uint32_t> seen;
  mutable std::uint32_t stamp = 0;
};

// The numbers of `names` that are the block's DEFINEs, appended to `out`.
void definesAmong(const Env& env, const std::set<std::string>& names,
                  std::vector<std::uint32_t>& out) {
  for (const std::string& n : names)
    if (const Env::PackedDefine* d = defineOf(env, n)) out.push_back(d->slot);
}

struct DefineGraph;
void recordOutcome(FileResult& result, const Env& env, BlockInfo& block, const Formula& f,
                   std::uint32_t formula, std::uint32_t slot, const FormulaResult& r,
                   DefineGraph& graph);

// A parameterless DEFINE's type as its own check found it, when that check was of the body
// the DEFINE's type is read from and nothing worked the type out before: a later reading
// of the same body finds the same (see defTy).
void keepType(Env& env, const Formula& f, const FormulaResult& r) {
  if (f.f.kind != FormulaKind::Define || !r.ok || !r.ty || !f.params.empty()) return;
  Env::PackedDefine* d = env.packedDefines.findToChange(f.name);
  if (!d || d->ty || d->body.at != f.f.body.at || d->body.count != f.f.body.count ||
      d->slot >= env.defineDepth.size())
    return;
  auto sym = env.symbols.find(f.name);
  if (sym == env.symbols.end() || sym->second.kind != SymKind::Define || sym->second.undecided ||
      sym->second.hasParams || !sym->second.params.empty())
    return;
  d->ty = r.ty;
  env.defineDepth[d->slot] = static_cast<std::uint16_t>(std::min(r.depth, 0xFFFF));
}

// With `graph`, each DEFINE whose body is checked here has its findings recorded here too, in
// the order written: that check is then the only one of its body.
DefineReads defineReads(FileResult& result, Env& env, BlockInfo& block, const PendingWork& work,
                        const DefineSlots& slots, DefineGraph* graph) {
  const PackedTokens& tokens = work.tokens;
  const ChunkedList<PendingFormula>& formulas = work.formulas;
  DefineReads reads;
  const std::size_t n = slots.formulaOf.size();
  reads.extOf.assign(n, kNone);
  reads.depsOf.assign(n, {0, 0});
  reads.seen.assign(n, 0);
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    const PendingFormula& pf = formulas[i];
    if (!isDefine(pf)) continue;
    const std::uint32_t slot = slots.ofFormula[i];
    const auto from = static_cast<std::uint32_t>(reads.deps.size());
    if (pf.isValue && pf.body.count == 1) {
      if (tokens.kind(pf.body) == TokKind::Word) {
        if (const Env::PackedDefine* d = defineOf(env, tokens.text(pf.body)))
          reads.deps.push_back(d->slot);
        reads.depsOf[slot] = {from, static_cast<std::uint32_t>(reads.deps.size()) - from};
      }
      continue;
    }
    const Formula f = unpacked(work, pf);
    const FormulaResult r = checkBody(env, f);
    keepType(env, f, r);
    if (graph) recordOutcome(result, env, block, f, static_cast<std::uint32_t>(i), slot, r, *graph);
    if (!r.ok) continue;
    reads.extOf[slot] = kNone;
    if (!r.extUsed.empty() || r.unreduced) {
      reads.extOf[slot] = static_cast<std::uint32_t>(reads.exts.size());
      reads.exts.push_back({r.extUsed, r.unreduced});
    }
    definesAmong(env, r.definesUsed, reads.deps);
    definesAmong(env, r.eventsUsed, reads.deps);
    reads.depsOf[slot] = {from, static_cast<std::uint32_t>(reads.deps.size()) - from};
  }
  return reads;
}

// A contract line's check: its own extensions and those of every DEFINE it reaches, depth
// first from the last name reached.
FormulaResult checkLine(Env& env, const Formula& f, const DefineReads& reads) {
  FormulaResult r = checkProperty(env, f.body, f.f.isAssume);
  if (!r.ok) return r;
  std::vector<std::uint32_t> todo;
  definesAmong(env, r.definesUsed, todo);
  definesAmong(env, r.eventsUsed, todo);
  const std::uint32_t stamp = ++reads.stamp;
  while (!todo.empty()) {
    const std::uint32_t slot = todo.back();
    todo.pop_back();
    if (reads.seen[slot] == stamp) continue;
    reads.seen[slot] = stamp;
    if (reads.extOf[slot] != kNone) {
      const DefineReads::Ext& ext = reads.exts[reads.extOf[slot]];
      for (const std::string& e : ext.used)
        if (!contains(r.extUsed, e)) r.extUsed.push_back(e);
      if (!ext.used.empty()) r.usesExt = true;
      if (ext.unreduced) r.unreduced = true;
    }
    const auto [from, count] = reads.depsOf[slot];
    todo.insert(todo.end(), reads.deps.begin() + from, reads.deps.begin() + from + count);
  }
  return r;
}

// A DEFINE whose body is one word: a value of a declared type, or a word that is none.
FormulaResult checkPlainWord(FileResult& result, Env& env, const Formula& f, bool isEntity) {
  const Token& word = f.body[0];
  if (isReservedWord(word.text) || word.text.find('-') != std::string::npos ||
      env.symbols.count(word.text) != 0)
    return checkBody(env, f);
  FormulaResult r;
  if (!env.deferral.empty()) {
    r.ok = false;  // waits for the profile that was not found
  } else {
    r.ok = true;
    if (!isEntity) addErr(result, word.line, word.column, Msg::notATypeValue, {word.text});
  }
  return r;
}

FormulaResult checkFormula(FileResult& result, Env& env, const Formula& f,
                           const DefineReads& reads, bool isEntity) {
  if (f.f.kind == FormulaKind::Line) return checkLine(env, f, reads);
  if (f.f.isValue && f.body.size() == 1 && f.body[0].kind == TokKind::Word)
    return checkPlainWord(result, env, f, isEntity);
  return checkBody(env, f);
}

// A graded line whose formula was not recognised.
void gradeUnrecognised(FileResult& result, BlockInfo& block, const Formula& f) {
  block.formulaLines.push_back({f.f.isAssume ? LineKind::Assume : LineKind::Guarantee,
                                f.name,
                                Grade::Unrecognised,
                                {},
                                f.f.line});
  result.grades[static_cast<std::size_t>(f.f.gradeIndex)].grade = Grade::Unrecognised;
  if (f.f.contractIndex >= 0)
    result.contractLines[static_cast<std::size_t>(f.f.contractIndex)].grade = Grade::Unrecognised;
}

// A graded line's grade, the verify checks of its extensions, and its hold while one of them
// waits for approval.
void gradeLine(FileResult& result, const Env& env, BlockInfo& block, const Formula& f,
               const FormulaResult& r) {
  const Grade grade = r.usesExt && r.unreduced ? Grade::Extension : Grade::Formal;
  result.grades[static_cast<std::size_t>(f.f.gradeIndex)].grade = grade;
  ContractLine* line = f.f.contractIndex >= 0
                           ? &result.contractLines[static_cast<std::size_t>(f.f.contractIndex)]
                           : nullptr;
  bool unratified = false;
  bool scopeExt = false;
  for (const std::string& name : r.extUsed) {
    auto ext = env.extensions.find(name);
    if (ext == env.extensions.end()) continue;
    if (!ext->second.ratified) unratified = true;
    if (ext->second.kind == ExtKind::Scope) scopeExt = true;
    if (line)
      for (const std::string& c : ext->second.verifyChecks)
        if (!contains(line->profileCodes, c)) line->profileCodes.push_back(c);
  }
  if (line) {
    line->grade = grade;
    if (unratified) {
      line->extensionHold = true;
      if (line->contract) {
        line->contract = false;
        result.pendingApproval.push_back({f.f.line, line->kind, f.name});
      }
    }
    line->temporal = hasPatternWord(f.body) || scopeExt;
  }
  block.formulaLines.push_back({f.f.isAssume ? LineKind::Assume : LineKind::Guarantee, f.name,
                                grade,
                                std::vector<std::string>(r.namesUsed.begin(), r.namesUsed.end()),
                                f.f.line});
}

void recordConnectorUses(BlockInfo& block, const FormulaResult& r) {
  for (const ConnectorUse& u : r.connectorUses) {
    QualifiedUse q;
    q.kind = u.kind;
    q.connector = u.connector.text;
    q.member = u.name.text;
    q.line = u.connector.line;
    q.column = u.connector.column;
    block.formulaQualifiedUses.push_back(std::move(q));
  }
}

// The DEFINEs in the order their checks passed, with the DEFINEs each uses, for the circle
// search after the formulas; by the number of the DEFINE's name, the last check of a name
// written twice counting.
struct DefineGraph {
  std::vector<std::uint32_t> order;
  std::vector<Slice> edgesOf;  // in `edges`
  std::vector<std::uint32_t> edges;
  std::vector<std::uint32_t> formulaOf;  // the formula whose check counts, for its position
};

void recordDefine(BlockInfo& block, const Env& env, const Formula& f, std::uint32_t formula,
                  std::uint32_t slot, const FormulaResult& r, DefineGraph& graph) {
  block.dependencies.set(f.name, r.namesUsed);
  graph.order.push_back(slot);
  const auto from = static_cast<std::uint32_t>(graph.edges.size());
  definesAmong(env, r.definesUsed, graph.edges);
  graph.edgesOf[slot] = {from, static_cast<std::uint32_t>(graph.edges.size()) - from};
  graph.formulaOf[slot] = formula;
}

// What a formula's check found, except a graded line's grade: its faults, why it waits, its
// connector uses, and for a DEFINE its reads.
void recordOutcome(FileResult& result, const Env& env, BlockInfo& block, const Formula& f,
                   std::uint32_t formula, std::uint32_t slot, const FormulaResult& r,
                   DefineGraph& graph) {
  for (const FormulaDiag& d : r.diags) addErr(result, d.line, d.col, errorCodeWord(d.code), d.msg);
  if (!r.ok) {
    result.lineReasons.push_back({f.f.line, r.failMsg});
    return;
  }
  recordConnectorUses(block, r);
  if (isDefine(f.f)) recordDefine(block, env, f, formula, slot, r, graph);
}

// The circles among the DEFINEs whose checks passed.
void defineCircles(FileResult& result, const PackedTokens& tokens,
                   const ChunkedList<PendingFormula>& formulas, const DefineSlots& defines,
                   const DefineGraph& graph) {
  std::vector<std::uint32_t> pos(defines.formulaOf.size(), kNone);
  std::vector<std::uint32_t> slots;  // by position
  for (std::uint32_t slot : graph.order)
    if (pos[slot] == kNone) {
      pos[slot] = static_cast<std::uint32_t>(slots.size());
      slots.push_back(slot);
    }
  // When every DEFINE uses only DEFINEs checked before it, as is usual, there is no circle.
  bool backwards = true;
  for (std::size_t at = 0; at < slots.size() && backwards; ++at) {
    const auto [from, count] = graph.edgesOf[slots[at]];
    for (std::uint32_t k = from; k < from + count; ++k)
      if (pos[graph.edges[k]] != kNone && pos[graph.edges[k]] >= at) backwards = false;
  }
  if (backwards) return;
  NameGraph g;
  g.names.reserve(slots.size());
  g.succ.start.reserve(slots.size() + 1);
  g.succ.start.push_back(0);
  g.at.reserve(slots.size());
  for (std::uint32_t slot : slots) {
    g.names.push_back(tokens.text(formulas[defines.formulaOf[slot]].name));
    const auto [from, count] = graph.edgesOf[slot];
    for (std::uint32_t k = from; k < from + count; ++k)
      if (pos[graph.edges[k]] != kNone) g.succ.to.push_back(pos[graph.edges[k]]);
    g.succ.start.push_back(static_cast<std::uint32_t>(g.succ.to.size()));
    const PackedTokens::Run name = formulas[graph.formulaOf[slot]].name;
    g.at.emplace_back(tokens.line(name), tokens.column(name));
  }
  reportCircles(result, g, "DEFINE");
}

// Numbers the block's DEFINE names for the checks and gives the checker their bodies (the
// last body of a name written twice).
DefineSlots numberDefines(Env& env, const PendingWork& work) {
  DefineSlots slots;
  slots.ofFormula.assign(work.formulas.size(), kNone);
  std::size_t count = 0;
  for (const PendingFormula& f : work.formulas) count += isDefine(f) ? 1 : 0;
  env.packedDefines = IdTable<Env::PackedDefine>(env.symbols.table());
  env.packedDefines.reserve(count);
  env.packedTokens = &work.tokens;
  for (std::size_t i = 0; i < work.formulas.size(); ++i) {
    const PendingFormula& f = work.formulas[i];
    if (!isDefine(f)) continue;
    const auto next = static_cast<std::uint32_t>(slots.formulaOf.size());
    const std::string_view name = work.tokens.text(f.name);
    Env::PackedDefine* at = env.packedDefines.findToChange(name);
    if (!at) {
      at = &env.packedDefines[name];
      at->slot = next;
      slots.formulaOf.push_back(static_cast<std::uint32_t>(i));
    }
    at->body = f.body;
    slots.ofFormula[i] = at->slot;
  }
  env.defineDepth.assign(slots.formulaOf.size(), 0);
  return slots;
}

// Every contract line's formula and every DEFINE body, in the order written; then the
// circles among the DEFINEs.
void checkFormulas(FileResult& result, Env& env, BlockInfo& block, const PendingWork& work,
                   bool isEntity) {
  const PackedTokens& tokens = work.tokens;
  const DefineSlots slots = numberDefines(env, work);
  DefineGraph graph;
  graph.order.reserve(slots.formulaOf.size());
  graph.edgesOf.resize(slots.formulaOf.size());
  graph.formulaOf.resize(slots.formulaOf.size());
  // Checking a body again finds what its first check found (a DEFINE's type, once worked
  // out, stays), so each DEFINE's first check is recorded - unless a DEFINE of one word is
  // checked below, among the lines: then every DEFINE is, to keep their order.
  const bool definesOnce =
      std::none_of(work.formulas.begin(), work.formulas.end(), [](const PendingFormula& f) {
        return isDefine(f) && f.isValue && f.body.count == 1;
      });
  DefineReads reads =
      defineReads(result, env, block, work, slots, definesOnce ? &graph : nullptr);
  for (std::size_t i = 0; i < work.formulas.size(); ++i) {
    const PendingFormula& pf = work.formulas[i];
    if (definesOnce && isDefine(pf)) continue;
    const Formula f = unpacked(work, pf);
    const FormulaResult r = checkFormula(result, env, f, reads, isEntity);
    recordOutcome(result, env, block, f, static_cast<std::uint32_t>(i), slots.ofFormula[i], r,
                  graph);
    if (pf.kind != FormulaKind::Line || pf.gradeIndex < 0) continue;
    if (r.ok)
      gradeLine(result, env, block, f, r);
    else
      gradeUnrecognised(result, block, f);
  }
  reads = {};  // its room goes to the circle search
  defineCircles(result, tokens, work.formulas, slots, graph);
}

// An indexed STATE's index type must be finite.
void checkIndex(FileResult& result, const Env& env, const PendingIndexedState& s) {
  const Token& idx = s.indexToken;
  auto ty = env.types.find(idx.text);
  if (ty == env.types.end() || !finiteTy(env, ty->second))
    addErr(result, idx.line, idx.column, Msg::indexTypeNotFinite, {s.name, idx.text});
}

// STATE ... FOLLOWS event.field: an event with that field, of the state's type.
void checkFollows(FileResult& result, const Env& env, const PendingIndexedState& s) {
  const Token& ev = s.followsFirst;
  const Token& field = s.followsSecond;
  auto sym = env.symbols.find(ev.text);
  if (sym == env.symbols.end()) {
    addErr(result, ev.line, ev.column, Msg::nameNotDeclared, {ev.text});
    return;
  }
  if (sym->second.kind != SymKind::Event && sym->second.kind != SymKind::DefinedEvent) {
    addErr(result, ev.line, ev.column, Msg::notAnEvent, {ev.text});
    return;
  }
  const TyPtr* paramTy = nullptr;
  for (const auto& [pname, pty] : sym->second.params)
    if (pname == field.text) paramTy = &pty;  // the last of that name
  if (!paramTy) {
    addErr(result, field.line, field.column, Msg::fieldNotDeclared, {ev.text, field.text});
    return;
  }
  const TyPtr a = unwrap(env, s.type);
  const TyPtr b = unwrap(env, *paramTy);
  const bool unknown = a->kind == TyKind::Unknown || b->kind == TyKind::Unknown;
  const bool same = a->kind == b->kind && (a->kind != TyKind::Enum || a->name == b->name);
  if (!unknown && !same)
    addErr(result, field.line, field.column, Msg::typeMismatch,
           {tyShown(env, s.type), tyText(env, *paramTy)});
}

}  // namespace

void runPending(FileResult& result, BlockState& state) {
  if (!state.env) return;
  Env& env = *state.env;
  BlockInfo& block = result.blocks[static_cast<std::size_t>(state.block)];
  const PendingWork& work = std::as_const(state).pendingFormulas();
  if (state.isEntity) markConnectors(block, env);
  typeCircles(result, env, work.types);
  checkFormulas(result, env, block, work, state.isEntity);
  for (const PendingState& s : work.states) checkValue(result, env, s.type, s.value);
  for (const PendingIndexedState& s : work.indexedStates) {
    if (s.hasIndex) checkIndex(result, env, s);
    if (s.hasFollows) checkFollows(result, env, s);
  }
  // The packed bodies belong to the block's working state, which may go before the
  // environment does.
  env.packedTokens = nullptr;
  env.packedDefines.clear();
  std::vector<std::uint16_t>().swap(env.defineDepth);
}
