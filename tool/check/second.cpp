#include "check/second.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "check/analyze.h"
#include "check/blocks.h"
#include "check/decls.h"
#include "check/deferred.h"
#include "check/report.h"
#include "check/search.h"
#include "formula/reduction.h"
#include "lists.h"
#include "testi.h"

namespace {

// A stable sort that leaves a list already in order as it is without a buffer (most are).
template <class T, class Less>
void sortStable(std::vector<T>& list, Less less) {
  if (!std::is_sorted(list.begin(), list.end(), less))
    std::stable_sort(list.begin(), list.end(), less);
}

// What the second phase reads of a closed block: its index, its environment and, when
// statements or formulas of the block wait (or it is an ENTITY), the rest of its state. Most
// blocks wait only for their environment's imports; their states need not stay alive through
// the citation search, and nothing here reads the scenario records.
struct Waiting {
  std::int64_t block = 0;
  std::shared_ptr<Env> env;
  std::unique_ptr<BlockState> state;
};

bool hasWork(const BlockState& s) {
  const PendingWork& w = s.pendingFormulas();
  return s.isEntity || !s.pendingNames.empty() || !w.formulas.empty() || !w.states.empty() ||
         !w.types.empty() || !w.indexedStates.empty() || !w.params.empty();
}

std::vector<Waiting> waitingOf(std::vector<BlockState>&& states) {
  std::vector<Waiting> out;
  out.reserve(states.size());
  for (BlockState& s : states) {
    Waiting w{s.block, s.env, nullptr};
    if (hasWork(s)) {
      std::vector<ScenarioRecord>().swap(s.scenarios);
      w.state = std::make_unique<BlockState>(std::move(s));
    }
    out.push_back(std::move(w));
  }
  std::vector<BlockState>().swap(states);
  return out;
}

// Step one: every block's import list, each citation looked up. All searches run before the
// document is changed, so each sees it exactly as it stood when the phase began.
void resolveImports(FileResult& result, const std::string& file,
                    const std::vector<std::string>& dirs, bool deep, OwnBlockCopies& copies,
                    AnalysisMemo* memo) {
  // Nothing reads the cited blocks' own citations or public names through these records.
  SearchPass pass(copies, memo, false);
  std::vector<std::vector<Citation>> lists(result.blocks.size());
  std::vector<std::vector<FoundRef>> founds(result.blocks.size());
  for (std::size_t i = 0; i < result.blocks.size(); ++i) {
    BlockInfo& b = result.blocks[i];
    std::vector<Citation>& list = lists[i];
    list.reserve(b.importCitations.size() + 1 + b.otherCitations.size());
    list.insert(list.end(), b.importCitations.begin(), b.importCitations.end());
    if ((b.kind == BlockKind::Binding || b.kind == BlockKind::Verification) && b.headerValid) {
      Citation bound;
      bound.kind = CiteKind::Bound;
      bound.name = b.boundName;
      bound.citedVersion = b.boundVersion;
      bound.line = b.firstLine;
      list.push_back(std::move(bound));
    }
    // Nothing reads the USING lines after this: they move into `imports`.
    list.insert(list.end(), std::make_move_iterator(b.otherCitations.begin()),
                std::make_move_iterator(b.otherCitations.end()));
    std::vector<Citation>().swap(b.otherCitations);
    sortStable(list, [](const Citation& x, const Citation& y) { return x.line < y.line; });
    founds[i].reserve(list.size());
    for (const Citation& c : list) {
      FoundRef fb = searchCite(result, file, dirs, c, pass, deep);
      if (c.kind == CiteKind::Import && fb->found && fb->otherVersion)
        fb = pass.notFound(testo(Msg::onlyVersionFound,
                                 {fb->version, fb->where.empty() ? testo(Msg::thisFile) : fb->where}));
      founds[i].push_back(std::move(fb));
    }
  }
  for (std::size_t i = 0; i < result.blocks.size(); ++i) {
    BlockInfo& b = result.blocks[i];
    b.imports = std::move(lists[i]);
    b.otherFound = std::move(founds[i]);
    for (std::size_t k = 0; k < b.imports.size(); ++k) {
      const Citation& c = b.imports[k];
      const FoundBlock& fb = b.otherFound[k];
      if (fb.found) continue;
      if (c.kind != CiteKind::Import && c.kind != CiteKind::Bound && c.kind != CiteKind::Using)
        continue;
      result.notChecked.push_back(
          {c.line, c.kind, c.name, c.kind == CiteKind::Using ? c.part : "", fb.reason});
    }
  }
}

// The sound extensions of each profile found, as a block's table: the blocks that import
// only that profile share it.
using ProfileTables = std::unordered_map<const BlockHead*, ExtensionTable>;

// Adds the sound extensions of `profile` to `table`.
void addExtensions(const BlockHead& profile, ExtensionTable& table) {
  const bool ratified = profile.status == Status::Ratified && profile.headerValid;
  for (const ExtensionEntry& ext : profile.extensions) {
    if (ext.name.empty() || ext.duplicate || ext.hasErrors) continue;
    ExtensionDef def = ext;
    def.ratified = ratified;
    table[ext.name] = std::move(def);
  }
}

// The extensions of the imported profiles enter the block's environment; a profile not
// found makes every undeclared name of the block wait.
void importProfiles(const BlockInfo& block, Env& env, ProfileTables& tables) {
  for (std::size_t k = 0; k < block.imports.size(); ++k) {
    const Citation& c = block.imports[k];
    if (c.kind != CiteKind::Import) continue;
    const FoundBlock& fb = block.otherFound[k];
    if (!fb.found) {
      if (env.deferral.empty())
        env.deferral = testo(Msg::profileNotFound, {c.name, c.citedVersion});
      continue;
    }
    const BlockHead& profile = *fb.block;
    for (const ExtensionEntry& ext : profile.extensions)
      if (!ext.name.empty() && !ext.duplicate && ext.hasErrors)
        env.deferredNames[ext.name] = testo(Msg::profileExtFaulty, {ext.name, c.name});
    if (!env.extensions.empty()) {
      addExtensions(profile, env.extensions);
      continue;
    }
    auto [at, fresh] = tables.try_emplace(&profile);
    if (fresh) addExtensions(profile, at->second);
    env.extensions = at->second;  // shared until the block adds to it
  }
}

// The statements no handler accepted that use a DECLARATION extension of the profiles.
void extensionStatements(FileResult& result, BlockState& state) {
  Env& env = *state.env;
  for (const Statement& st : state.pendingNames) {
    DeclUse use = declUse(env, st.tokens);
    if (!use.isExt) continue;
    result.extensionLines.push_back(st.line);
    for (const FormulaDiag& d : use.diags) addErr(result, d.line, d.col, errorCodeWord(d.code), d.msg);
    if (use.declares) declare(result, state, use.declName, DeclKind::ExtName, {});
  }
}

struct Lists {
  std::vector<std::int64_t> stories, triggers, consistency, details;
};

void checkElements(FileResult& result, const std::vector<ElementRef>& elements,
                   const BlockInfo& csc, const std::string& label) {
  for (const ElementRef& e : elements)
    if (!elemOk(e.name, e.member, csc))
      addErr(result, e.line, e.column, Msg::notAnElement, {elemShown(e.name, e.member), label});
}

// "STATE s", "EVENT IN e", "CAPABILITY c": a declaration as a missing form is listed.
std::string summaryLabel(const DeclSummary& d) {
  std::string label(declKindWord(d.kind));
  if (d.direction) {
    label += ' ';
    label += directionWord(*d.direction);
  }
  label += ' ';
  label += d.name;
  return label;
}

void missingForms(FileResult& result, const BlockInfo& b, const BlockInfo* csc) {
  MissingFormRow row;
  row.line = b.firstLine;
  row.text = headerLabel(b);
  row.cscFound = csc != nullptr;
  if (csc) {
    std::vector<std::string_view> bound;  // sorted
    bound.reserve(b.bindingRows.size());
    for (const BindRow& r : b.bindingRows) bound.push_back(r.element);
    std::sort(bound.begin(), bound.end());
    for (const DeclSummary& d : csc->declSummaries)
      if (!std::binary_search(bound.begin(), bound.end(), std::string_view(d.name)))
        row.names.push_back(summaryLabel(d));
    result.missingFormCount += static_cast<std::int64_t>(row.names.size());
  }
  result.missingForms.push_back(std::move(row));
}

// The formal lines of the CSC and the names each needs observed: its names closed through
// the DEFINEs, kept when the CSC declares them as a capability, an event or a typed value.
// A line's names are read as a set (neither order nor repeats count); the texts belong to
// the CSC, or to `expanded`.
struct NeededNames {
  std::vector<const FormalLine*> lines;
  std::vector<std::uint32_t> start{0};  // line i's names: names[start[i] .. start[i + 1])
  std::vector<std::string_view> names;
  std::vector<std::set<std::string>> expanded;  // nodes stay put when the list grows

