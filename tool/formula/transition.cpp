// The TRANSITION body of a property: the allowed changes of one STATE whose type is a list
// of values.
#include <algorithm>
#include <string>

#include "formula/expr.h"
#include "formula/props.h"
#include "testi.h"
#include "tokens.h"

namespace {

// end := name ; recorded and consumed
Token readEndpoint(Parser& p) {
  if (!has(p) || !isName(cur(p))) failFormula();
  Token v = cur(p);
  atom(p, v);
  ++p.pos;
  return v;
}

// An endpoint must be one of the values of the state's enumeration `values`.
void checkEndpoint(Parser& p, const Ty& values, const Token& v) {
  if (std::find(values.values.begin(), values.values.end(), v.text) != values.values.end()) return;
  if (auto other = p.env.enumValues.find(v.text); other != p.env.enumValues.end()) {
    err(p, v, Msg::typeMismatch, {values.name, other->second});
    return;
  }
  if (const Symbol* s = symFor(p, v.text)) {
    if (s->kind != SymKind::State) {
      err(p, v, Msg::notAValue, {v.text});
    } else if (s->ty && unwrap(p.env, s->ty)->kind != TyKind::Unknown) {
      err(p, v, Msg::typeMismatch, {values.name, tyText(p.env, s->ty)});
    }
    return;
  }
  // In an entity a name it does not declare may belong to a component behind a connector.
  if (!p.env.inEntity) undeclared(p, v);
}

// The type of the transitions' state s, just consumed; Unknown when it cannot be checked.
TyPtr stateType(Parser& p, const Token& s) {
  const Symbol* sym = symFor(p, s.text);
  if (!sym) {
    undeclared(p, s);
    return tyUnk();
  }
  if (sym->kind != SymKind::State) {
    err(p, s, Msg::notAState, {s.text});
    return tyUnk();
  }
  TyPtr ty = sym->ty ? sym->ty : tyUnk();
  TyKind k = unwrap(p.env, ty)->kind;
  if (k != TyKind::Enum && k != TyKind::Unknown)
    err(p, s, Msg::typeMismatchList, {tyText(p.env, ty)});
  return ty;
}

}  // namespace

void parseTransition(Parser& p) {
  Token s = readEndpoint(p);
  TyPtr values = unwrap(p.env, stateType(p, s));
  needS(p, ":");
  do {
    Token a = readEndpoint(p);
    needS(p, "->");
    Token b = readEndpoint(p);
    // Endpoint faults never stop the reading: triggers and guards are checked all the same.
    if (values->kind == TyKind::Enum) {
      checkEndpoint(p, *values, a);
      checkEndpoint(p, *values, b);
    }
    needW(p, "ON");
    parseEvent(p, true);
    if (eatW(p, "WHEN")) needBool(p, parseEspr(p));
  } while (eatS(p, ","));
}
