// Operator levels, quantifiers, value lists and postfixes of the formula grammar.
#include "formula/expr.h"

#include <utility>
#include <vector>

#include "formula/values.h"
#include "testi.h"
#include "tokens.h"

namespace {

// What arithmetic accepts; Unknown passes so that one fault is reported once.
bool isArithKind(TyKind k) { return k == TyKind::Unknown || isNumKind(k) || k == TyKind::Duration; }

TyKind kindOf(const Parser& p, const TyPtr& ty) { return unwrapped(p.env, ty).kind; }

// `t` as a result of type `ty` at the same token, no longer a name (as typedAt(ty, t.tok)).
void retype(Typed& t, const TyPtr& ty) {
  t.ty = ty ? ty : tyUnk();
  t.name.clear();
  t.sym = nullptr;
  t.bareName = false;
}

bool atCmpOp(const Parser& p) {
  if (!has(p) || cur(p).kind != TokKind::Symbol) return false;
  const std::string& s = cur(p).text;
  return sameText(s, "=") || sameText(s, "<>") || sameText(s, "<") || sameText(s, "<=") ||
         sameText(s, ">") || sameText(s, ">=");
}

Typed parseImpl(Parser& p);
Typed parseLogic(Parser& p);
Typed parseNeg(Parser& p);
Typed parseCmp(Parser& p);
Typed parseSum(Parser& p);
Typed parseProd(Parser& p);
Typed parseMinus(Parser& p);
Typed parsePow(Parser& p);

// impl := logic [ "IMPLIES" logic ] ; a further IMPLIES needs parentheses
Typed parseImpl(Parser& p) {
  Typed left = parseLogic(p);
  if (atW(p, "IMPLIES")) {
    ++p.pos;
    mk(p, "IMPLIES");
    Typed right = parseLogic(p);
    needBool(p, left);
    needBool(p, right);
    retype(left, tyBool());
  }
  while (atW(p, "IMPLIES")) {
    err(p, cur(p), Msg::impliesChained);
    ++p.pos;
    parseLogic(p);  // read for its own faults; its meaning is lost
  }
  return left;
}

// logic := neg { ("AND" | "OR") neg } ; AND and OR may not be mixed on one level
Typed parseLogic(Parser& p) {
  Typed left = parseNeg(p);
  std::string levelOp;
  while (atW(p, "AND") || atW(p, "OR")) {
    const Token& op = cur(p);
    if (levelOp.empty()) {
      levelOp = op.text;
    } else if (op.text != levelOp) {
      err(p, op, Msg::andOrMixed);
      levelOp.assign(1, '!');  // neither word, so every later one is reported too (assign: GCC 12 misreads "=" at -O3)
    }
    mk(p, op.text);
    ++p.pos;
    Typed right = parseNeg(p);
    needBool(p, left);
    needBool(p, right);
    retype(left, tyBool());
  }
  return left;
}

// neg := "NOT" neg | cmp
Typed parseNeg(Parser& p) {
  if (!atW(p, "NOT")) return parseCmp(p);
  const Token& notTok = cur(p);
  ++p.pos;
  mk(p, "NOT");
  Nesting level(p);
  Typed operand = parseNeg(p);
  needBool(p, operand);
  return typedAt(tyBool(), notTok);
}

// values := value { "," value } "}" ; each value a literal or an enumeration value
void parseValueList(Parser& p, const Typed& left) {
  for (;;) {
    if (!has(p)) failFormula();
    Token v = cur(p);
    std::vector<Token> value{v};
    std::string what;  // what the value is, for typeMismatch
    bool isNameValue = false;
    switch (v.kind) {
      case TokKind::Word:
        if (v.text == "true" || v.text == "false") {
          what = "Boolean";
        } else if (v.text == "ABSENT") {
          what = "Optional";
        } else if (!isName(v)) {
          failFormula();
        } else {
          isNameValue = true;
        }
        ++p.pos;
        break;
      case TokKind::Number:
        ++p.pos;
        if (has(p) && (isW(cur(p), "s") || isW(cur(p), "ms")) && cur(p).line == v.line) {
          value.push_back(cur(p));
          ++p.pos;
          what = "Duration";
        } else {
          what = v.text.find('.') != std::string::npos ? "Real" : "Integer";
        }
        break;
      case TokKind::String:
        ++p.pos;
        what = "String";
        break;
      default:
        failFormula();
    }
    bool test = true;
    if (isNameValue) {
      auto it = p.env.enumValues.find(v.text);
      if (it != p.env.enumValues.end()) {
        what = it->second;
      } else {
        what.assign(1, '?');  // assign: GCC 12 misreads "=" here at -O3
        if (p.env.deferral.empty() && !p.env.inEntity) {
          err(p, v, Msg::nameNotDeclared, {v.text});
          test = false;
        }
      }
    }
    if (test && !valueOk(p.env, left.ty, value) && !left.bareName && !p.env.inEntity)
      err(p, v, Msg::typeMismatch, {tyText(p.env, left.ty), what});
    if (eatS(p, ",")) continue;
    needS(p, "}");
    return;
  }
}

// cmp := sum [ cmpop sum | "IN" "{" values ] ; a second comparison needs AND
Typed parseCmp(Parser& p) {
  Typed left = parseSum(p);
  if (atCmpOp(p)) {
    const std::string& op = cur(p).text;
    ++p.pos;
    mk(p, op);
    Typed right = parseSum(p);
    cmpCompat(p, op, left, right);
    if (atCmpOp(p)) {
      err(p, cur(p), Msg::comparisonChained);
      while (atCmpOp(p)) {
        ++p.pos;
        parseSum(p);
      }
    }
    retype(left, tyBool());
    return left;
  }
  if (atW(p, "IN") && isS(nxt(p, 1), "{")) {
    p.pos += 2;
    mk(p, "IN");
    parseValueList(p, left);
    retype(left, tyBool());
    return left;
  }
  return left;
}

// level := operand { (opA | opB) operand } ; one left-associative level of arithmetic
template <Typed (*operand)(Parser&)>
Typed arithLevel(Parser& p, std::string_view opA, std::string_view opB) {
  Typed left = operand(p);
  while (atS(p, opA) || atS(p, opB)) {
    const std::string& op = cur(p).text;
    ++p.pos;
    Typed right = operand(p);
    retype(left, arithTy(p, op, left, right));
  }
  return left;
}

// sum := prod { ("+" | "-") prod }
Typed parseSum(Parser& p) { return arithLevel<parseProd>(p, "+", "-"); }

// prod := minus { ("*" | "/") minus }
Typed parseProd(Parser& p) { return arithLevel<parseMinus>(p, "*", "/"); }

// minus := "-" minus | pow
Typed parseMinus(Parser& p) {
  if (!atS(p, "-")) return parsePow(p);
  const Token& minus = cur(p);
  ++p.pos;
  mk(p, "-");
  Nesting level(p);
  Typed operand = parseMinus(p);
  if (!isArithKind(kindOf(p, operand.ty))) tyErr(p, operand, testo(Msg::aNumberOrDuration));
  return typedAt(operand.ty, minus);
}

// pow := postfix [ "^" postfix ] ; a second "^" needs parentheses
Typed parsePow(Parser& p) {
  Typed base = parsePostfix(p, parsePrimary(p));
  if (!atS(p, "^")) return base;
  ++p.pos;
  mk(p, "^");
  Typed exponent = parsePostfix(p, parsePrimary(p));
  needNum(p, base);
  needNum(p, exponent);
  retype(base, tyReal());
  if (atS(p, "^")) {
    err(p, cur(p), Msg::powerChained);
    while (atS(p, "^")) {
      ++p.pos;
      parsePostfix(p, parsePrimary(p));
    }
  }
  return base;
}

// Equality: numbers with numbers, conditions with conditions, otherwise the same kind (and
// for enumerations the same TYPE).
bool equalityFits(const Ty& l, const Ty& r) {
  if (isNumKind(l.kind) && isNumKind(r.kind)) return true;
  auto cond = [](TyKind k) { return k == TyKind::Boolean || k == TyKind::Event; };
  if (cond(l.kind) && cond(r.kind)) return true;
  if (l.kind != r.kind) return false;
  return l.kind != TyKind::Enum || l.name == r.name;
}

// The tokens of an index joined with nothing between them, as the second-index message
// shows them.
std::string joinedText(const Parser& p, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += p.toks[i].text;
  return out;
}

const Symbol* findSymbol(const Parser& p, const std::string& name) {
  auto it = p.env.symbols.find(name);
  return it == p.env.symbols.end() ? nullptr : &it->second;
}

}  // namespace