  std::span<const std::string_view> of(std::size_t i) const {
    return {names.data() + start[i], names.data() + start[i + 1]};
  }
  void endLine(const FormalLine& f) {
    lines.push_back(&f);
    start.push_back(static_cast<std::uint32_t>(names.size()));
  }
};

bool observable(const Symbol& s) {
  return s.kind == SymKind::Capability || s.kind == SymKind::Event ||
         s.kind == SymKind::DefinedEvent || s.kind == SymKind::State;
}

// Name numbers seen in a walk: a short list while there are few, a hash set beyond.
class SeenIds {
 public:
  void clear() {
    list_.clear();
    set_.clear();
  }
  /// Adds `id`; false when it was there.
  bool insert(NameId id) {
    if (set_.empty()) {
      if (std::find(list_.begin(), list_.end(), id) != list_.end()) return false;
      if (list_.size() < kShort) {
        list_.push_back(id);
        return true;
      }
      set_.insert(list_.begin(), list_.end());
    }
    return set_.insert(id).second;
  }

 private:
  static constexpr std::size_t kShort = 32;
  std::vector<NameId> list_;
  std::unordered_set<NameId> set_;
};

NeededNames neededNames(const BlockInfo& csc) {
  NeededNames out;
  out.lines.reserve(csc.formulaLines.size());
  out.start.reserve(csc.formulaLines.size() + 1);
  out.names.reserve(csc.formulaLines.size() * 4);
  const Names* table = csc.dependencies.table();
  if (!table || table != csc.symbols.table()) {
    for (const FormalLine& f : csc.formulaLines) {
      if (!isFormula(f.grade)) continue;
      const std::set<std::string>& expanded = out.expanded.emplace_back(expand(f.names, csc));
      for (const std::string& name : expanded) {
        auto s = csc.symbols.find(name);
        if (s != csc.symbols.end() && observable(s->second)) out.names.push_back(name);
      }
      out.endLine(f);
    }
    return out;
  }
  // The symbols and the DEFINEs' lists number their names alike: the closure is walked by
  // number, and a name outside the table is no symbol.
  std::vector<NameId> todo;
  SeenIds seen;
  for (const FormalLine& f : csc.formulaLines) {
    if (!isFormula(f.grade)) continue;
    seen.clear();
    for (const std::string& name : f.names) {
      const NameId id = table->find(name);
      if (id != kNoName && seen.insert(id)) todo.push_back(id);
    }
    while (!todo.empty()) {
      const NameId id = todo.back();
      todo.pop_back();
      if (auto s = csc.symbols.findId(id); s != csc.symbols.end() && observable(s->second))
        out.names.push_back(table->text(id));
      for (NameId next : csc.dependencies.of(id))
        if (seen.insert(next)) todo.push_back(next);
    }
    out.endLine(f);
  }
  return out;
}

// The lines each MEANS row covers (it observes every name they need), and the lines none
// covers.
void coverMeans(CoverageRow& row, const BlockInfo& b, const NeededNames& needed) {
  const std::size_t count = needed.lines.size();
  std::vector<bool> covered(count, false);
  std::vector<std::string_view> observed;  // sorted
  row.means.reserve(b.elementRows.size());
  for (const MeansRow& m : b.elementRows) {
    observed.clear();
    for (const ElementRef& e : m.elements) observed.push_back(e.name);
    std::sort(observed.begin(), observed.end());
    CoverageMeans entry;
    entry.name = m.name;
    entry.line = m.line;
    for (std::size_t i = 0; i < count; ++i) {
      bool all = true;
      for (std::string_view n : needed.of(i))
        if (!std::binary_search(observed.begin(), observed.end(), n)) {
          all = false;
          break;
        }
      if (!all) continue;
      covered[i] = true;
      entry.covers.push_back(needed.lines[i]->id);
    }
    row.means.push_back(std::move(entry));
  }
  for (std::size_t i = 0; i < count; ++i)
    if (!covered[i]) row.notExecuted.push_back(needed.lines[i]->id);
}

// Every TRANSLATES line names a scenario of the CSC.
void checkTranslations(FileResult& result, const BlockInfo& b, const BlockInfo& csc,
                       const std::string& label) {
  for (const TranslateRow& t : b.translateRows)
    if (!contains(csc.scenarioNames, t.target))
      addErr(result, t.targetLine, t.targetColumn, Msg::translatesUnknownScenario,
             {label, t.target});
}

// A profile the plan imports with a version is imported by the CSC at that same version.
void checkProfileVersions(FileResult& result, const BlockInfo& b, const BlockInfo& csc) {
  for (const Citation& own : b.importCitations) {
    if (own.kind != CiteKind::Import || own.citedVersion.empty()) continue;
    for (const Citation& theirs : csc.importCitations) {
      if (theirs.kind != CiteKind::Import || theirs.name != own.name) continue;
      if (theirs.citedVersion != own.citedVersion)
        addErr(result, own.line, own.column, Msg::profileVersionConflict,
               {own.name, own.citedVersion, b.boundName, theirs.citedVersion});
      break;
    }
  }
}

// A VERIFICATION plan against its CSC: its elements, what its MEANS rows cover, its
// TRANSLATES lines and its profiles' versions.
void coverage(FileResult& result, const BlockInfo& b, const BlockInfo* csc,
              const std::string& label) {
  CoverageRow row;
  row.line = b.firstLine;
  row.text = headerLabel(b);
  row.cscFound = csc != nullptr;
  if (csc) {
    for (const MeansRow& m : b.elementRows) checkElements(result, m.elements, *csc, label);
    coverMeans(row, b, neededNames(*csc));
    result.planNotExecutedCount += static_cast<std::int64_t>(row.notExecuted.size());
    checkTranslations(result, b, *csc, label);
    checkProfileVersions(result, b, *csc);
  }
  result.coverage.push_back(std::move(row));
}

// BINDING and VERIFICATION blocks against the CSC they name.
void boundBlocks(FileResult& result) {
  const BlockLookup lookup(result);
  for (std::size_t i = 0; i < result.blocks.size(); ++i) {
    const BlockInfo& b = result.blocks[i];
    if ((b.kind != BlockKind::Binding && b.kind != BlockKind::Verification) || !b.headerValid)
      continue;
    const BlockInfo* csc = nullptr;
    for (std::size_t k = 0; k < b.imports.size() && k < b.otherFound.size(); ++k) {
      const FoundBlock& fb = b.otherFound[k];
      if (b.imports[k].kind != CiteKind::Bound || !fb.found || fb.otherVersion) continue;
      if (fb.where.empty()) {
        // In the document itself: the block as the deferred checks completed it.
        const std::int64_t own = lookup.find(BlockKind::Csc, b.boundName, "");
        if (own >= 0) csc = &result.blocks[static_cast<std::size_t>(own)];
      } else {
        csc = fb.whole.get();
      }
      break;
    }
    const std::string label = "CSC " + b.boundName + " VERSION " + b.boundVersion;
    if (b.kind == BlockKind::Binding) {
      if (csc)
        for (const BindRow& r : b.bindingRows)
          if (!elemOk(r.element, r.member, *csc))
            addErr(result, r.line, r.column, Msg::notAnElement,
                   {elemShown(r.element, r.member), label});
      missingForms(result, result.blocks[i], csc);
    } else {
      coverage(result, result.blocks[i], csc, label);
    }
  }
}

bool hasCode(const ContractLine& line, std::string_view code) {
  return contains(line.profileCodes, code);
}

bool cscOrEntity(const FileResult& result, std::int64_t block) {
  if (block < 0 || static_cast<std::size_t>(block) >= result.blocks.size()) return false;
  const BlockKind kind = result.blocks[static_cast<std::size_t>(block)].kind;
  return kind == BlockKind::Csc || kind == BlockKind::Entity;
}

// The scenarios a check would run: those of the blocks with a formal line, or with an
// extension line whose profile asks for the scenario check.
void scenarioLines(const FileResult& result, Lists& lists) {
  std::vector<bool> checked(result.blocks.size(), false);
  for (const ContractLine& c : result.contractLines)
    if (cscOrEntity(result, c.block) &&
        (c.grade == Grade::Formal || (c.grade == Grade::Extension && hasCode(c, "C3"))))
      checked[static_cast<std::size_t>(c.block)] = true;
  for (std::size_t i = 0; i < result.blocks.size(); ++i) {
    if (!checked[i]) continue;
    for (const DeclEntry& d : result.blocks[i].declarations)
      if (d.kind == DeclKind::Scenario) lists.stories.push_back(d.line);
  }
}

// The lines whose consistency and triggers a check would test: every formal line, and the
// extension lines whose profile asks for it.
void consistencyAndTriggerLines(const FileResult& result, Lists& lists) {
  for (const ContractLine& c : result.contractLines) {
    if (c.grade == Grade::Formal) {
      lists.consistency.push_back(c.firstLine);
      if (c.temporal) lists.triggers.push_back(c.firstLine);
    } else if (c.grade == Grade::Extension) {
      if (hasCode(c, "C2")) lists.consistency.push_back(c.firstLine);
      if (hasCode(c, "C4")) lists.triggers.push_back(c.firstLine);
    }
  }
}

// A contract line that details another: left to a person when either is verbal, else a
// check not run when both are formulas.
void detailingLines(FileResult& result, Lists& lists) {
  if (std::none_of(result.contractLines.begin(), result.contractLines.end(),
                   [](const ContractLine& c) { return !c.details.empty(); }))
    return;
  // The last contract line of each block and id.
  std::unordered_map<std::string, std::size_t> lastById;
  auto key = [](std::int64_t block, const std::string& id) {
    return std::to_string(block) + '\0' + id;
  };
  for (std::size_t i = 0; i < result.contractLines.size(); ++i) {
    const ContractLine& c = result.contractLines[i];
    lastById[key(c.block, c.id)] = i;
  }
  for (const ContractLine& c : result.contractLines) {
    if (c.details.empty()) continue;
    auto d = lastById.find(key(c.block, c.details));
    const Grade other =
        d == lastById.end() ? Grade::Unrecognised : result.contractLines[d->second].grade;
    if (c.grade == Grade::Verbal || other == Grade::Verbal)
      result.toBeJudged.push_back(
          {c.firstLine, testo(Msg::judgeDetails, {lineKindWord(c.kind), c.id, c.details})});
    else if (isFormula(c.grade) && isFormula(other))
      lists.details.push_back(c.firstLine);
  }
}

// The DETAILS pairs of DEFINE and SCENARIO lines, judged the same way.
void detailPairLines(FileResult& result, Lists& lists) {
  for (const ContractLine& p : result.detailPairs) {
    if (!cscOrEntity(result, p.block)) continue;
    if (p.ownVerbal || p.detailedVerbal)
      result.toBeJudged.push_back(
          {p.firstLine, testo(Msg::judgeDetails, {lineKindWord(p.kind), p.id, p.details})});
    else if (p.detailDeclared)
      lists.details.push_back(p.firstLine);
  }
}

// Whether each sound extension of a profile means what it says is a person's judgement.
void extensionMeanings(FileResult& result) {
  for (const BlockInfo& b : result.blocks) {
    if (b.kind != BlockKind::Profile) continue;
    for (const ExtensionEntry& e : b.extensions) {
      if (e.name.empty() || e.hasErrors) continue;
      result.toBeJudged.push_back({e.line, testo(Msg::judgeMeaning, {e.name})});
      result.toBeJudged.push_back(
          {e.line,
           testo(e.reduced ? Msg::judgeMeaningRepeatsReduces : Msg::judgeFormNew, {e.name})});
    }
  }
}

// The checks not run that have lines, in a fixed order, each with its lines sorted.
void listNotExecuted(FileResult& result, Lists& lists) {
  const std::pair<PlanCheck, std::vector<std::int64_t>*> named[] = {
      {PlanCheck::Scenarios, &lists.stories},
      {PlanCheck::TriggerCoverage, &lists.triggers},
      {PlanCheck::AssumeGuarantee, &lists.consistency},
      {PlanCheck::Details, &lists.details}};
  for (const auto& [check, lines] : named) {
    if (lines->empty()) continue;
    std::sort(lines->begin(), lines->end());
    result.checksNotExecuted.push_back({check, std::move(*lines)});
  }
}

// The points left to a person and the checks the tool does not run, with their lines.
void judgedAndNotExecuted(FileResult& result) {
  Lists lists;
  scenarioLines(result, lists);
  consistencyAndTriggerLines(result, lists);
  detailingLines(result, lists);
  detailPairLines(result, lists);
  extensionMeanings(result);
  sortStable(result.toBeJudged, [](const JudgeRow& a, const JudgeRow& b) { return a.line < b.line; });
  listNotExecuted(result, lists);
}

}  // namespace

