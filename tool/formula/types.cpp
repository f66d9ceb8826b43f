/*
 * Reads type expressions from tokens into Ty trees, follows named types to their definitions and
 * checks operand types for the formula parser. A name read as a type stays a Ref and goes into the
 * caller's list; it is looked up in env.types only when something resolves it, so types may refer
 * to each other in any order. A failed lookup gives Unknown, which checkIndex and the need checks
 * let pass, so one fault does not set off others. Walks through references and nested types are
 * bounded, because a type may contain itself.
 */
#include "formula/types.h"

#include "formula/frame.h"
#include "testi.h"
#include "tokens.h"

namespace {

TyPtr builtin(TyKind kind, const char* text) {
  auto t = std::make_shared<Ty>();
  t->kind = kind;
  t->text = text;
  return t;
}

// References followed before a chain counts as a cycle and resolves to Unknown.
constexpr int kMaxRefSteps = 64;

TyPtr readTyAt(TokenSpan toks, std::size_t& pos, std::vector<Token>& refs,
               int depth);

// A position past the end counts as no match, here and in the two helpers below, so the readers
// need no separate test for the end of the tokens.
bool wordAt(TokenSpan toks, std::size_t pos, std::string_view word) {
  return pos < toks.size() && isW(toks[pos], word);
}

bool symAt(TokenSpan toks, std::size_t pos, std::string_view text) {
  return pos < toks.size() && isS(toks[pos], text);
}

bool numAt(TokenSpan toks, std::size_t pos) {
  return pos < toks.size() && isNumTok(toks[pos]);
}

// Integer or Real, with an optional range "[" lo? ".." hi? "]" holding at least one bound.
TyPtr readNumber(TokenSpan toks, std::size_t& pos, TyKind kind) {
  // The bounds are kept as text and are not compared with each other. "[0 .. 10]" sets both, "[..
  // 10]" leaves lo empty, and "[ .. ]" is refused. On null, pos stays where the reading stopped.
  std::size_t start = pos++;
  auto t = std::make_shared<Ty>();
  t->kind = kind;
  if (symAt(toks, pos, "[")) {
    ++pos;
    if (numAt(toks, pos)) t->lo = toks[pos++].text;
    if (!symAt(toks, pos, "..")) return nullptr;
    ++pos;
    if (numAt(toks, pos)) t->hi = toks[pos++].text;
    if (t->lo.empty() && t->hi.empty()) return nullptr;
    if (!symAt(toks, pos, "]")) return nullptr;
    ++pos;
  }
  t->text = shownOf(toks, start, pos);
  return t;
}

// "Record" "{" name ":" type { "," name ":" type } "}"
TyPtr readRecord(TokenSpan toks, std::size_t& pos, std::vector<Token>& refs,
                 int depth) {
  std::size_t start = pos++;
  if (!symAt(toks, pos, "{")) return nullptr;
  ++pos;
  auto t = std::make_shared<Ty>();
  t->kind = TyKind::Record;
  // Each turn must begin with a field name, so both an empty "{ }" and a comma before the closing
  // brace give null.
  for (;;) {
    if (pos >= toks.size() || !isName(toks[pos])) return nullptr;
    std::string field = toks[pos++].text;
    if (!symAt(toks, pos, ":")) return nullptr;
    ++pos;
    TyPtr ft = readTyAt(toks, pos, refs, depth + 1);
    if (!ft) return nullptr;
    t->fields.emplace_back(std::move(field), std::move(ft));
    if (symAt(toks, pos, ",")) {
      ++pos;
      continue;
    }
    if (!symAt(toks, pos, "}")) return nullptr;
    ++pos;
    break;
  }
  t->text = shownOf(toks, start, pos);
  return t;
}

// "Sequence" "of" type, or "Optional" type
TyPtr readWrapper(TokenSpan toks, std::size_t& pos, std::vector<Token>& refs,
                  int depth, TyKind kind) {
  std::size_t start = pos++;
  if (kind == TyKind::Sequence) {
    if (!wordAt(toks, pos, "of")) return nullptr;
    ++pos;
  }
  TyPtr elem = readTyAt(toks, pos, refs, depth + 1);
  if (!elem) return nullptr;
  auto t = std::make_shared<Ty>();
  t->kind = kind;
  t->elem = std::move(elem);
  t->text = shownOf(toks, start, pos);
  return t;
}

TyPtr readTyAt(TokenSpan toks, std::size_t& pos, std::vector<Token>& refs,
               int depth) {
  // The depth limit keeps deeply nested input from exhausting the stack. A null from here passes
  // up through every enclosing record or wrapper, so the whole type is refused.
  if (depth >= kMaxNesting || pos >= toks.size() || toks[pos].kind != TokKind::Word)
    return nullptr;
  // Views the token's own string, so it stays valid after pos moves on.
  const std::string_view w = toks[pos].text;  // compared with constants inline
  if (w == "Boolean" || w == "String" || w == "Duration") {
    TyKind kind = w == "Boolean" ? TyKind::Boolean
                  : w == "String" ? TyKind::String
                                  : TyKind::Duration;
    ++pos;
    auto t = std::make_shared<Ty>();
    t->kind = kind;
    t->text = w;
    return t;
  }
  if (w == "Integer") return readNumber(toks, pos, TyKind::Integer);
  if (w == "Real") return readNumber(toks, pos, TyKind::Real);
  if (w == "Record") return readRecord(toks, pos, refs, depth);
  if (w == "Sequence") return readWrapper(toks, pos, refs, depth, TyKind::Sequence);
  if (w == "Optional") return readWrapper(toks, pos, refs, depth, TyKind::Optional);
  if (!isName(toks[pos])) return nullptr;
  auto t = std::make_shared<Ty>();
  t->kind = TyKind::Ref;
  t->name = w;
  t->text = w;
  // Whether the name exists is not checked here; the token is kept so that the caller can do so
  // and point at the place. A name used twice is recorded twice.
  refs.push_back(toks[pos]);
  ++pos;
  return t;
}

std::string tyTextAt(const Env& env, const TyPtr& ty, int depth) {
  if (depth >= kMaxNesting) return "?";  // a type that holds itself (TYPE T = Sequence of T)
  // Resolving first makes an alias show as what it stands for: with T declared as Integer [0 ..
  // 10], the text is "Integer", without the range.
  TyPtr t = resolveTy(env, ty);
  switch (t->kind) {
    case TyKind::Unknown:
    // resolveTy does not return a Ref, so this label only completes the switch.
    case TyKind::Ref:
      return "?";
    case TyKind::Boolean:
      return "Boolean";
    case TyKind::Integer:
      return "Integer";
    case TyKind::Real:
      return "Real";
    case TyKind::Duration:
      return "Duration";
    case TyKind::String:
      return "String";
    case TyKind::Enum:
      return t->name;
    case TyKind::Record:
      return t->name.empty() ? "Record" : t->name;
    case TyKind::Sequence:
      return "Sequence of " + tyTextAt(env, t->elem, depth + 1);
    case TyKind::Optional:
      return "Optional " + tyTextAt(env, t->elem, depth + 1);
    case TyKind::Event:
      return testo(Msg::anEvent);
    case TyKind::Absent:
      return "ABSENT";
  }
  return "?";
}

}  // namespace

