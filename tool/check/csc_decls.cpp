// The interface declarations of a CSC: CAPABILITY, EVENT IN/OUT, STATE, TYPE, DEFINE and
// DEFINE EVENT. Names enter the block and its formula environment here; initial values,
// type definitions, indexed states and DEFINE bodies are queued for the second phase.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "check/contract.h"
#include "check/decls.h"
#include "check/handlers.h"
#include "check/tokentests.h"
#include "tokens.h"

namespace {

// The symbol of `name` when it belongs to this statement's declaration (not to an earlier
// one of the same name); null otherwise.
Symbol* ownSymbol(BlockState& state, const Token& name) {
  if (!state.env) return nullptr;
  auto it = state.env->symbols.find(name.text);
  if (it == state.env->symbols.end() || it->second.line != name.line) return nullptr;
  return state.env->symbols.findToChange(name.text);
}

// Exact, case-sensitive match; cscType uses it to refuse a TYPE that would take the name of a
// built-in type.
bool isBaseTypeName(std::string_view w) {
  static constexpr std::array<std::string_view, 7> kBase = {
      "Boolean", "String", "Duration", "Integer", "Real", "Sequence", "Optional"};
  for (std::string_view b : kBase)
    if (w == b) return true;
  return false;
}

// What CAPABILITY and EVENT share after the name at `at - 1`: an optional parameter list,
// the word `optional` if one is given and written, then the end. Declares the name with its
// parameters.
bool declareWithParams(FileResult& result, BlockState& state, TokenSpan t, std::size_t at,
                       DeclKind kind, std::string_view optional, std::vector<Token>& valueNames) {
  // `at` is the index after the name, so it must be at least 1. Everything is parsed before
  // anything is declared: a bad list or a leftover token returns false with the sink dropped, and
  // the statement leaves no name, error or type reference behind.
  TokenCursor c(t, at);
  StatementSink sink;
  std::vector<std::string> names;
  std::vector<PendingParam> params;
  if (has(c) && isS(tk(c), "(") && !parseParams(c, sink, names, params)) return false;
  // The word may be absent, so the result is not looked at. For EVENT the string is empty, and an
  // AUTONOMOUS written there is caught as a leftover token on the next line.
  if (!optional.empty()) eatW(c, optional);
  if (has(c)) return false;
  const Token& name = t[at - 1];
  declare(result, state, name, kind, names);
  // declare creates the symbol without parameter types, so they are added afterwards, and only if
  // the name was new.
  if (Symbol* sym = ownSymbol(state, name)) sym->params = symbolParams(params);
  commit(result, state, sink);
  valueNames = std::move(c.names);
  return true;
}

// TYPE name := { v1, v2, ... }: the tokens between the braces alternate name and ",".
bool enumerationForm(TokenSpan t) {
  if (t.size() < 6 || !isS(t[3], "{") || !isS(t.back(), "}")) return false;
  // The five others are TYPE, the name, ":=" and the two braces. "TYPE Light := { Red , Green }"
  // has 8 tokens, so n is 3: names at even i, a comma at i = 1. An even n means a missing name or
  // a trailing comma. Empty braces already fail the size test above.
  const std::size_t n = t.size() - 5;  // tokens between the braces
  if (n % 2 == 0) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const Token& x = t[4 + i];
    if (i % 2 == 0 ? !isName(x) : !isS(x, ",")) return false;
  }
  return true;
}

}  // namespace

bool cscCapability(FileResult& result, BlockState& state, const Statement& statement,
                   std::vector<Token>& valueNames) {
  const TokenSpan t = statement.tokens;
  if (t.size() < 2 || !isName(t[1])) return false;
  return declareWithParams(result, state, t, 2, DeclKind::Capability, "AUTONOMOUS", valueNames);
}

bool cscEvent(FileResult& result, BlockState& state, const Statement& statement,
              std::vector<Token>& valueNames) {
  const TokenSpan t = statement.tokens;
  if (t.size() < 3 || !(isW(t[1], "IN") || isW(t[1], "OUT")) || !isName(t[2])) return false;
  if (!declareWithParams(result, state, t, 3, DeclKind::Event, {}, valueNames)) return false;
  // Dereferenced without a test because t[1] was checked to be IN or OUT. The direction is also
  // added for a repeated name, since declareWithParams reports that and still returns true.
  state.tables().eventDirections.emplace_back(t[2].text, *directionOf(t[1].text));
  return true;
}

