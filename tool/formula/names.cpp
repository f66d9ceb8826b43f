// Names read as values, DEFINE types and calls, and connector-qualified names of an entity.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formula/expr.h"
#include "testi.h"
#include "tokens.h"

namespace {

// Whether an argument of type `value` may be passed for a parameter of type `param`.
bool argumentFits(const Env& env, const TyPtr& param, const TyPtr& value) {
  TyPtr pt = unwrap(env, param);
  TyPtr at = unwrap(env, value);
  if (pt->kind == TyKind::Unknown || at->kind == TyKind::Unknown) return true;
  if (isNumKind(pt->kind)) return isNumKind(at->kind);
  if (pt->kind == TyKind::Enum) return at->kind == TyKind::Enum && at->name == pt->name;
  if (pt->kind == TyKind::Boolean && at->kind == TyKind::Event) return true;
  return pt->kind == at->kind;
}

}  // namespace

Typed nameValue(Parser& p, const Token& name) {
  return nameValueBound(p, name, findScope(p, name.text));
}

Typed nameValueBound(Parser& p, const Token& name, const TyPtr* bound) {
  Typed r = typedAt(tyUnk(), name);
  atom(p, name);
  if (bound) {
    r.ty = *bound;
    return r;
  }
  const NameId id = p.env.symbols.idOf(name.text);
  const Symbol* s = symFor(p, name.text, id);
  if (!s) {
    if (p.env.inEntity)
      r.bareName = true;  // a CSC's name written without its connector
    else
      undeclared(p, name);
    return r;
  }
  r.name = name.text;
  r.sym = s;
  switch (s->kind) {
    case SymKind::Capability:
      err(p, name, Msg::capabilityNeedsPhase, {name.text});
      break;
    case SymKind::Event:
      r.ty = tyEvt();
      break;
    case SymKind::DefinedEvent:
      r.ty = tyEvt();
      p.eventsUsed.insert(name.text);
      break;
    case SymKind::State:
      r.ty = s->ty ? s->ty : tyUnk();
      break;
    case SymKind::Define:
      if (s->hasParams) {
        err(p, name, Msg::notAValue, {name.text});
      } else {
        p.definesUsed.insert(name.text);
        r.ty = defTyOf(p, name.text, id);
      }
      break;
    case SymKind::EnumValue:
      if (auto e = p.env.enumValues.find(name.text); e != p.env.enumValues.end())
        if (auto t = p.env.types.find(e->second); t != p.env.types.end() && t->second)
          r.ty = t->second;
      break;
    case SymKind::ExtName:
      break;
    default:
      err(p, name, Msg::notAValue, {name.text});
      break;
  }
  return r;
}

namespace {

// The DEFINE's symbol when its type can be read from its body (declared, not UNDECIDED), by
// the number of its name.
const Symbol* typedDefine(const Env& env, NameId id) {
  auto sym = env.symbols.findId(id);
  return sym == env.symbols.end() || sym->second.undecided ? nullptr : &sym->second;
}

// The type of a DEFINE's body read on its own, with its parameters bound; Unknown when the
// body does not read.
TyPtr bodyTy(Parser& p, const Symbol& sym, TokenSpan body) {
  Parser inner(p.env, body, ViewTokens{});
  inner.depth = p.depth;  // a chain of DEFINEs shares the caller's nesting bound
  Scope params;
  for (const auto& [pname, pty] : sym.params) params[pname] = pty ? pty : tyUnk();
  if (!params.empty()) inner.scopes.push_back(std::move(params));
  TyPtr ty = tyUnk();
  try {
    Typed t = parseEspr(inner);
    if (inner.pos == inner.toks.size()) ty = t.ty;
  } catch (const Fail&) {
    // The DEFINE's own line reports its faults; here it only has no type.
  }
  p.deepest = std::max(p.deepest, inner.deepest);
  return ty;
}

// What a DEFINE's cached type holds while that type is being computed.
const TyPtr& busyMark() {
  static const TyPtr mark = std::make_shared<const Ty>();
  return mark;
}

}  // namespace

TyPtr defTy(Parser& p, const std::string& name) {
  return defTyOf(p, name, p.env.symbols.idOf(name));
}

