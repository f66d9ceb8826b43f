// Primaries of the formula grammar: literals, groups, built-in functions, temporal forms,
// phases, extension uses, DEFINE calls and names.
#include <string>
#include <string_view>
#include <vector>

#include "formula/expr.h"
#include "testi.h"
#include "tokens.h"

namespace {

bool oneOf(std::string_view w, std::initializer_list<std::string_view> words) {
  for (std::string_view x : words)
    if (w == x) return true;
  return false;
}

bool isPhaseWord(std::string_view w) {
  for (std::string_view x : CycleWords)
    if (w == x) return true;
  return false;
}

// fn "(" espr ")" for ABS, LOG10, ROUND, FLOOR, CEIL, PRESENT
Typed parseBuiltin(Parser& p, const Token& fn) {
  p.pos += 2;
  mk(p, fn.text);
  Typed arg = parseEspr(p);
  needS(p, ")");
  const std::string& w = fn.text;
  if (sameText(w, "ABS")) {
    TyKind k = unwrap(p.env, arg.ty)->kind;
    if (k != TyKind::Unknown && !isNumKind(k) && k != TyKind::Duration)
      tyErr(p, arg, testo(Msg::aNumberOrDuration));
    return typedAt(k == TyKind::Unknown ? tyUnk() : arg.ty, fn);
  }
  if (sameText(w, "PRESENT")) {
    TyKind k = resolveTy(p.env, arg.ty)->kind;
    if (k != TyKind::Unknown && k != TyKind::Optional) tyErr(p, arg, "Optional");
    return typedAt(tyBool(), fn);
  }
  needNum(p, arg);
  return typedAt(sameText(w, "LOG10") ? tyReal() : tyInt(), fn);
}

// ("PREV" | "CHANGED") "(" state postfixes ")" ; in an entity the state may be c.x
Typed parsePrevChanged(Parser& p, const Token& fn) {
  p.pos += 2;
  mk(p, fn.text);
  if (!has(p) || !isName(cur(p))) failFormula();
  Token name = cur(p);
  atom(p, name);
  Typed arg = typedAt(tyUnk(), name);
  std::size_t width = 1;  // the name, or the connector, "." and member
  if (const Symbol* s = symFor(p, name.text)) {
    if (s->kind == SymKind::State || s->kind == SymKind::ExtName) {
      arg.ty = s->ty ? s->ty : tyUnk();
      arg.name = name.text;  // so that its index is checked like any state's
      arg.sym = s;
    } else {
      err(p, name, Msg::notAState, {name.text});
    }
  } else if (p.env.inEntity && isS(nxt(p, 1), ".")) {
    const Token& member = nxt(p, 2);
    if (!isName(member)) failFormula();
    p.connectorUses.push_back(ConnectorUse{name, member, DeclKind::State});
    width = 3;
  } else {
    undeclared(p, name);
  }
  p.pos += width;
  arg = parsePostfix(p, std::move(arg));
  needS(p, ")");
  return typedAt(sameText(fn.text, "PREV") ? arg.ty : tyBool(), fn);
}

// ("MIN" | "MAX") "(" espr "," espr { "," espr } ")"
Typed parseExtremum(Parser& p, const Token& fn) {
  p.pos += 2;
  mk(p, fn.text);
  std::vector<Typed> args;
  do {
    args.push_back(parseEspr(p));
  } while (eatS(p, ","));
  needS(p, ")");
  if (args.size() < 2) failFormula();
  enum class Family { None, Number, Duration };
  Family family = Family::None;
  bool unknown = false;
  bool laterReal = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    TyKind k = unwrap(p.env, args[i].ty)->kind;
    if (k == TyKind::Unknown) {
      unknown = true;
      continue;
    }
    if (!isNumKind(k) && k != TyKind::Duration) {
      tyErr(p, args[i], testo(Msg::aNumberOrDuration));
      continue;
    }
    Family f = k == TyKind::Duration ? Family::Duration : Family::Number;
    if (family == Family::None)
      family = f;
    else if (f != family)
      tyErr(p, args[i], family == Family::Duration ? std::string("Duration") : testo(Msg::aNumber));
    if (i > 0 && k == TyKind::Real) laterReal = true;
  }
  TyPtr ty = unknown ? tyUnk() : laterReal ? tyReal() : args[0].ty;
  return typedAt(ty, fn);
}

// "COUNT" "(" event [ "SINCE" event ] ")" [ "IN" "LAST" primary ]
Typed parseCount(Parser& p, const Token& fn) {
  p.pos += 2;
  mk(p, "COUNT");
  parseEvent(p, true);
  if (eatW(p, "SINCE")) parseEvent(p, true);
  needS(p, ")");
  if (atW(p, "IN") && isW(nxt(p, 1), "LAST")) {
    p.pos += 2;
    Nesting level(p);  // the window may itself be a COUNT
    Typed window = parsePostfix(p, parsePrimary(p));
    needDur(p, window);
  }
  return typedAt(tyInt(), fn);
}

// A name of an extension: a FUNCTION is used here, any other KIND is out of place.
Typed parseExtensionPrimary(Parser& p, const Token& name) {
  const std::optional<ExtKind> kind = p.env.extensions.at(name.text).kind;
  ++p.pos;
  if (kind == ExtKind::Function) {
    TyPtr ty = tyUnk();
    extUse(p, name, ty);
    return typedAt(ty, name);
  }
  err(p, name, Msg::extKindMisplaced, {name.text, kind ? extKindWord(*kind) : ""});
  if (atS(p, "(")) {  // skip the misplaced use's arguments, so one fault gives one message
    int depth = 0;
    while (has(p)) {
      if (isS(cur(p), "("))
        ++depth;
      else if (isS(cur(p), ")"))
        --depth;
      ++p.pos;
      if (depth == 0) break;
    }
  }
  return typedAt(tyUnk(), name);
}

