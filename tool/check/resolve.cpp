// Resolution of a document in its folder: the second phase with external search, then the
// citations of its ENTITY blocks and the names their scenarios and formulas take from the
// cited CSCs.
#include <algorithm>

#include "check/analyze.h"
#include "check/closure.h"
#include "check/resolve.h"
#include "check/search.h"
#include "check/second.h"
#include "check/valuechecks.h"
#include "formula/formula.h"
#include "testi.h"

namespace {

// The connectors of a use: the block's searched OFFERS and USES lines that cite its qualifier.
struct Connector {
  // Points into the block's own `found` records, so a connector is good only while that list stays
  // as it is.
  const FoundBlock* found;
  bool usable;  // found in the cited version
};

std::string kindShown(std::optional<DeclKind> kind) {
  return kind ? std::string(declKindWord(*kind)) : std::string();
}

// Citations and found records are paired by index, and the walk stops at the shorter list. A block
// whose lookups are not stored yet therefore gives no connectors.
std::vector<Connector> connectorsOf(const BlockInfo& block, const std::string& name) {
  std::vector<Connector> out;
  for (std::size_t i = 0; i < block.citations.size() && i < block.found.size(); ++i) {
    const Citation& c = block.citations[i];
    if (c.kind == CiteKind::Part || c.notSearched || c.name != name) continue;
    const FoundBlock& fb = block.found[i];
    out.push_back({&fb, fb.found && !fb.otherVersion});
  }
  return out;
}

// The pointer leads into the found block's symbol table; null means either that the record holds
// no block or that the block has no such symbol.
const Symbol* memberOf(const FoundBlock& fb, const std::string& member) {
  if (!fb.block) return nullptr;
  auto it = fb.block->symbols.find(member);
  return it == fb.block->symbols.end() ? nullptr : &it->second;
}

// Works in two rounds: first the member's name and kind against the public names of the usable
// connectors, then the values against the types in their symbols. A missing member ends the check,
// so its values are never judged.
void checkScenarioUse(FileResult& result, const BlockInfo& block, const QualifiedUse& u) {
  const std::vector<Connector> connectors = connectorsOf(block, u.connector);
  bool checked = false, uncheckable = false;
  std::vector<const PublicName*> matches;
  for (const Connector& c : connectors) {
    if (!c.usable) {
      // A block not found, or found in another version, cannot prove that a member is missing. One
      // such connector is enough to silence the missing-member error below.
      uncheckable = true;
      continue;
    }
    checked = true;
    auto pn = c.found->publicNames.find(u.member);
    if (pn != c.found->publicNames.end() && pn->second.kind == u.kind)
      matches.push_back(&pn->second);
  }
  if (!checked) return;
  if (matches.empty()) {
    if (!uncheckable)
      addErr(result, u.line, u.column, "E03",
             testo(Msg::memberNotDeclaredAs, {kindShown(u.kind), u.connector, u.member}));
    return;
  }
  // An argument is accepted when at least one matching connector lists its name. With connectors
  // declaring (a) and (b), both a and b pass, and c is reported.
  if (u.kind == DeclKind::Event) {
    for (const QualifiedArg& g : u.args) {
      bool listed = false;
      for (const PublicName* m : matches)
        if (std::find(m->paramNames.begin(), m->paramNames.end(), g.name) != m->paramNames.end())
          listed = true;
      if (!listed)
        addErr(result, g.line, g.column, Msg::memberParamNotDeclared,
               {u.connector, u.member, g.name});
    }
  }
  // Only values of the base types are checked here, so an empty environment serves.
  const std::shared_ptr<Env> env = newEnv();
  // Unlike the names, values must suit each usable connector that knows the member: one value can
  // be reported once per connector whose type refuses it.
  for (const Connector& c : connectors) {
    if (!c.usable) continue;
    const Symbol* s = memberOf(*c.found, u.member);
    if (!s) continue;
    if (u.kind == DeclKind::State) {
      // The empty test also guards `u.value[0]`, which gives the error its position.
      if (u.value.empty() || s->kind != SymKind::State || !baseOnly(s->ty)) continue;
      if (!valueOk(*env, s->ty, u.value))
        addErr(result, u.value[0].line, u.value[0].column, Msg::valueNotOfType,
               {tyShown(*env, s->ty), valText(u.value)});
    } else if (u.kind == DeclKind::Event) {
      for (const QualifiedArg& g : u.args) {
        if (g.value.empty()) continue;
        for (const auto& [pname, pty] : s->params) {
          if (pname != g.name || !baseOnly(pty)) continue;
          if (!valueOk(*env, pty, g.value))
            addErr(result, g.value[0].line, g.value[0].column, Msg::valueNotOfType,
                   {tyShown(*env, pty), valText(g.value)});
        }
      }
    }
  }
}

// Counterpart of the scenario check for formulas, reading symbols instead of public names. A use
// without a kind is satisfied by any symbol of that name. The error needs at least one usable
// connector and no unusable one.
void checkFormulaUse(FileResult& result, const BlockInfo& block, const QualifiedUse& u) {
  bool matched = false, checked = false, uncheckable = false;
  for (const Connector& c : connectorsOf(block, u.connector)) {
    if (!c.usable) {
      uncheckable = true;
      continue;
    }
    checked = true;
    const Symbol* s = memberOf(*c.found, u.member);
    // A symbol with no public kind yields an empty optional, which never equals a kind that is
    // set.
    if (s && (!u.kind || publicKindOf(*s) == u.kind)) matched = true;
  }
  if (matched || !checked || uncheckable) return;
  if (u.kind)
    addErr(result, u.line, u.column, "E24",
           testo(Msg::memberNotDeclaredAs, {kindShown(u.kind), u.connector, u.member}));
  else
    addErr(result, u.line, u.column, Msg::memberNotDeclared, {u.connector, u.member});
}

}  // namespace