Typed typedAt(TyPtr ty, const Token& tok) {
  Typed t;
  t.ty = ty ? std::move(ty) : tyUnk();
  t.tok = tok;
  return t;
}

// espr := "FOR" "ALL" name "IN" domain ":" espr | impl
Typed parseEspr(Parser& p) {
  Nesting level(p);
  if (atW(p, "FOR") && isW(nxt(p, 1), "ALL")) {
    parseQuant(p);
    Typed body = parseEspr(p);
    p.scopes.pop_back();
    return body;
  }
  return parseImpl(p);
}

TyPtr parseQuant(Parser& p) {
  needW(p, "FOR");
  needW(p, "ALL");
  mk(p, "FOR ALL");
  if (!has(p) || !isName(cur(p))) failFormula();
  Token var = cur(p);
  atom(p, var);
  ++p.pos;
  needW(p, "IN");
  TyPtr domain = parseFinite(p, var.text);
  needS(p, ":");
  // Only declared names clash; an inner quantifier may hide an outer bound name.
  if (const Symbol* s = findSymbol(p, var.text))
    err(p, var, Msg::nameAlreadyUsed, {std::to_string(s->line), var.text});
  p.scopes.push_back(Scope{{var.text, domain}});
  return domain;
}

TyPtr arithTy(Parser& p, const std::string& op, const Typed& left, const Typed& right) {
  mk(p, op);
  TyPtr ty = tyUnk();
  TyKind lt = kindOf(p, left.ty);
  TyKind rt = kindOf(p, right.ty);
  if (lt == TyKind::Unknown || rt == TyKind::Unknown) {
    if (!isArithKind(lt)) tyErr(p, left, testo(Msg::aNumberOrDuration));
    if (!isArithKind(rt)) tyErr(p, right, testo(Msg::aNumberOrDuration));
    return ty;
  }
  if (!isArithKind(lt)) {
    tyErr(p, left, testo(Msg::aNumberOrDuration));
    return ty;
  }
  if (!isArithKind(rt)) {
    tyErr(p, right, testo(Msg::aNumberOrDuration));
    return ty;
  }
  bool addSub = sameText(op, "+") || sameText(op, "-");
  bool leftDur = lt == TyKind::Duration;
  bool rightDur = rt == TyKind::Duration;
  if (!leftDur && !rightDur) {
    bool ints = lt == TyKind::Integer && rt == TyKind::Integer;
    ty = !sameText(op, "/") && ints ? tyInt() : tyReal();
  } else if (!leftDur) {  // number and duration: only a scaled duration
    if (sameText(op, "*"))
      ty = tyDur();
    else
      tyErr(p, right, testo(Msg::aNumber));
  } else if (!rightDur) {  // duration and number: scaled, not shifted
    if (addSub)
      tyErr(p, right, "Duration");
    else
      ty = tyDur();
  } else if (addSub) {
    ty = tyDur();
  } else if (sameText(op, "*")) {
    tyErr(p, right, testo(Msg::aNumber));
  } else {
    ty = tyReal();  // a ratio of durations
  }
  return ty;
}