TyPtr defTyOf(Parser& p, const std::string& name, NameId id) {
  Env& env = p.env;
  Env::PackedDefine* packed = nullptr;
  if (env.packedTokens)
    packed = env.packedDefines.table() == env.symbols.table()
                 ? env.packedDefines.findToChangeId(id)
                 : env.packedDefines.findToChange(name);
  if (packed) {
    Env::PackedDefine& d = *packed;
    if (d.ty == busyMark()) return tyUnk();  // the DEFINE reaches itself
    if (d.ty) {
      if (d.slot >= env.defineDepth.size() || env.defineDepth[d.slot] == 0) return d.ty;
      // Taken from the body's own check: reading the body from here gives the same, unless
      // the nesting so far would cut that reading short; then it is read here after all.
      const int deep = env.defineDepth[d.slot];
      env.defineDepth[d.slot] = 0;
      if (p.depth + deep <= kMaxNesting) return d.ty;
      d.ty = nullptr;
    }
    const Symbol* sym = typedDefine(env, id);
    if (!sym) return tyUnk();
    const std::vector<Token> body = env.packedTokens->unpack(d.body);
    d.ty = busyMark();
    TyPtr ty = bodyTy(p, *sym, body);
    d.ty = ty;
    return ty;
  }
  if (auto it = env.defineTypes.find(name); it != env.defineTypes.end()) return it->second;
  if (env.defineBusy.count(name)) return tyUnk();  // the DEFINE reaches itself
  auto body = env.defineBodies.find(name);
  if (body == env.defineBodies.end()) return tyUnk();
  const Symbol* sym = typedDefine(env, id);
  if (!sym) return tyUnk();
  env.defineBusy.insert(name);
  TyPtr ty = bodyTy(p, *sym, body->second);
  env.defineBusy.erase(name);
  env.defineTypes[name] = ty;
  return ty;
}

Typed parseCall(Parser& p, const Token& name) {
  mk(p, name.text);
  const Symbol* s = symFor(p, name.text);
  bool isDefine = s && s->kind == SymKind::Define;
  bool checked = isDefine && s->hasParams;
  std::vector<std::pair<std::string, TyPtr>> params;
  if (!s) {
    undeclared(p, name);
  } else if (checked) {
    params = s->params;
    p.definesUsed.insert(name.text);
  } else {
    err(p, name, Msg::notADefineWithParams, {name.text});
  }
  ++p.pos;                                     // "("
  std::unordered_map<std::string, int> given;  // argument name -> line of its first use
  bool strayArgument = false;
  for (;;) {
    if (!has(p) || !isName(cur(p))) failFormula();
    Token arg = cur(p);
    ++p.pos;
    needS(p, ":");
    Typed value = parseEspr(p);
    if (checked) {
      const TyPtr* declared = nullptr;
      for (const auto& [pname, pty] : params)
        if (pname == arg.text) declared = &pty;  // of a repeated parameter the last counts
      if (!declared) {
        err(p, arg, ErrCode::E24, testo(Msg::paramNotDeclared, {name.text, arg.text}));
        strayArgument = true;
      } else {
        if (auto g = given.find(arg.text); g != given.end())
          err(p, arg, Msg::nameAlreadyUsed, {std::to_string(g->second), arg.text});
        TyPtr want = *declared ? *declared : tyUnk();
        if (!argumentFits(p.env, want, value.ty)) tyErr(p, value, tyText(p.env, want));
      }
    }
    given.emplace(arg.text, arg.line);
    if (eatS(p, ",")) continue;
    needS(p, ")");
    break;
  }
  if (checked && !strayArgument)
    for (const auto& [pname, pty] : params)
      if (!given.count(pname)) err(p, name, Msg::argumentMissing, {pname, name.text});
  return typedAt(isDefine ? defTy(p, name.text) : tyUnk(), name);
}

Typed connectorName(Parser& p) {
  Token c = cur(p);
  Token x = nxt(p, 2);
  p.pos += 3;
  if (p.env.connectors.count(c.text))
    p.connectorUses.push_back(ConnectorUse{c, x, std::nullopt});
  else
    err(p, c, Msg::guaranteeForeignConnector,
        {c.text, x.text, p.env.blockName, c.text, p.env.blockName});
  return typedAt(tyUnk(), c);
}