std::optional<DeclKind> publicKindOf(const Symbol& symbol) {
  switch (symbol.kind) {
    case SymKind::Capability:
      return DeclKind::Capability;
    case SymKind::Event:
    case SymKind::DefinedEvent:
      return DeclKind::Event;
    case SymKind::State:
      return DeclKind::State;
    default:
      return std::nullopt;
  }
}

// Optionals are unwrapped by recursion, so an Optional of an Optional of Integer also counts. A
// missing type, outer or inner, gives false.
bool baseOnly(const TyPtr& ty) {
  if (!ty) return false;
  switch (ty->kind) {
    case TyKind::Boolean:
    case TyKind::Integer:
    case TyKind::Real:
    case TyKind::Duration:
    case TyKind::String:
      return true;
    case TyKind::Optional:
      return baseOnly(ty->elem);
    default:
      return false;
  }
}

// The order matters: the second phase first, then all lookups, then the checks that read the
// stored lookups, then the closing, and the sort last because each earlier step may add errors.
void resolveCitations(FileResult& result, const std::string& file,
                      const std::vector<std::string>& dirs, AnalysisMemo* memo) {
  result.dirs = dirs;
  // Filled by the second phase and used again by the search pass, which keeps a pointer to it, so
  // it has to outlive `pass`.
  OwnBlockCopies copies;
  finishAll(result, file, dirs, true, copies, memo);
  if (!result.hasEntity) return;

  // Every citation of every ENTITY is looked up before the document changes, so each search
  // sees it as the second phase left it (its errors and unrecognised lines included).
  SearchPass pass(copies, memo);
  std::vector<std::vector<FoundRef>> founds(result.blocks.size());
  for (std::size_t i = 0; i < result.blocks.size(); ++i) {
    const BlockInfo& b = result.blocks[i];
    if (!b.isEntity) continue;
    // A citation that is not searched still gets an empty record, which keeps `found[k]` the
    // answer to `citations[k]`.
    for (const Citation& c : b.citations)
      founds[i].push_back(c.notSearched ? FoundRef()
                                        : searchCite(result, file, dirs, c, pass, true));
  }

  for (std::size_t i = 0; i < result.blocks.size(); ++i) {
    if (!result.blocks[i].isEntity) continue;
    BlockInfo& b = result.blocks[i];
    b.found = std::move(founds[i]);
    for (std::size_t k = 0; k < b.citations.size(); ++k) {
      const Citation& c = b.citations[k];
      // A block found in another version has `found` set, so it gets no row here.
      if (c.notSearched || b.found[k]->found) continue;
      result.notChecked.push_back({c.line, c.kind, c.name, "", b.found[k]->reason});
    }
    for (const QualifiedUse& u : b.qualifiedUses) checkScenarioUse(result, b, u);
  }
  for (const BlockInfo& b : result.blocks) {
    if (!b.isEntity) continue;
    for (const QualifiedUse& u : b.formulaQualifiedUses) checkFormulaUse(result, b, u);
  }
  for (std::size_t i = 0; i < result.blocks.size(); ++i)
    if (result.blocks[i].isEntity) closeEntity(result, i);
  sortErrors(result.errors);
}

// A nonempty file name selects the external search; without one the second phase stays inside the
// text, and the memo and folders are not used.
FileResult analyzeFull(std::string_view text, const SearchContext& context) {
  FileResult result = analyze(text);
  if (!context.file.empty())
    resolveCitations(result, context.file, context.dirs, context.memo.get());
  else
    finishAll(result, "", {}, false);
  return result;
}