// Built on the first call and shared by later ones, as are the types below, so no caller depends
// on the order in which static objects are initialised.
const TyPtr& tyUnk() {
  static const TyPtr t = builtin(TyKind::Unknown, "");
  return t;
}
const TyPtr& tyBool() {
  static const TyPtr t = builtin(TyKind::Boolean, "Boolean");
  return t;
}
const TyPtr& tyInt() {
  static const TyPtr t = builtin(TyKind::Integer, "Integer");
  return t;
}
const TyPtr& tyReal() {
  static const TyPtr t = builtin(TyKind::Real, "Real");
  return t;
}
const TyPtr& tyDur() {
  static const TyPtr t = builtin(TyKind::Duration, "Duration");
  return t;
}
const TyPtr& tyStr() {
  static const TyPtr t = builtin(TyKind::String, "String");
  return t;
}
const TyPtr& tyEvt() {
  static const TyPtr t = builtin(TyKind::Event, "");
  return t;
}
const TyPtr& tyAbsent() {
  static const TyPtr t = builtin(TyKind::Absent, "ABSENT");
  return t;
}

// After success pos is just past the type, and what follows is left to the caller. After null,
// typeRefs may already hold names: "Record { a : T , }" fails at the brace but has recorded T.
TyPtr readTy(TokenSpan tokens, std::size_t& pos, std::vector<Token>& typeRefs) {
  return readTyAt(tokens, pos, typeRefs, 0);
}

