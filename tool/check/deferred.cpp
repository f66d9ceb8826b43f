#include "check/deferred.h"

#include <algorithm>
#include <array>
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
    if (t.kind != TokKind::Word) continue;
    if (std::find(kPatternWords.begin(), kPatternWords.end(), t.text) != kPatternWords.end())
      return true;
  }
  return false;
}

// The strongly connected components of the graph of `names` (edges to other names of the
// list only), and whether each is cyclic (more than one name, or a name using itself).
// Iterative, so a long chain of definitions cannot exhaust the stack.
struct Components {
  std::vector<std::size_t> of;  // component of each name index
  std::vector<bool> cyclic;     // by component
};

Components components(const std::vector<std::string>& names,
                      const std::vector<std::vector<std::size_t>>& succ) {
  const std::size_t n = names.size();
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
      if (i < succ[v].size()) {
        const std::size_t w = succ[v][i++];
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
      bool selfLoop = std::find(succ[done].begin(), succ[done].end(), done) != succ[done].end();
      c.cyclic.push_back(size > 1 || selfLoop);
    }
  }
  return c;
}

}  // namespace

void cycleErrs(FileResult& result, const std::vector<std::string>& names, const Edges& edges,
               const std::unordered_map<std::string, Token>& tokens, const std::string& what) {
  // Positions: a name listed twice keeps its first position and is searched once.
  std::unordered_map<std::string, std::size_t> pos;
  std::vector<std::string> distinct;
  for (const std::string& n : names)
    if (pos.emplace(n, distinct.size()).second) distinct.push_back(n);
  std::vector<std::vector<std::size_t>> succ(distinct.size());
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    auto e = edges.find(distinct[i]);
    if (e == edges.end()) continue;
    for (const std::string& m : e->second) {
      auto p = pos.find(m);
      if (p != pos.end()) succ[i].push_back(p->second);
    }
  }
  const Components comp = components(distinct, succ);

  std::vector<std::vector<std::size_t>> pred(distinct.size());
  for (std::size_t i = 0; i < distinct.size(); ++i)
    for (std::size_t m : succ[i]) pred[m].push_back(i);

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
    for (std::size_t p : pred[start]) {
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
      if (i >= succ[x].size()) {
        onPath[x] = false;
        if (leadsBack[x] && x != start) ++open;
        if (x != start) failed[x] = true;
        walk.pop_back();
        continue;
      }
      const std::size_t m = succ[x][i++];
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
    const std::string& name = distinct[start];
    auto tok = tokens.find(name);
    const std::int64_t line = tok != tokens.end() ? tok->second.line : 0;
    const std::int64_t column = tok != tokens.end() ? tok->second.column : 0;
    addErr(result, line, column, Msg::circularDeclaration, {what, path, name});
  }
}

