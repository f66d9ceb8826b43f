/*
 * Runs one formula check from entry point to result and holds the small steps the grammar rules
 * are built from. Both public checks go through runFm, which sets up a parser over the caller's
 * tokens, starts the matching grammar rule and turns the parser's final state, or a thrown Fail,
 * into a FormulaResult. Grammar steps share that parser: they move its cursor, add diagnostics and
 * record the names they use. The environment outlives the parser, so what a check writes there is
 * still present at the next one.
 */
#include "formula/frame.h"

#include <utility>

#include "formula/grammar.h"
#include "testi.h"
#include "tokens.h"

std::shared_ptr<Env> newEnv() { return std::make_shared<Env>(); }

namespace {

// The result of a finished parse; a parser that is done with (an rvalue) gives up its lists
// instead of having them copied.
template <class P>
FormulaResult resultOf(P&& p) {
  FormulaResult r;
  // Leftover tokens give a result that is not ok, with an empty failMsg and without the
  // diagnostics gathered so far.
  r.ok = p.pos == p.toks.size();
  if (!r.ok) return r;
  // One E26 or E27 anywhere hides each E25: diagnostics E25, E26, E25 leave just the E26. This
  // takes two passes because the E25 may come first.
  bool dropTypeFaults = false;
  for (const FormulaDiag& d : p.diags)
    if (d.code == ErrCode::E26 || d.code == ErrCode::E27) dropTypeFaults = true;
  for (const FormulaDiag& d : p.diags)
    if (!dropTypeFaults || d.code != ErrCode::E25) r.diags.push_back(d);
  // Must be read before extUsed is moved out below. Each later forward gives up a single member,
  // so the others are still intact when their turn comes.
  r.usesExt = !p.extUsed.empty();
  r.unreduced = p.unreduced;
  r.extUsed = std::forward<P>(p).extUsed;
  r.definesUsed = std::forward<P>(p).definesUsed;
  r.eventsUsed = std::forward<P>(p).eventsUsed;
  r.namesUsed = std::forward<P>(p).namesUsed;
  r.connectorUses = std::forward<P>(p).connectorUses;
  r.depth = p.deepest;
  return r;
}

// An entity's formulas are checked at the ENTITY level whatever level the block set.
std::optional<BlockKind> levelOf(const Env& env) {
  return env.inEntity ? BlockKind::Entity : env.level;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Entry points

FormulaResult checkExpr(Env& env, TokenSpan tokens, const FormulaParams& params,
                        bool needCondition) {
  Scope scope;
  // A missing type becomes Unknown because findScope answers null for a name bound to a null type,
  // and the parameter would then be looked up as a declared name.
  for (const auto& [name, ty] : params) scope[name] = ty ? ty : tyUnk();
  return runFm(env, tokens, scope, false, needCondition, levelOf(env),
               false);
}

FormulaResult checkProperty(Env& env, TokenSpan tokens, bool inAssume) {
  return runFm(env, tokens, Scope{}, true, false, levelOf(env), inAssume);
}

FormulaResult runFm(Env& env, TokenSpan tokens, const Scope& scope,
                    bool isProperty, bool needCondition, std::optional<BlockKind> level,
                    bool inAssume) {
  Parser p(env, tokens, ViewTokens{});
  if (!scope.empty()) p.scopes.push_back(scope);  // an empty scope binds nothing
  // Neither value is put back after the check, so the environment keeps them until the next one.
  env.level = level;
  env.inAssume = inAssume;
  TyPtr ty;
  try {
    if (isProperty) {
      parseProperty(p);
    } else {
      Typed t = parseEspr(p);
      if (needCondition) needBool(p, t);
      ty = std::move(t.ty);
    }
  } catch (const Fail& f) {
    // Starting from a fresh result drops the diagnostics recorded before the abort. TooDeep is
    // caught here as well and leaves failMsg empty, like any malformed formula.
    FormulaResult r;
    r.failMsg = f.text;
    return r;
  }
  FormulaResult r = resultOf(std::move(p));
  if (r.ok) r.ty = std::move(ty);
  return r;
}


// The parser is passed as a const lvalue, so its lists are copied and it stays usable.
FormulaResult finishCheck(const Parser& p) { return resultOf(p); }

// ---------------------------------------------------------------------------------------
// Nesting bound

Nesting::Nesting(Parser& p) : p_(p) {
  // The test comes before the increment because a constructor that throws gets no destructor call,
  // and a raised depth would stay raised. Going from 255 to 256 passes; the next level throws.
  if (p_.depth >= kMaxNesting) throw TooDeep{};
  if (++p_.depth > p_.deepest) p_.deepest = p_.depth;
}

Nesting::~Nesting() { --p_.depth; }

// ---------------------------------------------------------------------------------------
// Cursor primitives

bool has(const Parser& p) { return p.pos < p.toks.size(); }

const Token& cur(const Parser& p) { return p.toks[p.pos]; }

const Token& nxt(const Parser& p, std::ptrdiff_t k) {
  static const Token end{};  // kind Other, empty text, line and column 0
  // Signed arithmetic lets a negative k fall before the start instead of wrapping: position 0 with
  // k = -1 gives -1, hence the end token.
  std::ptrdiff_t i = static_cast<std::ptrdiff_t>(p.pos) + k;
  if (i < 0 || i >= static_cast<std::ptrdiff_t>(p.toks.size())) return end;
  return p.toks[static_cast<std::size_t>(i)];
}

bool atW(const Parser& p, std::string_view word) { return has(p) && isW(cur(p), word); }

bool eatW(Parser& p, std::string_view word) {
  // On a mismatch the cursor stays put, so a caller can try another alternative.
  if (!atW(p, word)) return false;
  ++p.pos;
  return true;
}

void needW(Parser& p, std::string_view word) {
  if (!eatW(p, word)) failFormula();
}

bool atS(const Parser& p, std::string_view text) { return has(p) && isS(cur(p), text); }

bool eatS(Parser& p, std::string_view text) {
  if (!atS(p, text)) return false;
  ++p.pos;
  return true;
}

void needS(Parser& p, std::string_view text) {
  if (!eatS(p, text)) failFormula();
}

bool isNumTok(const Token& t) {
  if (t.kind != TokKind::Number) return false;
  // "12" and "1.5" pass, "1.2.3" does not.
  std::size_t dot = t.text.find('.');
  return dot == std::string::npos || t.text.find('.', dot + 1) == std::string::npos;
}

// One pass from the end: at a "(" the answer is the one just past its matching ")", so
// every position is answered in linear time however deep the groups nest.
bool hasWithAtDepth1(const Parser& p) {
  const std::size_t n = p.toks.size();
  // The extra slot makes the size n + 1 even for an empty formula, so an unfilled cache, of size
  // 0, is told apart from a filled one.
  if (p.withAhead.size() != n + 1) {
    std::vector<std::size_t> close(n, n);  // the matching ")" of each "(", n when none
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < n; ++i) {
      if (isS(p.toks[i], "(")) {
        open.push_back(i);
      } else if (isS(p.toks[i], ")") && !open.empty()) {
        close[open.back()] = i;
        open.pop_back();
      }
    }
    std::vector<bool> ahead(n + 1, false);
    // Runs backwards because each answer depends on later positions. For "( WITH ) WITH", position
    // 3 is true, 2 false, 1 true, and 0 takes the answer of position 3. Without the last WITH,
    // position 0 reads the final slot, which is false.
    for (std::size_t i = n; i-- > 0;) {
      const Token& t = p.toks[i];
      if (isS(t, ")"))
        ahead[i] = false;
      else if (isW(t, "WITH"))
        ahead[i] = true;
      else if (isS(t, "("))
        ahead[i] = close[i] < n && ahead[close[i] + 1];
      else
        ahead[i] = ahead[i + 1];
    }
    p.withAhead = std::move(ahead);
  }
  return p.pos < n && p.withAhead[p.pos];
}

// ---------------------------------------------------------------------------------------
// Shape recording

void mk(Parser& p, const std::string& text) {
  if (p.recording) p.shape.push_back(text);
}

void atom(Parser& p, const Token& t) {
  if (p.recording) p.atoms.push_back(t);
}

// ---------------------------------------------------------------------------------------
// Diagnostics and abort

void err(Parser& p, const Token& t, ErrCode code, const std::string& msg) {
  p.diags.push_back(FormulaDiag{t.line, t.column, code, msg, false});
}

FormulaDiag diagAt(const Token& t, Msg m, std::initializer_list<std::string_view> args, bool form) {
  return FormulaDiag{t.line, t.column, errorCodeOf(m), testo(m, args), form};
}

void err(Parser& p, const Token& t, Msg m, std::initializer_list<std::string_view> args) {
  p.diags.push_back(diagAt(t, m, args));
}

void failFormula() { throw Fail{}; }

void undeclared(Parser& p, const Token& t) {
  // The name's own waiting text wins over the block-wide one. Only when neither applies is a
  // diagnostic recorded, and then the parse goes on.
  auto it = p.env.deferredNames.find(t.text);
  if (it != p.env.deferredNames.end()) throw Fail{it->second};
  if (!p.env.deferral.empty()) throw Fail{p.env.deferral};
  err(p, t, Msg::nameNotDeclared, {t.text});
}

// ---------------------------------------------------------------------------------------
// Name lookup

const TyPtr* findScope(const Parser& p, const std::string& name) {
  // Searches this parser's scopes from the newest back, then those of each enclosing parser, so an
  // inner binding hides an outer one.
  for (const Parser* at = &p; at; at = at->outer)
    for (auto it = at->scopes.rbegin(); it != at->scopes.rend(); ++it) {
      if (it->empty()) continue;  // most formulas bind nothing: no hashing then
      auto found = it->find(name);
      if (found != it->end()) return found->second ? &found->second : nullptr;
    }
  return nullptr;
}

TyPtr lookupScope(const Parser& p, const std::string& name) {
  const TyPtr* bound = findScope(p, name);
  return bound ? *bound : nullptr;
}

const Symbol* symFor(Parser& p, const std::string& name) {
  return symFor(p, name, p.env.symbols.idOf(name));
}

const Symbol* symFor(Parser& p, const std::string& name, NameId id) {
  auto it = p.env.symbols.findId(id);
  if (it == p.env.symbols.end()) return nullptr;
  // Recorded only on a hit, so undeclared names stay out of the set.
  p.namesUsed.insert(name);
  return &it->second;
}