// The result is neither null nor a Ref: a null type, an undeclared name and a cycle such as A = B,
// B = A all become Unknown. The cycle ends when the step limit is reached with t still a Ref.
TyPtr resolveTy(const Env& env, const TyPtr& ty) {
  TyPtr t = ty;
  for (int step = 0; step < kMaxRefSteps && t && t->kind == TyKind::Ref; ++step) {
    auto it = env.types.find(t->name);
    if (it == env.types.end()) return tyUnk();
    t = it->second;
  }
  if (!t || t->kind == TyKind::Ref) return tyUnk();
  return t;
}

namespace {

// resolveTy without counting references: the type stays owned by `env` or its caller.
const Ty& resolvedAt(const Env& env, const Ty* t) {
  for (int step = 0; step < kMaxRefSteps && t && t->kind == TyKind::Ref; ++step) {
    auto it = env.types.find(t->name);
    if (it == env.types.end()) return *tyUnk();
    t = it->second.get();
  }
  if (!t || t->kind == TyKind::Ref) return *tyUnk();
  return *t;
}

}  // namespace

// The reference points into env or the caller's type, so neither may be changed or dropped while
// it is in use. Take a TyPtr from resolveTy when the type must last longer.
const Ty& resolved(const Env& env, const TyPtr& ty) { return resolvedAt(env, ty.get()); }

const Ty& unwrapped(const Env& env, const TyPtr& ty) {
  const Ty* t = &resolvedAt(env, ty.get());
  // Each layer is resolved again, because the element of an Optional may itself be a name. Exactly
  // kMaxNesting layers can be removed; one more gives Unknown.
  for (int step = 0; t->kind == TyKind::Optional; ++step) {
    if (step == kMaxNesting) return *tyUnk();
    t = &resolvedAt(env, t->elem.get());
  }
  return *t;
}

// Same walk as unwrapped, but the result shares ownership. Keep the limits of the two equal, or
// the need checks and checkIndex would disagree about the same type.
TyPtr unwrap(const Env& env, const TyPtr& ty) {
  TyPtr t = resolveTy(env, ty);
  for (int step = 0; t->kind == TyKind::Optional; ++step) {
    if (step == kMaxNesting) return tyUnk();  // TYPE T = Optional T
    t = resolveTy(env, t->elem);
  }
  return t;
}

std::string tyText(const Env& env, const TyPtr& ty) { return tyTextAt(env, ty, 0); }

std::string shownOf(TokenSpan tokens, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < tokens.size(); ++i) {
    const std::string& s = tokens[i].text;
    // No space goes before a closing bracket or a comma, nor after an opening bracket: the tokens
    // Integer [ 0 .. 10 ] become "Integer [0 .. 10]".
    bool tight = s == "]" || s == "}" || s == "," || s == ")" ||
                 (!out.empty() && (out.back() == '[' || out.back() == '{' || out.back() == '('));
    if (i > from && !tight) out += ' ';
    out += s;
  }
  return out;
}

// An Integer needs both bounds, so [0 .. 10] is finite and [0 ..] is not. Optional is not removed
// here, so an Optional Boolean is not finite.
bool finiteTy(const Env& env, const TyPtr& ty) {
  TyPtr t = resolveTy(env, ty);
  return t->kind == TyKind::Boolean || t->kind == TyKind::Enum ||
         (t->kind == TyKind::Integer && !t->lo.empty() && !t->hi.empty());
}

