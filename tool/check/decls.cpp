/*
 * Enters names into a block and parses the types and parameter lists that declarations share. A
 * name goes into the block's declaration table first, and only a new one also gets a symbol in the
 * formula environment, if the block has one. The parsers write errors and type references into a
 * sink rather than the result, so a statement refused halfway leaves no trace of them; commit
 * passes them on once the caller accepts it. All kinds of names share one table, so a state and a
 * contract line cannot have the same name.
 */
#include "check/decls.h"

#include <array>
#include <unordered_map>

#include "testi.h"
#include "tokens.h"

// The kinds map by name, except that a Value becomes an EnumValue. DefinedEvent has no counterpart
// here; cscDefine sets it on the symbol afterwards.
SymKind symKindOf(DeclKind kind) {
  switch (kind) {
    case DeclKind::Capability:
      return SymKind::Capability;
    case DeclKind::Event:
      return SymKind::Event;
    case DeclKind::State:
      return SymKind::State;
    case DeclKind::Define:
      return SymKind::Define;
    case DeclKind::Row:
      return SymKind::Row;
    case DeclKind::Scenario:
      return SymKind::Scenario;
    case DeclKind::Part:
      return SymKind::Part;
    case DeclKind::Type:
      return SymKind::Type;
    case DeclKind::Value:
      return SymKind::EnumValue;
    case DeclKind::ExtName:
      return SymKind::ExtName;
  }
  return SymKind::Capability;
}

namespace {

// The block's declaration table, keyed by the analysis's names.
DeclTable& declTableOf(FileResult& result, BlockState& state) {
  // Set up on first use, when it has no name table behind it yet. The test also keeps later calls
  // from replacing a table that already holds entries.
  DeclTable& table = state.tables().declTable;
  if (!table.table()) table = DeclTable(result.names);
  return table;
}

}  // namespace

// The first declaration wins. A repeat is reported at its own position with the line of the first,
// and changes neither the table, the environment nor the list.
void declare(FileResult& result, BlockState& state, const Token& name, DeclKind kind,
             const std::vector<std::string>& names) {
  auto [entry, added] = declTableOf(result, state).findOrAdd(name.text);
  if (!added) {
    addErr(result, name.line, name.column, Msg::nameAlreadyUsed,
           {std::to_string(entry->line), name.text});
    return;
  }
  *entry = DeclTableEntry{kind, static_cast<std::int32_t>(name.line), names};
  if (state.env) {
    // The type starts out as unknown; callers that know more fill in the symbol after this call,
    // so declare has to come first.
    Symbol sym;
    sym.kind = symKindOf(kind);
    sym.ty = tyUnk();
    sym.line = name.line;
    state.env->symbols[name.text] = std::move(sym);
  }
  DeclEntry& listed = state.declList.emplace_back();  // made in place, not moved in
  listed.name = name.text;
  listed.line = name.line;
  listed.kind = kind;
  listed.variant = state.currentVariant;
}

// Like declare, but an enumeration value is not added to declList. Its name enters valueNames even
// when it is already in use, so it still counts as a value there.
void declareValue(FileResult& result, BlockState& state, const Token& name) {
  auto [entry, added] = declTableOf(result, state).findOrAdd(name.text);
  if (!added) {
    addErr(result, name.line, name.column, Msg::nameAlreadyUsed,
           {std::to_string(entry->line), name.text});
  } else {
    *entry = DeclTableEntry{DeclKind::Value, static_cast<std::int32_t>(name.line), {}};
    if (state.env) {
      Symbol sym;
      sym.kind = SymKind::EnumValue;
      sym.ty = tyUnk();
      sym.line = name.line;
      state.env->symbols[name.text] = std::move(sym);
    }
  }
  state.tables().valueNames.insert(name.text);
}

bool parseTypeTy(TokenCursor& c, StatementSink& sink, TyPtr& out) {
  // Parsing runs on a copy of the position, so the cursor does not move when no type can be read.
  std::size_t pos = c.pos;
  std::vector<Token> refs;
  TyPtr ty = readTy(c.toks, pos, refs);
  if (!ty) return false;
  c.pos = pos;
  out = std::move(ty);
  for (const Token& r : refs) sink.typeRefs.emplace_back(r.text, r.line);
  return true;
}

// Accepts "()" as an empty list but not a trailing comma, because a name must follow each comma.
// On false, `names` and `params` may hold part of the list, so callers drop them.
bool parseParams(TokenCursor& c, StatementSink& sink, std::vector<std::string>& names,
                 std::vector<PendingParam>& params) {
  if (!eatS(c, "(")) return false;
  if (eatS(c, ")")) return true;
  // The parameters read so far are the ones from here on: a list of a few, searched in
  // order, finds the first use of a repeated name without a table.
  const std::size_t first = params.size();
  while (true) {
    if (!has(c) || !isName(tk(c))) return false;
    const Token name = tk(c);
    ++c.pos;
    for (std::size_t i = first; i < params.size(); ++i) {
      // In "(a: T, b: T, a: T)" the third name matches entry 0, which gives one error naming that
      // line. The parameter is still added, so the list keeps all three positions.
      if (params[i].name != name.text) continue;
      addErrTo(sink.errors, name.line, name.column, Msg::nameAlreadyUsed,
               {std::to_string(params[i].nameToken.line), name.text});
      break;
    }
    names.push_back(name.text);
    if (!eatS(c, ":")) return false;
    TyPtr ty;
    if (!parseTypeTy(c, sink, ty)) return false;
    params.push_back({name.text, name, std::move(ty)});
    if (eatS(c, ",")) continue;
    return eatS(c, ")");
  }
}

std::vector<std::pair<std::string, TyPtr>> symbolParams(const std::vector<PendingParam>& params) {
  std::vector<std::pair<std::string, TyPtr>> out;
  out.reserve(params.size());
  for (const PendingParam& p : params) out.emplace_back(p.name, p.ty);
  return out;
}

// Until this runs, nothing in the sink has any effect on the result or the block.
void commit(FileResult& result, BlockState& state, const StatementSink& sink) {
  for (const ErrorInfo& e : sink.errors) addErr(result, e.line, e.column, e.code, e.message);
  auto& refs = state.tables().typeRefs;
  refs.insert(refs.end(), sink.typeRefs.begin(), sink.typeRefs.end());
}

// Goes through element and field types depth first, with null ending a branch. Repeats are kept: a
// record with fields of types A, B and A gives A, B, A. References are listed by name and not
// followed, so a type that refers to itself does not cause endless recursion.
void collect(const TyPtr& ty, std::vector<std::string>& names) {
  if (!ty) return;
  if (ty->kind == TyKind::Ref) names.push_back(ty->name);
  collect(ty->elem, names);
  for (const auto& field : ty->fields) collect(field.second, names);
}
