// Uses of a PROFILE's extensions inside formulas: the use is matched against the extension's
// FORM, and every argument is checked by its parameter's category or type.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "formula/expr.h"
#include "formula/props.h"
#include "testi.h"
#include "tokens.h"

namespace {

bool isOpening(const Token& t) {
  return t.kind == TokKind::Symbol &&
         (sameText(t.text, "(") || sameText(t.text, "[") || sameText(t.text, "{"));
}

bool isClosing(const Token& t) {
  return t.kind == TokKind::Symbol &&
         (sameText(t.text, ")") || sameText(t.text, "]") || sameText(t.text, "}"));
}

// The parameter of that name; the last one when several share it.
const ExtParam* paramNamed(const ExtensionDef& ext, const std::string& name) {
  for (auto it = ext.params.rbegin(); it != ext.params.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

// The parameter whose slot FORM token i is: a word naming a parameter, unless it is the unit
// of a number written in the FORM.
const ExtParam* slotAt(const ExtensionDef& ext, std::size_t i) {
  const Token& f = ext.form[i];
  if (f.kind != TokKind::Word || isUnitAt(ext.form, i)) return nullptr;
  return paramNamed(ext, f.text);
}

// Whether an argument's type fits a parameter declared with type `want`.
bool fitsParamType(const Env& env, const TyPtr& want, const TyPtr& got) {
  TyPtr w = unwrap(env, want);
  TyPtr g = unwrap(env, got);
  if (w->kind == TyKind::Unknown || g->kind == TyKind::Unknown) return true;
  if (isNumKind(w->kind)) return isNumKind(g->kind);
  return w->kind == g->kind && (w->kind != TyKind::Enum || w->name == g->name);
}

// A Name argument: one name, looked up in the caller. False when it is not one name, or when
// its check must wait for another document.
bool checkNameArg(Parser& p, std::size_t from, std::size_t to) {
  if (to - from != 1 || !isName(p.toks[from])) return false;
  const Token t = p.toks[from];
  if (const Symbol* s = symFor(p, t.text)) {
    if (s->kind == SymKind::Row || s->kind == SymKind::Scenario || s->kind == SymKind::Type ||
        s->kind == SymKind::Part)
      err(p, t, Msg::notAValue, {t.text});
  } else if (!lookupScope(p, t.text)) {
    try {
      undeclared(p, t);
    } catch (const Fail&) {
      return false;
    }
  }
  atom(p, t);
  return true;
}

// A Type argument: a whole type expression.
bool checkTypeArg(Parser& p, std::size_t from, std::size_t to) {
  TokenSpan arg = p.toks.subspan(from, to - from);
  std::size_t pos = 0;
  std::vector<Token> typeRefs;
  if (!readTy(arg, pos, typeRefs) || pos != arg.size()) return false;
  for (const Token& t : arg) atom(p, t);
  return true;
}

// Reads the whole argument with the reader of its category; aborts propagate.
void readArg(Parser& sub, std::optional<ParamCategory> category, const TyPtr& ty) {
  if (category == ParamCategory::Event) {
    parseEvent(sub, true);
  } else if (category == ParamCategory::Condition) {
    needBool(sub, parseEspr(sub));
  } else if (category == ParamCategory::Duration) {
    needDur(sub, parseEspr(sub));
  } else if (category == ParamCategory::Property) {
    parseProperty(sub);
  } else if (category == ParamCategory::Expression) {
    parseEspr(sub);
  } else {  // a parameter declared with a type
    Typed arg = parseEspr(sub);
    if (ty && !fitsParamType(sub.env, ty, arg.ty)) tyErr(sub, arg, tyText(sub.env, ty));
  }
}

void merge(Parser& into, Parser& from) {
  for (FormulaDiag& d : from.diags) into.diags.push_back(std::move(d));
  into.definesUsed.insert(from.definesUsed.begin(), from.definesUsed.end());
  into.namesUsed.insert(from.namesUsed.begin(), from.namesUsed.end());
  into.eventsUsed.insert(from.eventsUsed.begin(), from.eventsUsed.end());
  for (ConnectorUse& u : from.connectorUses) into.connectorUses.push_back(std::move(u));
  for (std::string& e : from.extUsed) into.extUsed.push_back(std::move(e));
  for (std::string& s : from.shape) into.shape.push_back(std::move(s));
  for (Token& t : from.atoms) into.atoms.push_back(std::move(t));
  if (from.unreduced) into.unreduced = true;
}

}  // namespace

// use := name { literal | argument } as the extension's FORM lays it out
void extUse(Parser& p, const Token& name, TyPtr& result) {
  const ExtensionDef& ext = p.env.extensions.at(name.text);
  p.extUsed.push_back(name.text);
  mk(p, name.text);
  if (!ext.reduced) p.unreduced = true;
  result = ext.result ? ext.result : tyUnk();
  if (ext.level != p.env.level)
    err(p, name, Msg::extLevelMisplaced,
        {name.text, blockKindWord(ext.level), blockKindWord(p.env.level)});

  bool ok = true;
  for (std::size_t i = 1; ok && i < ext.form.size(); ++i) {
    const ExtParam* param = slotAt(ext, i);
    if (!param) {  // a literal, matched by its text alone
      ok = has(p) && cur(p).text == ext.form[i].text;
      if (ok) ++p.pos;
      continue;
    }
    std::string stop;
    if (i + 1 < ext.form.size() && !paramNamed(ext, ext.form[i + 1].text))
      stop = ext.form[i + 1].text;
    std::size_t end = sliceEnd(p, stop);
    if (p.declaring && p.declName.text.empty() && param->category == ParamCategory::Name) {
      // The first Name slot of a declaring use is the name it declares.
      ok = end == p.pos + 1 && isName(cur(p));
      if (ok) {
        p.declName = cur(p);
        p.pos = end;
      }
    } else {
      ok = p.pos < end && subCheck(p, p.pos, end, param->category, param->ty);
      if (ok) p.pos = end;
    }
  }
  if (!ok) {
    // One broken use, one diagnostic: the rest of the formula is not read.
    errForm(p, name, ext.formText);
    p.pos = p.toks.size();
  }
}

std::size_t sliceEnd(const Parser& p, const std::string& stop) {
  int depth = 0;
  for (std::size_t i = p.pos; i < p.toks.size(); ++i) {
    const Token& t = p.toks[i];
    if (depth == 0) {
      bool ends = stop.empty() ? isW(t, "THEN") || isS(t, ",") || isS(t, ":") : t.text == stop;
      if (ends || isClosing(t)) return i;
    }
    if (isOpening(t))
      ++depth;
    else if (isClosing(t))
      --depth;
  }
  return p.toks.size();
}

bool subCheck(Parser& p, std::size_t from, std::size_t to, std::optional<ParamCategory> category,
              const TyPtr& ty) {
  if (from >= to) return false;
  if (category == ParamCategory::Name) return checkNameArg(p, from, to);
  if (category == ParamCategory::Type) return checkTypeArg(p, from, to);

  // A parser of its own over the argument alone, so that no reader runs past it.
  // It reads the use's bound names through `outer`; the name sets are only ever added to,
  // so it starts them empty and adds its own to the use's when it reads.
  Parser sub(p.env, p.toks.subspan(from, to - from), ViewTokens{});
  sub.outer = &p;
  sub.propParams = p.propParams;
  sub.recording = p.recording;
  sub.depth = p.depth;  // arguments nest inside the use: one bound for the whole formula
  try {
    readArg(sub, category, ty);
  } catch (const TooDeep&) {
    p.deepest = std::max(p.deepest, sub.deepest);
    throw;
  } catch (const Fail&) {
    p.deepest = std::max(p.deepest, sub.deepest);
    return false;
  }
  p.deepest = std::max(p.deepest, sub.deepest);
  // A partly read argument is reported once, as the use's FORM mismatch.
  if (sub.pos != sub.toks.size()) return false;
  merge(p, sub);
  return true;
}

void errForm(Parser& p, const Token& name, const std::string& form) {
  p.diags.push_back(diagAt(name, Msg::extFormNotRespected, {name.text, form}, true));
}