// The unit must be on the number's line, the same rule as in litType; change both together, or
// they would disagree about where a duration ends.
bool isUnitAt(TokenSpan tokens, std::size_t i) {
  if (i == 0 || i >= tokens.size()) return false;
  const Token& unit = tokens[i];
  const Token& num = tokens[i - 1];
  return (isW(unit, "s") || isW(unit, "ms")) && isNumTok(num) && unit.line == num.line;
}

TyPtr parseFinite(Parser& p, const std::string& varName) {
  if (!has(p) || cur(p).kind != TokKind::Word) failFormula();
  Token word = cur(p);
  ++p.pos;
  TyPtr found;
  if (word.text == "Boolean") {
    found = tyBool();
  } else if (auto it = p.env.types.find(word.text); it != p.env.types.end()) {
    found = it->second;
  } else {
    // A word that cannot be a name ends the parse, while an undeclared name is only reported, and
    // reading goes on with Unknown.
    if (!isName(word)) failFormula();
    err(p, word, Msg::indexTypeNotFinite, {varName, word.text});
    return tyUnk();
  }
  // The type is returned even after this report, so later uses of the variable are still checked
  // against what was declared.
  if (!finiteTy(p.env, found)) err(p, word, Msg::indexTypeNotFinite, {varName, word.text});
  return found;
}

void checkIndex(Parser& p, const Typed& indexed, const TyPtr& indexTy, const Typed& index) {
  TyPtr want = unwrap(p.env, indexTy);
  TyPtr got = unwrap(p.env, index.ty);
  if (want->kind == TyKind::Unknown || got->kind == TyKind::Unknown) return;
  bool mismatch = false;
  switch (want->kind) {
    case TyKind::Enum:
      // Two enumerations match only by name, even if they list the same values.
      mismatch = got->kind != TyKind::Enum || got->name != want->name;
      break;
    case TyKind::Boolean:
    case TyKind::Integer:
      // Only the kinds are compared, so the range plays no part: an Integer index of 12 passes for
      // [0 .. 10], while a Real one is reported.
      mismatch = got->kind != want->kind;
      break;
    default:
      break;
  }
  if (mismatch)
    err(p, index.tok, Msg::indexWrongType, {indexed.name, tyText(p.env, indexTy), index.tok.text});
}

// Expects the number to be consumed already, with the cursor on the token after it. "5 ms" takes
// the unit too and is a Duration, as is "2.5 s". With the unit word on the next line, 5 is an
// Integer and the word is left unread.
TyPtr litType(Parser& p, const Token& number) {
  if (has(p) && (isW(cur(p), "s") || isW(cur(p), "ms")) && cur(p).line == number.line) {
    ++p.pos;
    return tyDur();
  }
  return number.text.find('.') != std::string::npos ? tyReal() : tyInt();
}

void needBool(Parser& p, const Typed& operand) {
  // A bare name gets this one report and no type check, which would add a second message about the
  // same token.
  if (operand.bareName) {
    err(p, operand.tok, Msg::connectorMissing, {operand.tok.text});
    return;
  }
  TyKind k = unwrapped(p.env, operand.ty).kind;
  // An Event may stand as a condition. Optional layers are already removed, so an Optional Boolean
  // passes as well.
  if (k != TyKind::Unknown && k != TyKind::Boolean && k != TyKind::Event)
    tyErr(p, operand, "Boolean");
}

void needNum(Parser& p, const Typed& operand) {
  TyKind k = unwrapped(p.env, operand.ty).kind;
  if (k != TyKind::Unknown && k != TyKind::Integer && k != TyKind::Real)
    tyErr(p, operand, testo(Msg::aNumber));
}

void needDur(Parser& p, const Typed& operand) {
  TyKind k = unwrapped(p.env, operand.ty).kind;
  if (k != TyKind::Unknown && k != TyKind::Duration) tyErr(p, operand, "Duration");
}

void tyErr(Parser& p, const Typed& operand, const std::string& needed) {
  // Shows the operand's type with its Optional layers, although the need checks judge it without
  // them: an Optional String given for a number is shown as "Optional String".
  err(p, operand.tok, Msg::typeMismatch, {needed, tyText(p.env, operand.ty)});
}