bool elemOk(const std::string& name, const std::string& member, const BlockInfo& csc) {
  const DeclEntry* first = nullptr;
  for (const DeclEntry& d : csc.declarations)
    if (d.name == name) {
      first = &d;
      break;
    }
  if (!first) return false;
  if (member.empty()) return true;
  if (first->kind == DeclKind::Event) {
    auto params = csc.eventParams.find(name);
    return params != csc.eventParams.end() && contains(params->second, member);
  }
  if (first->kind == DeclKind::Capability) {
    auto sym = csc.symbols.find(name);
    if (sym == csc.symbols.end()) return false;
    for (const auto& p : sym->second.params)
      if (p.first == member) return true;
  }
  return false;
}

std::string elemShown(const std::string& name, const std::string& member) {
  return member.empty() ? name : name + "." + member;
}

std::set<std::string> expand(const std::vector<std::string>& names, const BlockInfo& csc) {
  std::set<std::string> out(names.begin(), names.end());
  const Names* table = csc.dependencies.table();
  if (!table) return out;
  std::vector<NameId> todo;
  for (const std::string& n : names) {
    const NameId id = table->find(n);
    if (id != kNoName) todo.push_back(id);
  }
  std::unordered_set<NameId> seen(todo.begin(), todo.end());
  while (!todo.empty()) {
    const NameId id = todo.back();
    todo.pop_back();
    for (NameId next : csc.dependencies.of(id))
      if (seen.insert(next).second) {
        out.emplace(table->text(next));
        todo.push_back(next);
      }
  }
  return out;
}

