/*
 * Drives the parser state behind the formula checks directly, on token lists built by hand, so a
 * failure here points at the frame and not at a grammar rule. A test makes an environment, builds
 * a Parser on it, sets fields such as pos or diags as a grammar rule would have left them, and
 * then calls one helper. finishCheck turns that state into a FormulaResult and compares pos with
 * the number of tokens, so pos must be set before it runs. An abort travels as a Fail exception,
 * which some tests expect from the helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula.h"
#include "formula_test_tokens.h"
#include "testi.h"
#include "tokens.h"

using namespace fmt_tokens;

namespace {

class FormulaFrame : public ::testing::Test {};

// The message is just the code's own word, since these tests look at which diagnostics survive and
// not at their wording.
FormulaDiag diag(ErrCode code, int line = 1) {
  FormulaDiag d;
  d.code = code;
  d.line = line;
  d.msg = errorCodeWord(code);
  return d;
}

TEST_F(FormulaFrame, NewEnvIsEmpty) {
  auto env = newEnv();
  ASSERT_TRUE(env);
  EXPECT_TRUE(env->symbols.empty());
  EXPECT_TRUE(env->types.empty());
  EXPECT_TRUE(env->extensions.empty());
  EXPECT_FALSE(env->inEntity);
  EXPECT_FALSE(env->inAssume);
  EXPECT_FALSE(env->level.has_value());
  EXPECT_TRUE(env->deferral.empty());
  EXPECT_TRUE(env->blockName.empty());
  // env is still alive here, so equal pointers could come only from a shared environment.
  EXPECT_NE(newEnv(), env);
}

// Level and assume flag are written into the environment and stay there after the call, even when
// checkProperty fails.
TEST_F(FormulaFrame, EntryPointsSetLevelAndAssumeAndFailCleanly) {
  // The expression reads; as a property the same lone condition is malformed: ok false,
  // empty text.
  struct Case {
    bool inEntity;
    const char* level;
    bool property;
    bool inAssume;
    const char* expectLevel;
  };
  const Case cases[] = {
      {.inEntity = false,
       .level = "CSC",
       .property = false,
       .inAssume = false,
       .expectLevel = "CSC"},
      {.inEntity = true,
       .level = "CSC",
       .property = false,
       .inAssume = false,
       .expectLevel = "ENTITY"},
      {.inEntity = true,
       .level = "BINDING",
       .property = true,
       .inAssume = true,
       .expectLevel = "ENTITY"},
      {.inEntity = false,
       .level = "VERIFICATION",
       .property = true,
       .inAssume = true,
       .expectLevel = "VERIFICATION"},
      {.inEntity = false,
       .level = "BINDING",
       .property = true,
       .inAssume = false,
       .expectLevel = "BINDING"},
  };
  for (const Case& c : cases) {
    auto env = newEnv();
    env->inEntity = c.inEntity;
    env->level = blockKindOf(c.level);
    // Starts from the opposite of the case's value, so a check that forgot to write the flag would
    // be noticed.
    env->inAssume = !c.inAssume;
    std::vector<Token> ts = {W("a"), S("="), N("1")};
    // For checkExpr the name a is bound as an Integer in the call itself, so the empty environment
    // needs no symbol for it.
    FormulaResult r = c.property ? checkProperty(*env, ts, c.inAssume)
                                 : checkExpr(*env, ts, {{"a", tyInt()}}, true);
    EXPECT_EQ(r.ok, !c.property) << c.level;
    EXPECT_EQ(r.failMsg, "") << c.level;
    EXPECT_TRUE(r.diags.empty()) << c.level;
    // Being in an entity overrides the level that was set: with inEntity true, both CSC and
    // BINDING end as ENTITY.
    EXPECT_EQ(blockKindWord(env->level), c.expectLevel) << c.level;
    EXPECT_EQ(env->inAssume, c.property && c.inAssume) << c.level;
  }
}

TEST_F(FormulaFrame, LeftoverTokensGiveAnEmptyFailure) {
  auto env = newEnv();
  Parser p(*env, {W("a"), W("b")});
  p.pos = 1;  // the expression ended after a
  // These fields are filled so that the empty result below proves they are discarded on failure,
  // not merely unset.
  p.diags.push_back(diag(ErrCode::E24));
  p.extUsed.push_back("Ext");
  p.unreduced = true;
  p.namesUsed.insert("a");
  FormulaResult r = finishCheck(p);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failMsg, "");
  EXPECT_TRUE(r.diags.empty());
  EXPECT_FALSE(r.usesExt);
  EXPECT_FALSE(r.unreduced);
  EXPECT_TRUE(r.extUsed.empty());
  EXPECT_TRUE(r.namesUsed.empty());
}

// E25 goes when E26 or E27 is present, wherever it stands in the list; other codes stay in their
// order. E24, E25, E27, E29 becomes E24, E27, E29.
TEST_F(FormulaFrame, TypeFaultsDropWhenE26OrE27IsPresent) {
  struct Case {
    std::vector<ErrCode> codes;
    std::vector<const char*> kept;
  };
  using enum ErrCode;
  const Case cases[] = {
      {.codes = {E25, E26, E25}, .kept = {"E26"}},
      {.codes = {E24, E25, E27, E29}, .kept = {"E24", "E27", "E29"}},
      {.codes = {E25, E24, E25}, .kept = {"E25", "E24", "E25"}},
      {.codes = {E37, E25, E01}, .kept = {"E37", "E25", "E01"}},
      {.codes = {}, .kept = {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto env = newEnv();
    Parser p(*env, {W("a")});
    // Marks the one token as consumed; otherwise finishCheck would fail and return no diagnostics
    // to compare.
    p.pos = 1;
    int line = 1;
    for (ErrCode code : cases[i].codes) p.diags.push_back(diag(code, line++));
    FormulaResult r = finishCheck(p);
    ASSERT_TRUE(r.ok) << i;
    // Both sides are strings, so the comparison goes by content and not by pointer.
    std::vector<std::string> kept, want(cases[i].kept.begin(), cases[i].kept.end());
    for (const FormulaDiag& d : r.diags) kept.emplace_back(errorCodeWord(d.code));
    EXPECT_EQ(kept, want) << i;
  }
}

// An empty token list with pos at 0 counts as fully read. Repeated entries in extUsed are kept,
// not merged.
TEST_F(FormulaFrame, FinishedCheckCopiesWhatWasUsed) {
  auto env = newEnv();
  Parser p(*env, {});
  p.extUsed = {"Within", "Within"};
  p.unreduced = true;
  p.definesUsed = {"d"};
  p.eventsUsed = {"e"};
  p.namesUsed = {"d", "e", "s"};
  ConnectorUse use;
  use.connector = W("pump");
  use.name = W("Running");
  use.kind = DeclKind::State;
  p.connectorUses.push_back(use);
  FormulaResult r = finishCheck(p);
  ASSERT_TRUE(r.ok);
  // Nothing above sets this flag; it has to follow from extUsed holding entries.
  EXPECT_TRUE(r.usesExt);
  EXPECT_TRUE(r.unreduced);
  EXPECT_EQ(r.extUsed, (std::vector<std::string>{"Within", "Within"}));
  EXPECT_EQ(r.definesUsed, (std::set<std::string>{"d"}));
  EXPECT_EQ(r.eventsUsed, (std::set<std::string>{"e"}));
  EXPECT_EQ(r.namesUsed, (std::set<std::string>{"d", "e", "s"}));
  ASSERT_EQ(r.connectorUses.size(), 1u);
  EXPECT_EQ(r.connectorUses[0].name.text, "Running");
  EXPECT_EQ(r.connectorUses[0].kind, DeclKind::State);
}

// A reason stored for the name itself wins over the general deferral: with both set, speed aborts
// with "extension has errors".
TEST_F(FormulaFrame, UndeclaredNamesAndDeferral) {
  struct Case {
    const char* deferral;
    bool nameDeferred;
    bool throws;
    const char* text;
  };
  const Case cases[] = {
      {.deferral = "", .nameDeferred = false, .throws = false, .text = ""},
      {.deferral = "profile missing",
       .nameDeferred = false,
       .throws = true,
       .text = "profile missing"},
      {.deferral = "profile missing",
       .nameDeferred = true,
       .throws = true,
       .text = "extension has errors"},
      {.deferral = "", .nameDeferred = true, .throws = true, .text = "extension has errors"},
  };
  for (const Case& c : cases) {
    auto env = newEnv();
    env->deferral = c.deferral;
    if (c.nameDeferred) env->deferredNames["speed"] = "extension has errors";
    // Present in each case, so a lookup that reacts to any deferred name would fail the first one.
    env->deferredNames["other"] = "not this one";
    Parser p(*env, {});
    Token t = W("speed", 3, 12);
    if (!c.throws) {
      undeclared(p, t);
      ASSERT_EQ(p.diags.size(), 1u);
      EXPECT_EQ(errorCodeWord(p.diags[0].code), "E24");
      EXPECT_EQ(p.diags[0].msg, "name not declared: speed");
      EXPECT_EQ(p.diags[0].line, 3);
      EXPECT_EQ(p.diags[0].col, 12);
      continue;
    }
    try {
      undeclared(p, t);
      ADD_FAILURE() << "no abort: " << c.text;
    } catch (const Fail& f) {
      EXPECT_EQ(f.text, c.text);
    }
    // An abort replaces the E24 and must not leave one behind as well.
    EXPECT_TRUE(p.diags.empty());
  }
}

TEST_F(FormulaFrame, CursorPrimitives) {
  auto env = newEnv();
  Parser p(*env, {W("NOT"), S("("), W("x"), S(")")});
  EXPECT_TRUE(atW(p, "NOT"));
  EXPECT_FALSE(atW(p, "not"));
  EXPECT_FALSE(eatS(p, "("));
  EXPECT_TRUE(eatW(p, "NOT"));
  EXPECT_THROW(needW(p, "NOT"), Fail);
  // Neither the refused eatS nor the throwing needW may move the cursor; just the successful eatW
  // did.
  EXPECT_EQ(p.pos, 1u);
  needS(p, "(");
  EXPECT_EQ(cur(p).text, "x");
  EXPECT_EQ(nxt(p, 1).text, ")");
  EXPECT_EQ(nxt(p, -2).text, "NOT");
  // The cursor is at 2, so this asks for index 4, one past the last token, and gets an empty
  // placeholder.
  const Token& end = nxt(p, 2);
  EXPECT_EQ(end.kind, TokKind::Other);
  EXPECT_EQ(end.text, "");
  EXPECT_EQ(end.line, 0);
  EXPECT_EQ(end.column, 0);
  EXPECT_FALSE(isW(end, ""));
  EXPECT_FALSE(isS(end, ""));
  // Index 2 - 5 = -3 lies before the first token and must give the placeholder too, not wrap round
  // to a huge position.
  EXPECT_EQ(nxt(p, -5).kind, TokKind::Other);
  p.pos = 4;
  EXPECT_FALSE(has(p));
  EXPECT_FALSE(atW(p, "x"));
  EXPECT_FALSE(atS(p, ")"));
  EXPECT_THROW(needS(p, ")"), Fail);
}

// Keywords are case sensitive (Record is refused, record is a name), and a number may carry a sign
// but no second point.
TEST_F(FormulaFrame, TokenTests) {
  struct Case {
    Token t;
    bool name;
    bool num;
  };
  const Case cases[] = {
      {.t = W("speed"), .name = true, .num = false},
      {.t = W("top-speed"), .name = false, .num = false},
      {.t = W("WITH"), .name = false, .num = false},
      {.t = W("Record"), .name = false, .num = false},
      {.t = W("record"), .name = true, .num = false},
      {.t = W("_"), .name = false, .num = false},
      {.t = N("12"), .name = false, .num = true},
      {.t = N("1.5"), .name = false, .num = true},
      {.t = N("-3.25"), .name = false, .num = true},
      {.t = N("1.2.3"), .name = false, .num = false},
      {.t = Q("\"speed\""), .name = false, .num = false},
      {.t = S("("), .name = false, .num = false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isName(c.t), c.name) << c.t.text;
    EXPECT_EQ(isNumTok(c.t), c.num) << c.t.text;
  }
  EXPECT_TRUE(isW(W("AND"), "AND"));
  EXPECT_FALSE(isW(S("AND"), "AND"));
  EXPECT_TRUE(isS(S(","), ","));
  EXPECT_FALSE(isS(W(","), ","));
}

// The scan starts as if just inside an open parenthesis, at depth 1, and ends when that one
// closes. In the fourth layout the depth goes 1, 2, 1 before WITH, so it is found; in the third it
// reaches 0 first.
TEST_F(FormulaFrame, HasWithAtDepth1Table) {
  struct Case {
    const char* layout;
    bool found;
  };
  const Case cases[] = {
      {.layout = "w:a w:WITH w:b s:)", .found = true},
      {.layout = "s:( w:a w:WITH w:b s:) s:)", .found = false},
      {.layout = "w:a s:) w:WITH w:b", .found = false},
      {.layout = "s:( w:a s:) w:WITH w:b", .found = true},
      {.layout = "w:a w:with", .found = false},
      {.layout = "s:WITH", .found = false},
      {.layout = "", .found = false},
  };
  for (const Case& c : cases) {
    auto env = newEnv();
    Parser p(*env, toks(c.layout));
    EXPECT_EQ(hasWithAtDepth1(p), c.found) << c.layout;
  }
}

TEST_F(FormulaFrame, ScopesAndSymbols) {
  auto env = newEnv();
  Symbol s;
  s.kind = SymKind::State;
  s.ty = tyBool();
  env->symbols["running"] = s;
  Parser p(*env, {});
  p.scopes.push_back({{"i", tyInt()}, {"b", tyBool()}});
  p.scopes.push_back({{"i", tyStr()}});
  // The innermost scope is searched first, so the String hides the outer Integer until it is
  // popped.
  EXPECT_EQ(lookupScope(p, "i")->kind, TyKind::String);
  EXPECT_EQ(lookupScope(p, "b")->kind, TyKind::Boolean);
  EXPECT_EQ(lookupScope(p, "z"), nullptr);
  p.scopes.pop_back();
  EXPECT_EQ(lookupScope(p, "i")->kind, TyKind::Integer);

  EXPECT_EQ(symFor(p, "missing"), nullptr);
  const Symbol* found = symFor(p, "running");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->kind, SymKind::State);
  // The failed lookup of "missing" leaves no trace here.
  EXPECT_EQ(p.namesUsed, (std::set<std::string>{"running"}));
}

// With recording off, both calls must leave shape and atoms untouched.
TEST_F(FormulaFrame, ShapeIsRecordedOnlyWhileRecording) {
  auto env = newEnv();
  Parser p(*env, {});
  mk(p, "ALWAYS");
  atom(p, W("x"));
  EXPECT_TRUE(p.shape.empty());
  EXPECT_TRUE(p.atoms.empty());
  p.recording = true;
  mk(p, "ALWAYS");
  atom(p, W("x"));
  EXPECT_EQ(p.shape, (std::vector<std::string>{"ALWAYS"}));
  ASSERT_EQ(p.atoms.size(), 1u);
  EXPECT_EQ(p.atoms[0].text, "x");
}

// Descends through `Nesting` guards as a grammar rule would, one level per call.
void descend(Parser& p, int levels) {
  // The guard lives until this call returns, so the recursive calls below stack up their levels.
  Nesting level(p);
  if (levels > 1) descend(p, levels - 1);
}

TEST_F(FormulaFrame, NestingIsBoundedAndUnwinds) {
  auto env = newEnv();
  Parser p(*env, {});
  descend(p, kMaxNesting);
  EXPECT_EQ(p.depth, 0);
  // One level too many throws from the innermost guard. Its destructor does not run then, so it
  // must not leave its own level counted, or depth would end at 1.
  EXPECT_THROW(descend(p, kMaxNesting + 1), Fail);
  EXPECT_EQ(p.depth, 0);
}

}  // namespace