// Reads "STATE name [index] : type INITIAL value", with an optional "FOLLOWS a.b" at the end.
// Nothing is recorded until the whole statement has been read, so a failure at any point leaves
// the block untouched.
bool cscState(FileResult& result, BlockState& state, const Statement& statement,
              std::vector<Token>& valueNames) {
  const TokenSpan t = statement.tokens;
  if (t.size() < 2 || !isName(t[1])) return false;
  TokenCursor c(t, 2);
  StatementSink sink;
  bool hasIndex = false;
  Token indexToken;
  if (eatS(c, "[")) {
    if (!has(c) || !isName(tk(c))) return false;
    indexToken = tk(c);
    ++c.pos;
    if (!eatS(c, "]")) return false;
    hasIndex = true;
  }
  TyPtr type;
  if (!eatS(c, ":") || !parseTypeTy(c, sink, type) || !eatW(c, "INITIAL") || !parseValue(c))
    return false;
  // Taken out of the cursor now, while c.names stays there until the end, where it becomes the
  // statement's value names.
  std::vector<Token> value = std::move(c.value);
  bool hasFollows = false;
  Token followsFirst;
  Token followsSecond;
  if (eatW(c, "FOLLOWS")) {
    // An indexed state cannot also have FOLLOWS, so an entry in indexedStates has exactly one of
    // its two flags set.
    if (hasIndex || !has(c) || !isName(tk(c))) return false;
    followsFirst = tk(c);
    ++c.pos;
    if (!eatS(c, ".") || !has(c) || !isName(tk(c))) return false;
    followsSecond = tk(c);
    ++c.pos;
    hasFollows = true;
  }
  if (has(c)) return false;
  declare(result, state, t[1], DeclKind::State, {});
  commit(result, state, sink);
  // Null for a repeated name, in which case the earlier state keeps its type and index. The
  // initial value is still queued below with the type written in this statement.
  if (Symbol* sym = ownSymbol(state, t[1])) {
    sym->ty = type;
    if (hasIndex) {
      // The index is kept as a reference by name, and nothing is looked up here; the token goes
      // along in indexedStates.
      auto ref = std::make_shared<Ty>();
      ref->kind = TyKind::Ref;
      ref->name = indexToken.text;
      ref->text = indexToken.text;
      sym->indexTy = std::move(ref);
    }
  }
  state.pendingFormulas().states.push_back({type, std::move(value), t[1].text, t[1]});
  if (hasIndex || hasFollows)
    state.pendingFormulas().indexedStates.push_back(
        {t[1].text, t[1], indexToken, hasIndex, hasFollows, followsFirst, followsSecond, type});
  valueNames = std::move(c.names);
  return true;
}

// Tries three forms in order: described in words, enumeration, then any type expression. The
// enumeration must be tested before the general parser gets the tokens, because it also declares
// its values.
bool cscType(FileResult& result, BlockState& state, const Statement& statement,
             std::vector<Token>& valueNames) {
  const TokenSpan t = statement.tokens;
  if (t.size() < 3 || !isName(t[1]) || isBaseTypeName(t[1].text) || !isS(t[2], ":=")) return false;
  const Token& name = t[1];
  // Described in words: no type the formulas could use.
  if (t.size() == 5 && isW(t[3], "VERBAL") && t[4].kind == TokKind::String && t[4].closed) {
    declare(result, state, name, DeclKind::Type, {});
    state.tables().typeNames.insert(name.text);
    // The environment gets only the name here, without an entry in its types, unlike in the two
    // forms below.
    if (state.env) state.env->typeNames.insert(name.text);
    return true;
  }
  if (enumerationForm(t)) {
    declare(result, state, name, DeclKind::Type, {});
    state.tables().typeNames.insert(name.text);
    auto ty = std::make_shared<Ty>();
    ty->kind = TyKind::Enum;
    ty->name = name.text;
    // Steps over the commas and stops before the closing brace: with 8 tokens it takes indices 4
    // and 6. The list is complete before the values are declared, so a value whose name is already
    // in use is reported but remains part of the type.
    for (std::size_t i = 4; i + 1 < t.size(); i += 2) ty->values.push_back(t[i].text);
    if (state.env) state.env->types[name.text] = ty;
    for (std::size_t i = 4; i + 1 < t.size(); i += 2) {
      declareValue(result, state, t[i]);
      if (state.env) state.env->enumValues.emplace(t[i].text, name.text);  // the first keeps it
    }
    return true;
  }
  TokenCursor c(t, 3);
  StatementSink sink;
  TyPtr ty;
  if (!parseTypeTy(c, sink, ty) || has(c)) return false;
  declare(result, state, name, DeclKind::Type, {});
  state.tables().typeNames.insert(name.text);
  // Stores the names the type refers to next to its own name, so that the second phase has them
  // without walking the type again.
  PendingType pending{name.text, name, {}};
  collect(ty, pending.referenced);
  state.pendingFormulas().types.push_back(std::move(pending));
  if (state.env) {
    // A record takes on the declared name. That is done on a copy, so the parsed type itself stays
    // unnamed.
    auto copy = std::make_shared<Ty>(*ty);
    if (copy->kind == TyKind::Record) copy->name = name.text;
    state.env->types[name.text] = std::move(copy);
  }
  commit(result, state, sink);
  valueNames = std::move(c.names);
  return true;
}