void cmpCompat(Parser& p, const std::string& op, const Typed& left, const Typed& right) {
  const Ty& lt = unwrapped(p.env, left.ty);
  const Ty& rt = unwrapped(p.env, right.ty);
  if (lt.kind == TyKind::Unknown || rt.kind == TyKind::Unknown || left.bareName || right.bareName)
    return;
  if (sameText(op, "=") || sameText(op, "<>")) {
    TyKind e = resolved(p.env, left.ty).kind;
    TyKind h = resolved(p.env, right.ty).kind;
    if (e == TyKind::Absent) {
      if (h != TyKind::Optional && h != TyKind::Absent) tyErr(p, right, "Optional");
    } else if (h == TyKind::Absent) {
      if (e != TyKind::Optional) tyErr(p, right, "Optional");
    } else if (!equalityFits(lt, rt)) {
      tyErr(p, right, tyText(p.env, left.ty));
    }
    return;
  }
  if (isNumKind(lt.kind)) {
    if (!isNumKind(rt.kind)) tyErr(p, right, testo(Msg::aNumber));
  } else if (lt.kind == TyKind::Duration) {
    if (rt.kind != TyKind::Duration) tyErr(p, right, "Duration");
  } else {
    tyErr(p, left, testo(Msg::aNumberOrDuration));
  }
}

