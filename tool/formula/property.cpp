// Properties: quantifier prefixes, scopes and the pattern bodies of GUARANTEE and ASSUME
// formulas.
#include <string>
#include <string_view>

#include "formula/expr.h"
#include "formula/props.h"
#include "testi.h"
#include "tokens.h"

namespace {

bool isPatternWord(const Token& t) {
  for (std::string_view w :
       {"NEVER", "ALWAYS", "ACCEPTS", "WHENEVER", "RESOLVES", "EVENTUALLY", "TRANSITION"})
    if (isW(t, w)) return true;
  return false;
}

bool isScopeWord(const Token& t) {
  return isW(t, "WHILE") || isW(t, "AFTER") || isW(t, "BEFORE") || isW(t, "BETWEEN");
}

// The extension `t` names, when it is one of `kind`; null otherwise. `name`: whether `t` is a
// name (isName).
const ExtensionDef* extensionOfKind(const Parser& p, const Token& t, bool name, ExtKind kind) {
  if (!name || p.env.extensions.empty()) return nullptr;
  auto it = p.env.extensions.find(t.text);
  if (it == p.env.extensions.end() || it->second.kind != kind) return nullptr;
  return &it->second;
}

void condition(Parser& p) { needBool(p, parseEspr(p)); }

void duration(Parser& p) { needDur(p, parseEspr(p)); }

// X of ACCEPTS, RESOLVES, REQUIRES and ENSURES, already consumed: it must be a CAPABILITY.
void checkCapability(Parser& p, const Token& x) {
  const Symbol* s = symFor(p, x.text);
  if (!s)
    undeclared(p, x);
  else if (s->kind != SymKind::Capability)
    err(p, x, Msg::notACapability, {x.text});
}

// cap := name ; recorded and consumed, then checked
void readCapability(Parser& p) {
  if (!has(p) || !isName(cur(p))) failFormula();
  Token x = cur(p);
  atom(p, x);
  ++p.pos;
  checkCapability(p, x);
}

// The form that follows a pattern word, already consumed.
void parsePatternBody(Parser& p, const Token& w) {
  const std::string& word = w.text;
  if (sameText(word, "NEVER") || sameText(word, "ALWAYS")) {
    condition(p);
  } else if (sameText(word, "EVENTUALLY")) {
    condition(p);
    if (eatW(p, "WITHIN")) duration(p);
  } else if (sameText(word, "WHENEVER")) {
    condition(p);
    needW(p, "THEN");
    condition(p);
    if (eatW(p, "WITHIN")) {
      duration(p);
      if (atW(p, "AT") && isW(nxt(p, 1), "ONCE")) {
        err(p, cur(p), Msg::withinAndAtOnce);
        p.pos += 2;
      }
    } else if (atW(p, "AT") && isW(nxt(p, 1), "ONCE")) {
      p.pos += 2;
    }
  } else if (sameText(word, "ACCEPTS")) {
    readCapability(p);
    needW(p, "ONLY");
    needW(p, "WHILE");
    condition(p);
  } else if (sameText(word, "RESOLVES")) {
    readCapability(p);
    needW(p, "WITHIN");
    duration(p);
  } else {
    parseTransition(p);
  }
}

}  // namespace

// property := { "FOR" "ALL" x "IN" T ":" } { scope } body
void parseProperty(Parser& p) {
  Nesting level(p);
  // The prefixes' bound names stay for the scopes, the body and the rest of the check.
  while (atW(p, "FOR") && isW(nxt(p, 1), "ALL")) parseQuant(p);

  int scopes = 0;
  while (has(p)) {
    const Token& w = cur(p);
    if (isScopeWord(w)) {
      if (scopes > 0) err(p, w, Msg::scopeRepeated, {w.text});
      parseScope(p);
    } else if (extensionOfKind(p, w, isName(w), ExtKind::Scope) && !p.env.symbols.count(w.text)) {
      ++p.pos;
      TyPtr ignored;
      extUse(p, w, ignored);
      needS(p, ":");
      if (scopes > 0) err(p, w, Msg::scopeRepeated, {w.text});
    } else {
      break;
    }
    ++scopes;  // a further scope is reported, and still read so the body is checked
  }

  if (!has(p)) failFormula();
  const Token& w = cur(p);
  const bool name = isName(w);
  if (name && p.propParams.count(w.text)) {  // a whole property, in a reduction
    atom(p, w);
    ++p.pos;
    return;
  }
  if (isPatternWord(w)) {
    mk(p, w.text);
    ++p.pos;
    parsePatternBody(p, w);
    return;
  }
  if (extensionOfKind(p, w, name, ExtKind::Pattern) && !p.env.symbols.count(w.text) &&
      !lookupScope(p, w.text)) {
    ++p.pos;
    TyPtr ignored;
    extUse(p, w, ignored);
    return;
  }
  if (name && (isW(nxt(p, 1), "REQUIRES") || isW(nxt(p, 1), "ENSURES"))) {
    const Token& keyword = nxt(p, 1);
    atom(p, w);
    mk(p, keyword.text);
    p.pos += 2;
    checkCapability(p, w);
    condition(p);
    if (sameText(keyword.text, "REQUIRES") && !p.env.inAssume) err(p, keyword, Msg::requiresOutsideAssume);
    return;
  }
  // p PRECEDES q | p FOR AT LEAST d ; an expression alone is not a property
  Typed first = parseEspr(p);
  if (atW(p, "PRECEDES")) {
    mk(p, "PRECEDES");
    ++p.pos;
    Typed second = parseEspr(p);
    needBool(p, first);
    needBool(p, second);
  } else if (atW(p, "FOR") && isW(nxt(p, 1), "AT")) {
    mk(p, "FOR AT LEAST");
    p.pos += 2;
    needW(p, "LEAST");
    Typed d = parseEspr(p);
    needBool(p, first);
    needDur(p, d);
  } else {
    failFormula();
  }
}

bool parseScope(Parser& p) {
  if (!has(p)) return false;
  const Token& w = cur(p);
  if (isW(w, "WHILE")) {
    ++p.pos;
    mk(p, "WHILE");
    condition(p);
  } else if (isW(w, "AFTER")) {
    ++p.pos;
    mk(p, "AFTER");
    parseEvent(p, true);
    if (eatW(p, "UNTIL")) parseEvent(p, true);
  } else if (isW(w, "BEFORE")) {
    ++p.pos;
    mk(p, "BEFORE");
    parseEvent(p, true);
  } else if (isW(w, "BETWEEN")) {
    ++p.pos;
    mk(p, "BETWEEN");
    parseEvent(p, true);
    needW(p, "AND");
    parseEvent(p, true);
  } else {
    return false;
  }
  needS(p, ":");
  return true;
}