void finishAll(FileResult& result, const std::string& file, const std::vector<std::string>& dirs,
               bool deep) {
  OwnBlockCopies copies;
  finishAll(result, file, dirs, deep, copies);
}

void finishAll(FileResult& result, const std::string& file, const std::vector<std::string>& dirs,
               bool deep, OwnBlockCopies& copies, AnalysisMemo* memo) {
  if (result.finished) return;
  result.finished = true;
  // The block states leave the waiting list before anything else happens to the result.
  std::vector<Waiting> states = waitingOf(std::move(result.deferred));
  result.deferred.clear();

  resolveImports(result, file, dirs, deep, copies, memo);

  ProfileTables profileTables;
  for (Waiting& w : states) {
    std::unique_ptr<BlockState> kept = std::move(w.state);
    BlockState fresh;
    BlockState& state = kept ? *kept : fresh;
    state.block = w.block;
    state.env = std::move(w.env);
    if (!state.env) {
      const auto i = static_cast<std::size_t>(state.block);
      if (state.block < 0 || i >= result.blocks.size() || !lateEnv(result.blocks[i])) continue;
      state.env = blockEnv(result.blocks[i]);
    }
    const BlockInfo& block = result.blocks[static_cast<std::size_t>(state.block)];
    importProfiles(block, *state.env, profileTables);
    extensionStatements(result, state);
    runPending(result, state);
    // Nothing reads the state once its checks have run: the next block and the report reuse
    // its room. (The block's symbols stay: its record shares them.)
  }
  std::vector<Waiting>().swap(states);

  boundBlocks(result);
  judgedAndNotExecuted(result);
  recount(result);

  sortStable(result.pendingApproval,
             [](const PendingApprovalRow& a, const PendingApprovalRow& b) { return a.line < b.line; });
  sortStable(result.notChecked,
             [](const NotCheckedRow& a, const NotCheckedRow& b) { return a.line < b.line; });
  sortErrors(result.errors);
}