// A primary that starts with a word other than a name: a literal, a built-in, a temporal
// form or a phase (each of these words is reserved).
Typed parseKeywordPrimary(Parser& p, const Token& t) {
  const std::string& w = t.text;
  if (sameText(w, "true") || sameText(w, "false") || sameText(w, "ABSENT")) {
    ++p.pos;
    atom(p, t);
    return typedAt(sameText(w, "ABSENT") ? tyAbsent() : tyBool(), t);
  }
  bool paren = isS(nxt(p, 1), "(");
  if (paren && oneOf(w, {"ABS", "LOG10", "ROUND", "FLOOR", "CEIL", "PRESENT"}))
    return parseBuiltin(p, t);
  if (paren && (sameText(w, "PREV") || sameText(w, "CHANGED"))) return parsePrevChanged(p, t);
  if (paren && (sameText(w, "MIN") || sameText(w, "MAX"))) return parseExtremum(p, t);
  if (paren && sameText(w, "COUNT")) return parseCount(p, t);
  if (sameText(w, "TIME") && isW(nxt(p, 1), "SINCE")) {
    p.pos += 2;
    mk(p, "TIME");
    parseEvent(p, true);
    return typedAt(tyDur(), t);
  }
  if (paren && sameText(w, "LAST")) {
    p.pos += 2;
    mk(p, "LAST");
    TyPtr params = parseEvent(p, true);
    needS(p, ")");
    return typedAt(params, t);
  }
  if (sameText(w, "ONCE")) {
    ++p.pos;
    mk(p, "ONCE");
    parseEvent(p, true);
    return typedAt(tyBool(), t);
  }
  if (paren && isPhaseWord(w)) {
    parseEvent(p, false);
    return typedAt(tyBool(), t);
  }
  if (oneOf(w,
            {"NEVER", "ALWAYS", "ACCEPTS", "WHENEVER", "RESOLVES", "EVENTUALLY", "TRANSITION"})) {
    // Reported, then read as the property it starts, so the rest is still checked.
    err(p, t, Msg::temporalNested, {w});
    parseProperty(p);
    return typedAt(tyBool(), t);
  }
  failFormula();
}

// A primary that starts with a word.
Typed parseWordPrimary(Parser& p, const Token& t) {
  if (!isName(t)) return parseKeywordPrimary(p, t);
  const std::string& w = t.text;
  const TyPtr* bound = findScope(p, w);
  if (!bound) {
    if (isS(nxt(p, 1), "(") && isName(nxt(p, 2)) && isS(nxt(p, 3), ":")) {
      ++p.pos;
      return parsePostfix(p, parseCall(p, t));
    }
    if (!p.env.extensions.empty() && p.env.extensions.count(w) && !p.env.symbols.count(w))
      return parseExtensionPrimary(p, t);
    if (p.env.inEntity && isS(nxt(p, 1), ".") && nxt(p, 1).line == t.line && isName(nxt(p, 2)))
      return connectorName(p);
  }
  ++p.pos;
  return parsePostfix(p, nameValueBound(p, t, bound));
}

}  // namespace

Typed parsePrimary(Parser& p) {
  if (!has(p)) failFormula();
  const Token& t = cur(p);  // the tokens stay put for the whole parse
  switch (t.kind) {
    case TokKind::String:
      ++p.pos;
      atom(p, t);
      return typedAt(tyStr(), t);
    case TokKind::Symbol: {
      if (!sameText(t.text, "(")) failFormula();
      ++p.pos;
      if (eatW(p, "IF")) return parseIfTerm(p, t);
      if (hasWithAtDepth1(p)) {  // a group with WITH at its own depth is a filtered event
        parseEvent(p, true);
        needS(p, ")");
        return typedAt(tyEvt(), t);
      }
      Typed inner = parseEspr(p);
      needS(p, ")");
      inner.tok = t;
      return inner;
    }
    case TokKind::Number: {
      if (!isNumTok(t)) failFormula();
      ++p.pos;
      atom(p, t);
      return typedAt(litType(p, t), t);
    }
    case TokKind::Word:
      return parseWordPrimary(p, t);
    default:
      failFormula();
  }
}

Typed parseIfTerm(Parser& p, const Token& open) {
  mk(p, "IF");
  Typed cond = parseEspr(p);
  needBool(p, cond);
  needW(p, "THEN");
  Typed a = parseEspr(p);
  needW(p, "ELSE");
  Typed b = parseEspr(p);
  needS(p, ")");
  TyPtr t1 = unwrap(p.env, a.ty);
  TyPtr t2 = unwrap(p.env, b.ty);
  TyPtr ty = a.ty;
  if (t1->kind == TyKind::Unknown || t2->kind == TyKind::Unknown) {
    ty = tyUnk();
  } else if (isNumKind(t1->kind) && isNumKind(t2->kind)) {
    ty = t1->kind == TyKind::Real || t2->kind == TyKind::Real ? tyReal() : tyInt();
  } else if (t1->kind != t2->kind || (t1->kind == TyKind::Enum && t1->name != t2->name)) {
    tyErr(p, b, tyText(p.env, a.ty));
  }
  return typedAt(ty, open);
}