namespace {

// Names written with one of these in front wait for the cited components.
void markConnectors(const BlockInfo& block, Env& env) {
  for (const Citation& c : block.citations)
    if (c.kind != CiteKind::Part && !c.notSearched) env.connectors.insert(c.name);
}

// Circles among TYPE definitions.
void typeCircles(FileResult& result, const Env& env, const std::vector<PendingType>& types) {
  std::vector<std::string> names;
  Edges edges;
  std::unordered_map<std::string, Token> tokens;
  for (const PendingType& t : types) {
    names.push_back(t.name);
    std::vector<std::string>& out = edges[t.name];
    out.clear();
    for (const std::string& r : t.referenced)
      if (r != "Boolean" && env.types.count(r) != 0) out.push_back(r);
    tokens[t.name] = t.nameToken;
  }
  cycleErrs(result, names, edges, tokens, "TYPE");
}

bool isDefine(const PendingFormula& f) { return f.kind != FormulaKind::Line; }

FormulaParams paramsOf(const PendingFormula& f) {
  FormulaParams params;
  for (const PendingParam& p : f.params) params.emplace_back(p.name, p.ty);
  return params;
}

FormulaResult checkBody(Env& env, const PendingFormula& f) {
  return checkExpr(env, f.body, paramsOf(f), f.kind == FormulaKind::DefineEvent);
}

// What each DEFINE reads, so that an extension used through DEFINEs counts for the line.
struct DefineReads {
  struct Ext {
    std::vector<std::string> used;
    bool unreduced = false;
  };
  std::unordered_map<std::string, Ext> ext;
  Edges deps;  // the DEFINEs and events each DEFINE uses
};

DefineReads defineReads(Env& env, const std::vector<PendingFormula>& formulas) {
  DefineReads reads;
  for (const PendingFormula& f : formulas) {
    if (!isDefine(f)) continue;
    if (f.isValue && f.body.size() == 1) {
      if (f.body[0].kind == TokKind::Word) reads.deps[f.name] = {f.body[0].text};
      continue;
    }
    FormulaResult r = checkBody(env, f);
    if (!r.ok) continue;
    reads.ext[f.name] = {r.extUsed, r.unreduced};
    std::vector<std::string>& deps = reads.deps[f.name];
    deps.assign(r.definesUsed.begin(), r.definesUsed.end());
    deps.insert(deps.end(), r.eventsUsed.begin(), r.eventsUsed.end());
  }
  return reads;
}

// A contract line's check: its own extensions and those of every DEFINE it reaches.
FormulaResult checkLine(Env& env, const PendingFormula& f, const DefineReads& reads) {
  FormulaResult r = checkProperty(env, f.body, f.isAssume);
  if (!r.ok) return r;
  std::vector<std::string> starts(r.definesUsed.begin(), r.definesUsed.end());
  starts.insert(starts.end(), r.eventsUsed.begin(), r.eventsUsed.end());
  walkDependencies(std::move(starts), reads.deps, [&](const std::string& name) {
    auto ext = reads.ext.find(name);
    if (ext == reads.ext.end()) return;
    for (const std::string& e : ext->second.used)
      if (!contains(r.extUsed, e)) r.extUsed.push_back(e);
    if (!ext->second.used.empty()) r.usesExt = true;
    if (ext->second.unreduced) r.unreduced = true;
  });
  return r;
}

// A DEFINE whose body is one word: a value of a declared type, or a word that is none.
FormulaResult checkPlainWord(FileResult& result, Env& env, const PendingFormula& f, bool isEntity) {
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

FormulaResult checkFormula(FileResult& result, Env& env, const PendingFormula& f,
                           const DefineReads& reads, bool isEntity) {
  if (f.kind == FormulaKind::Line) return checkLine(env, f, reads);
  if (f.isValue && f.body.size() == 1 && f.body[0].kind == TokKind::Word)
    return checkPlainWord(result, env, f, isEntity);
  return checkBody(env, f);
}

// A graded line whose formula was not recognised.
void gradeUnrecognised(FileResult& result, BlockInfo& block, const PendingFormula& f) {
  block.formulaLines.push_back({f.isAssume ? LineKind::Assume : LineKind::Guarantee,
                                f.name,
                                Grade::Unrecognised,
                                {},
                                f.line});
  result.grades[static_cast<std::size_t>(f.gradeIndex)].grade = Grade::Unrecognised;
  if (f.contractIndex >= 0)
    result.contractLines[static_cast<std::size_t>(f.contractIndex)].grade = Grade::Unrecognised;
}

// A graded line's grade, the verify checks of its extensions, and its hold while one of them
// waits for approval.
void gradeLine(FileResult& result, const Env& env, BlockInfo& block, const PendingFormula& f,
               const FormulaResult& r) {
  const Grade grade = r.usesExt && r.unreduced ? Grade::Extension : Grade::Formal;
  result.grades[static_cast<std::size_t>(f.gradeIndex)].grade = grade;
  ContractLine* line = f.contractIndex >= 0
                           ? &result.contractLines[static_cast<std::size_t>(f.contractIndex)]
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
        result.pendingApproval.push_back({f.line, line->kind, f.name});
      }
    }
    line->temporal = hasPatternWord(f.body) || scopeExt;
  }
  block.formulaLines.push_back({f.isAssume ? LineKind::Assume : LineKind::Guarantee, f.name, grade,
                                std::vector<std::string>(r.namesUsed.begin(), r.namesUsed.end()),
                                f.line});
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

// The DEFINEs in order with the DEFINEs each uses, for the circle search after the formulas.
struct DefineGraph {
  std::vector<std::string> order;
  Edges edges;
  std::unordered_map<std::string, Token> tokens;
};

void recordDefine(BlockInfo& block, const Env& env, const PendingFormula& f, const FormulaResult& r,
                  DefineGraph& graph) {
  block.dependencies[f.name].assign(r.namesUsed.begin(), r.namesUsed.end());
  graph.order.push_back(f.name);
  std::vector<std::string>& out = graph.edges[f.name];
  out.clear();
  for (const std::string& n : r.definesUsed)
    if (env.defineBodies.count(n) != 0) out.push_back(n);
  graph.tokens[f.name] = f.nameToken;
}

// Every contract line's formula and every DEFINE body, in the order written; then the
// circles among the DEFINEs.
void checkFormulas(FileResult& result, Env& env, BlockInfo& block,
                   const std::vector<PendingFormula>& formulas, bool isEntity) {
  for (const PendingFormula& f : formulas)
    if (isDefine(f)) env.defineBodies[f.name] = f.body;
  const DefineReads reads = defineReads(env, formulas);
  DefineGraph graph;
  for (const PendingFormula& f : formulas) {
    const FormulaResult r = checkFormula(result, env, f, reads, isEntity);
    for (const FormulaDiag& d : r.diags) addErr(result, d.line, d.col, errorCodeWord(d.code), d.msg);
    const bool graded = f.kind == FormulaKind::Line && f.gradeIndex >= 0;
    if (!r.ok) {
      result.lineReasons.push_back({f.line, r.failMsg});
      if (graded) gradeUnrecognised(result, block, f);
      continue;
    }
    recordConnectorUses(block, r);
    if (graded) gradeLine(result, env, block, f, r);
    if (isDefine(f)) recordDefine(block, env, f, r, graph);
  }
  cycleErrs(result, graph.order, graph.edges, graph.tokens, "DEFINE");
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
  const PendingWork& work = state.pendingFormulas;
  if (state.isEntity) markConnectors(block, env);
  typeCircles(result, env, work.types);
  checkFormulas(result, env, block, work.formulas, state.isEntity);
  for (const PendingState& s : work.states) checkValue(result, env, s.type, s.value);
  for (const PendingIndexedState& s : work.indexedStates) {
    if (s.hasIndex) checkIndex(result, env, s);
    if (s.hasFollows) checkFollows(result, env, s);
  }
}