Typed parsePostfix(Parser& p, Typed primary) {
  Typed out = std::move(primary);
  std::string indexed;  // the indexed value as written, after a checked index
  for (;;) {
    if (atS(p, "[")) {
      mk(p, "[");
      std::string base = out.name;
      ++p.pos;
      // A lone undeclared word as index: reported as an index of the wrong type.
      if (has(p) && isName(cur(p)) && isS(nxt(p, 1), "]") && !lookupScope(p, cur(p).text) &&
          !findSymbol(p, cur(p).text) && !p.env.inEntity) {
        Token word = cur(p);
        std::string want = "?";
        if (const Symbol* s = out.name.empty() ? nullptr : findSymbol(p, out.name); s && s->indexTy)
          want = tyText(p.env, s->indexTy);
        err(p, word, Msg::indexWrongType, {out.name, want, word.text});
        ++p.pos;
        needS(p, "]");
        out.name.clear();
        continue;
      }
      std::size_t from = p.pos;
      Typed index = parseEspr(p);
      std::size_t to = p.pos;
      needS(p, "]");
      const Symbol* s = out.name.empty() ? nullptr : symFor(p, out.name);
      if (!indexed.empty()) {
        err(p, out.tok, Msg::noIndex, {indexed});
        indexed.clear();
      } else if (out.name.empty()) {
        // not a name: the index is read and not checked
      } else if (s && s->kind == SymKind::State && s->indexTy) {
        checkIndex(p, out, s->indexTy, index);
        indexed = base + "[" + joinedText(p, from, to) + "]";
        out.name.clear();
      } else if (s && s->kind == SymKind::State) {
        err(p, out.tok, Msg::noIndex, {out.name});
        out.name.clear();
      } else if (s && s->kind == SymKind::ExtName) {
        // what an extension declares is not known here
      } else {
        err(p, out.tok, Msg::noIndex, {out.name});
      }
      continue;
    }
    if (atS(p, ".") && nxt(p, 1).kind == TokKind::Word && !(p.env.inEntity && out.bareName)) {
      indexed.clear();
      ++p.pos;
      if (!isName(cur(p))) failFormula();
      Token field = cur(p);
      mk(p, ".");
      atom(p, field);
      ++p.pos;
      TyPtr t = unwrap(p.env, out.ty);
      if (t->kind != TyKind::Unknown) {
        TyPtr found;
        if (t->kind == TyKind::Record)
          for (const auto& [fname, fty] : t->fields)
            if (fname == field.text) {
              found = fty ? fty : tyUnk();
              break;
            }
        if (found) {
          out.ty = found;
        } else {
          err(p, field, Msg::fieldNotDeclared, {tyText(p.env, t), field.text});
          out.ty = tyUnk();
        }
      }
      out.name.clear();
      continue;
    }
    break;
  }
  if (!out.name.empty())
    if (const Symbol* s = out.sym ? out.sym : findSymbol(p, out.name);
        s && s->kind == SymKind::State && s->indexTy)
      err(p, out.tok, Msg::indexMissing, {out.name, out.name, tyText(p.env, s->indexTy)});
  out.name.clear();
  return out;
}