// Reads "DEFINE name (params) DETAILS id STATUS ... := body", or "DEFINE EVENT name := body". The
// event form skips parameters and DETAILS, so either of them makes it fail at the ":=" test.
bool cscDefine(FileResult& result, BlockState& state, const Statement& statement,
               std::vector<Token>& valueNames) {
  const TokenSpan t = statement.tokens;
  TokenCursor c(t, 1);
  const bool isEvent = eatW(c, "EVENT");
  if (!has(c) || !isName(tk(c))) return false;
  const Token name = tk(c);
  ++c.pos;
  StatementSink sink;
  std::vector<std::string> paramNames;
  std::vector<PendingParam> params;
  if (!isEvent && has(c) && isS(tk(c), "(") && !parseParams(c, sink, paramNames, params))
    return false;
  bool hasDetails = false;
  Token detailed;
  DetailStatus status;
  if (!isEvent && eatW(c, "DETAILS")) {
    if (!has(c) || !isIdTok(tk(c))) return false;
    detailed = tk(c);
    ++c.pos;
    hasDetails = true;
    // Parameter errors wait in the sink and vanish if the statement is refused, but a RATIFIED
    // without a decision goes straight into the result and stays there.
    if (!parseDetailStatus(result, c, status)) return false;
  }
  if (!eatS(c, ":=")) return false;
  // From here on the name counts as declared, even if the body turns out to be empty and the
  // statement is refused further down.
  commit(result, state, sink);
  declare(result, state, name, DeclKind::Define, {});
  Symbol* sym = ownSymbol(state, name);
  if (sym) {
    if (isEvent) sym->kind = SymKind::DefinedEvent;
    sym->params = symbolParams(params);
    sym->hasParams = !params.empty();
  }
  if (hasDetails)
    recordDetailLine(result, state, LineKind::Define, name, detailed, statement, status);
  // UNDECIDED has to be the whole body. The symbol is marked and no formula is queued, so the
  // second phase gets nothing to read for this name. For an event the word is treated as an
  // ordinary body.
  if (!isEvent && c.pos + 1 == t.size() && isW(t[c.pos], "UNDECIDED")) {
    if (sym) sym->undecided = true;
    result.undecided.push_back({statement.line, name.text});
    valueNames = std::move(c.names);
    return true;
  }
  if (!has(c)) return false;
  bool isValue = false;
  if (!isEvent) {
    // A separate cursor, so the names it reads never count as values of the block.
    TokenCursor probe(t, c.pos);
    // Both conditions matter: a body that starts with a value but goes on after it is a formula.
    isValue = parseValue(probe) && !has(probe);
  }
  PackedTokens& kept = state.pendingFormulas().tokens;
  PendingFormula f;
  f.kind = isEvent ? FormulaKind::DefineEvent : FormulaKind::Define;
  f.line = static_cast<int>(statement.line);
  f.body = kept.keep(t.subspan(c.pos), result.lines);
  f.name = kept.keep({&name, 1}, result.lines);
  // The start has to be taken before the parameters are appended. With 4 already stored and 2
  // here, it is 4 and the count 2, which covers entries 4 and 5. The loop moves them out of
  // `params`, so symbolParams had to copy names and types earlier.
  f.paramsFrom = static_cast<std::uint32_t>(state.pendingFormulas().params.size());
  f.paramsCount = static_cast<std::uint32_t>(params.size());
  for (PendingParam& p : params) state.pendingFormulas().params.push_back(std::move(p));
  f.isValue = isValue;
  state.pendingFormulas().formulas.push_back(std::move(f));
  valueNames = std::move(c.names);
  return true;
}
