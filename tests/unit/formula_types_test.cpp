#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formula/formula.h"
#include "formula_test_tokens.h"
#include "test_util.h"
#include "testi.h"

using namespace fmt_tokens;

namespace {

class FormulaTypes : public ::testing::Test {};

TyPtr refTo(const std::string& name) {
  auto t = std::make_shared<Ty>();
  t->kind = TyKind::Ref;
  t->name = name;
  t->text = name;
  return t;
}

TyPtr wrap(TyKind kind, TyPtr elem) {
  auto t = std::make_shared<Ty>();
  t->kind = kind;
  t->elem = std::move(elem);
  return t;
}

TyPtr enumTy(const std::string& name, std::vector<std::string> values) {
  auto t = std::make_shared<Ty>();
  t->kind = TyKind::Enum;
  t->name = name;
  t->values = std::move(values);
  return t;
}

TyPtr intTy(std::string lo, std::string hi) {
  auto t = std::make_shared<Ty>();
  t->kind = TyKind::Integer;
  t->lo = std::move(lo);
  t->hi = std::move(hi);
  t->text = "Integer";
  return t;
}

TyPtr read(const std::string& layout) {
  std::vector<Token> ts = toks(layout);
  std::size_t pos = 0;
  std::vector<Token> refs;
  return readTy(ts, pos, refs);
}

Typed typed(TyPtr ty, Token t = W("x"), std::string name = "") {
  Typed r;
  r.ty = std::move(ty);
  r.tok = std::move(t);
  r.name = std::move(name);
  return r;
}

TEST_F(FormulaTypes, ReadTyTable) {
  struct Case {
    const char* layout;
    bool ok;
    TyKind kind;
    const char* text;
    const char* lo;
    const char* hi;
    std::size_t pos;  // where reading stops
  };
  const Case cases[] = {
      {"w:Boolean", true, TyKind::Boolean, "Boolean", "", "", 1},
      {"w:String w:x", true, TyKind::String, "String", "", "", 1},
      {"w:Duration", true, TyKind::Duration, "Duration", "", "", 1},
      {"w:Integer", true, TyKind::Integer, "Integer", "", "", 1},
      {"w:Integer s:[ n:0 s:.. n:10 s:]", true, TyKind::Integer, "Integer [0 .. 10]", "0", "10", 6},
      {"w:Real s:[ n:-1.5 s:.. n:2 s:]", true, TyKind::Real, "Real [-1.5 .. 2]", "-1.5", "2", 6},
      {"w:Integer s:[ n:1 s:.. s:]", true, TyKind::Integer, "Integer [1 ..]", "1", "", 5},
      {"w:Integer s:[ s:.. n:9 s:]", true, TyKind::Integer, "Integer [.. 9]", "", "9", 5},
      {"w:Integer s:[ s:.. s:]", false, TyKind::Unknown, "", "", "", 3},
      {"w:Integer s:[ n:1.2.3 s:.. n:4 s:]", false, TyKind::Unknown, "", "", "", 2},
      {"w:Integer s:[ n:1 s:.. n:4", false, TyKind::Unknown, "", "", "", 5},
      {"w:Integer s:[ n:1 n:4 s:]", false, TyKind::Unknown, "", "", "", 3},
      {"w:Sequence w:of w:Integer", true, TyKind::Sequence, "Sequence of Integer", "", "", 3},
      {"w:Sequence w:Integer", false, TyKind::Unknown, "", "", "", 1},
      {"w:Optional w:Boolean", true, TyKind::Optional, "Optional Boolean", "", "", 2},
      {"w:Optional w:of w:Boolean", true, TyKind::Optional, "Optional of", "", "", 2},
      {"w:Record s:{ w:a s:: w:Integer s:, w:b s:: w:Speed s:}", true, TyKind::Record,
       "Record {a : Integer, b : Speed}", "", "", 10},
      {"w:Record s:{ s:}", false, TyKind::Unknown, "", "", "", 2},
      {"w:Record s:{ w:a s:: w:Integer", false, TyKind::Unknown, "", "", "", 5},
      {"w:Record s:{ w:a s:: w:Integer s:; s:}", false, TyKind::Unknown, "", "", "", 5},
      {"w:Record s:{ w:END s:: w:Integer s:}", false, TyKind::Unknown, "", "", "", 2},
      {"w:Record w:a", false, TyKind::Unknown, "", "", "", 1},
      {"w:Speed", true, TyKind::Ref, "Speed", "", "", 1},
      {"w:END", false, TyKind::Unknown, "", "", "", 0},
      {"w:top-speed", false, TyKind::Unknown, "", "", "", 0},
      {"n:5", false, TyKind::Unknown, "", "", "", 0},
      {"", false, TyKind::Unknown, "", "", "", 0},
  };
  for (const Case& c : cases) {
    std::vector<Token> ts = toks(c.layout);
    std::size_t pos = 0;
    std::vector<Token> refs;
    TyPtr t = readTy(ts, pos, refs);
    EXPECT_EQ(t != nullptr, c.ok) << c.layout;
    EXPECT_EQ(pos, c.pos) << c.layout;
    if (!t || !c.ok) continue;
    EXPECT_EQ(t->kind, c.kind) << c.layout;
    EXPECT_EQ(t->text, c.text) << c.layout;
    EXPECT_EQ(t->lo, c.lo) << c.layout;
    EXPECT_EQ(t->hi, c.hi) << c.layout;
    EXPECT_TRUE(t->name.empty() || t->kind == TyKind::Ref) << c.layout;
  }
}

TEST_F(FormulaTypes, ReadTyCollectsReferencesAndFields) {
  std::vector<Token> ts =
      toks("w:Record s:{ w:a s:: w:Speed s:, w:b s:: w:Sequence w:of w:Optional w:Gear s:}");
  std::size_t pos = 0;
  std::vector<Token> refs;
  TyPtr t = readTy(ts, pos, refs);
  ASSERT_TRUE(t);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].text, "Speed");
  EXPECT_EQ(refs[1].text, "Gear");
  ASSERT_EQ(t->fields.size(), 2u);
  EXPECT_EQ(t->fields[0].first, "a");
  EXPECT_EQ(t->fields[1].second->kind, TyKind::Sequence);
  EXPECT_EQ(t->fields[1].second->elem->kind, TyKind::Optional);
  EXPECT_EQ(t->fields[1].second->elem->elem->name, "Gear");
}

TEST_F(FormulaTypes, ReadTyMakesFreshBaseTypes) {
  TyPtr t = read("w:Boolean");
  ASSERT_TRUE(t);
  EXPECT_NE(t, tyBool());
  EXPECT_EQ(t->kind, tyBool()->kind);
}

TEST_F(FormulaTypes, DeeplyNestedTypeIsUnreadableNotACrash) {
  std::string layout;
  for (int i = 0; i < 100000; ++i) layout += "w:Optional ";
  layout += "w:Boolean";
  EXPECT_EQ(read(layout), nullptr);
  std::string fits;
  for (int i = 0; i < 100; ++i) fits += "w:Optional ";
  fits += "w:Boolean";
  EXPECT_NE(read(fits), nullptr);
}

TEST_F(FormulaTypes, ResolveAndTextTable) {
  auto env = newEnv();
  env->types["Boolean"] = tyBool();
  env->types["Speed"] = intTy("0", "10");
  env->types["Fast"] = refTo("Speed");  // a chain of two
  env->types["Gear"] = enumTy("Gear", {"low", "high"});
  env->types["A"] = refTo("B");  // a cycle
  env->types["B"] = refTo("A");
  env->types["Self"] = refTo("Self");
  env->types["Pt"] = read("w:Record s:{ w:x s:: w:Integer s:}");
  auto named = std::make_shared<Ty>(*env->types["Pt"]);
  named->name = "Point";
  env->types["Point"] = named;
  struct Case {
    TyPtr ty;
    TyKind resolved;
    const char* text;
  };
  const Case cases[] = {
      {nullptr, TyKind::Unknown, "?"},
      {tyUnk(), TyKind::Unknown, "?"},
      {tyBool(), TyKind::Boolean, "Boolean"},
      {tyInt(), TyKind::Integer, "Integer"},
      {tyReal(), TyKind::Real, "Real"},
      {tyDur(), TyKind::Duration, "Duration"},
      {tyStr(), TyKind::String, "String"},
      {tyEvt(), TyKind::Event, "an event"},
      {tyAbsent(), TyKind::Absent, "ABSENT"},
      {refTo("Speed"), TyKind::Integer, "Integer"},  // bounds are not shown
      {refTo("Fast"), TyKind::Integer, "Integer"},
      {refTo("Gear"), TyKind::Enum, "Gear"},
      {refTo("Nowhere"), TyKind::Unknown, "?"},
      {refTo("A"), TyKind::Unknown, "?"},
      {refTo("Self"), TyKind::Unknown, "?"},
      {refTo("Pt"), TyKind::Record, "Record"},
      {refTo("Point"), TyKind::Record, "Point"},
      {wrap(TyKind::Sequence, refTo("Gear")), TyKind::Sequence, "Sequence of Gear"},
      {wrap(TyKind::Optional, refTo("Fast")), TyKind::Optional, "Optional Integer"},
      {wrap(TyKind::Optional, refTo("A")), TyKind::Optional, "Optional ?"},
  };
  for (const Case& c : cases) {
    std::string shown = c.ty ? c.ty->text : "none";
    EXPECT_EQ(resolveTy(*env, c.ty)->kind, c.resolved) << shown;
    EXPECT_EQ(tyText(*env, c.ty), c.text) << shown;
  }
  EXPECT_EQ(env->types["Speed"]->text, "Integer");
  EXPECT_EQ(read("w:Integer s:[ n:0 s:.. n:10 s:]")->text, "Integer [0 .. 10]");
}

TEST_F(FormulaTypes, EventTextFollowsTheLanguage) {
  auto env = newEnv();
  const testutil::LangGuard italian(Lang::Italian);
  EXPECT_EQ(tyText(*env, tyEvt()), "un evento");
}

TEST_F(FormulaTypes, ReferenceChainIsFollowedSixtyFourSteps) {
  // The reference T0 names T1, ..., T(n-1) names Tn, an Integer: n + 1 steps in all.
  for (int n : {63, 64}) {
    auto env = newEnv();
    for (int i = 0; i < n; ++i)
      env->types["T" + std::to_string(i)] = refTo("T" + std::to_string(i + 1));
    env->types["T" + std::to_string(n)] = tyInt();
    EXPECT_EQ(resolveTy(*env, refTo("T0"))->kind, n == 63 ? TyKind::Integer : TyKind::Unknown)
        << n;
  }
}

TEST_F(FormulaTypes, UnwrapLooksThroughOptionals) {
  auto env = newEnv();
  env->types["Flag"] = wrap(TyKind::Optional, tyBool());
  EXPECT_EQ(unwrap(*env, wrap(TyKind::Optional, wrap(TyKind::Optional, tyBool())))->kind,
            TyKind::Boolean);
  EXPECT_EQ(unwrap(*env, wrap(TyKind::Optional, refTo("Flag")))->kind, TyKind::Boolean);
  EXPECT_EQ(unwrap(*env, wrap(TyKind::Sequence, tyBool()))->kind, TyKind::Sequence);
  EXPECT_EQ(unwrap(*env, wrap(TyKind::Optional, nullptr))->kind, TyKind::Unknown);
}

TEST_F(FormulaTypes, TypeThatHoldsItselfEndsAsUnknown) {
  // TYPE T = Optional T and TYPE L = Sequence of L never end when followed naively.
  auto env = newEnv();
  env->types["T"] = wrap(TyKind::Optional, refTo("T"));
  env->types["L"] = wrap(TyKind::Sequence, refTo("L"));
  EXPECT_EQ(unwrap(*env, refTo("T"))->kind, TyKind::Unknown);
  std::string t = tyText(*env, refTo("T"));
  EXPECT_EQ(t.substr(t.size() - 1), "?");
  std::string l = tyText(*env, refTo("L"));
  EXPECT_EQ(l.substr(0, 12), "Sequence of ");
  EXPECT_EQ(l.substr(l.size() - 1), "?");
  EXPECT_FALSE(finiteTy(*env, refTo("T")));
}

TEST_F(FormulaTypes, ShownOfSpacing) {
  struct Case {
    const char* layout;
    std::size_t from, to;
    const char* text;
  };
  const Case cases[] = {
      {"w:f s:( w:a s:, w:b s:)", 0, 6, "f (a, b)"},
      {"w:x s:[ n:1 s:] s:{ w:y s:}", 0, 7, "x [1] {y}"},
      {"w:a w:b w:c", 1, 3, "b c"},
      {"w:a w:b", 1, 1, ""},
      {"s:( s:( w:a", 0, 3, "((a"},
  };
  for (const Case& c : cases) EXPECT_EQ(shownOf(toks(c.layout), c.from, c.to), c.text) << c.layout;
}

TEST_F(FormulaTypes, FiniteTyTable) {
  auto env = newEnv();
  env->types["Small"] = intTy("0", "3");
  env->types["Gear"] = enumTy("Gear", {"low"});
  struct Case {
    TyPtr ty;
    bool finite;
  };
  const Case cases[] = {
      {tyBool(), true},
      {enumTy("Gear", {"low"}), true},
      {refTo("Gear"), true},
      {refTo("Small"), true},
      {intTy("0", ""), false},
      {intTy("", "3"), false},
      {tyInt(), false},
      {wrap(TyKind::Optional, tyBool()), false},
      {tyStr(), false},
      {refTo("Missing"), false},
      {nullptr, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(finiteTy(*env, cases[i].ty), cases[i].finite) << i;
}

TEST_F(FormulaTypes, IsUnitAtTable) {
  std::vector<Token> ts = {N("5", 1), W("s", 1), N("1.5", 1), W("ms", 1), N("2", 1),
                           W("ms", 2), N("1.2.3", 3), W("s", 3), W("x", 3), W("s", 3),
                           N("4", 3), W("sec", 3)};
  const bool expected[] = {false, true, false, true, false, false,
                           false, false, false, false, false, false};
  for (std::size_t i = 0; i < ts.size(); ++i) EXPECT_EQ(isUnitAt(ts, i), expected[i]) << i;
  EXPECT_FALSE(isUnitAt(ts, ts.size()));
}

TEST_F(FormulaTypes, LitTypeTable) {
  auto env = newEnv();
  struct Case {
    std::vector<Token> tokens;  // the number, then what follows
    TyKind kind;
    std::size_t pos;
  };
  const Case cases[] = {
      {{N("5")}, TyKind::Integer, 1},
      {{N("5.0")}, TyKind::Real, 1},
      {{N("30"), W("s")}, TyKind::Duration, 2},
      {{N("2.5"), W("ms")}, TyKind::Duration, 2},
      {{N("5", 1), W("ms", 2)}, TyKind::Integer, 1},  // the unit on the next line is not one
      {{N("5"), W("sec")}, TyKind::Integer, 1},
      {{N("5"), S("+")}, TyKind::Integer, 1},
  };
  for (const Case& c : cases) {
    Parser p(*env, c.tokens);
    p.pos = 1;
    EXPECT_EQ(litType(p, c.tokens[0])->kind, c.kind) << c.tokens[0].text;
    EXPECT_EQ(p.pos, c.pos) << c.tokens[0].text;
  }
}

TEST_F(FormulaTypes, OperandDemands) {
  auto env = newEnv();
  env->types["Flag"] = wrap(TyKind::Optional, tyBool());
  enum Demand { Bool, Num, Dur };
  struct Case {
    Demand demand;
    TyPtr ty;
    const char* msg;  // empty: accepted
  };
  const Case cases[] = {
      {Bool, tyBool(), ""},
      {Bool, tyEvt(), ""},
      {Bool, tyUnk(), ""},
      {Bool, refTo("Missing"), ""},
      {Bool, refTo("Flag"), ""},
      {Bool, tyInt(), "inconsistent type: Boolean needed, Integer found"},
      {Bool, tyAbsent(), "inconsistent type: Boolean needed, ABSENT found"},
      {Num, tyInt(), ""},
      {Num, tyReal(), ""},
      {Num, wrap(TyKind::Optional, tyReal()), ""},
      {Num, tyDur(), "inconsistent type: a number needed, Duration found"},
      {Num, tyEvt(), "inconsistent type: a number needed, an event found"},
      {Dur, tyDur(), ""},
      {Dur, tyUnk(), ""},
      {Dur, tyInt(), "inconsistent type: Duration needed, Integer found"},
      {Dur, wrap(TyKind::Optional, tyStr()), "inconsistent type: Duration needed, Optional String found"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Parser p(*env, {});
    Typed t = typed(c.ty, W("v", 4, 7));
    if (c.demand == Bool) needBool(p, t);
    if (c.demand == Num) needNum(p, t);
    if (c.demand == Dur) needDur(p, t);
    if (std::string(c.msg).empty()) {
      EXPECT_TRUE(p.diags.empty()) << i;
      continue;
    }
    ASSERT_EQ(p.diags.size(), 1u) << i;
    EXPECT_EQ(errorCodeWord(p.diags[0].code), "E25") << i;
    EXPECT_EQ(p.diags[0].msg, c.msg) << i;
    EXPECT_EQ(p.diags[0].line, 4) << i;
    EXPECT_EQ(p.diags[0].col, 7) << i;
    EXPECT_FALSE(p.diags[0].form) << i;
  }
}

TEST_F(FormulaTypes, BareNameAsConditionIsReportedOnce) {
  auto env = newEnv();
  Parser p(*env, {});
  Typed t = typed(tyInt(), W("Pump", 2, 3));
  t.bareName = true;
  needBool(p, t);
  ASSERT_EQ(p.diags.size(), 1u);
  EXPECT_EQ(errorCodeWord(p.diags[0].code), "E24");
  EXPECT_EQ(p.diags[0].msg,
            "in an entity the names of the CSCs are written with the connector in front: Pump");
}

TEST_F(FormulaTypes, CheckIndexTable) {
  auto env = newEnv();
  env->types["Gear"] = enumTy("Gear", {"low", "high"});
  env->types["Side"] = enumTy("Side", {"left"});
  struct Case {
    TyPtr want;
    TyPtr got;
    bool mismatch;
  };
  const Case cases[] = {
      {refTo("Gear"), refTo("Gear"), false},
      {refTo("Gear"), refTo("Side"), true},
      {refTo("Gear"), tyInt(), true},
      {tyBool(), tyBool(), false},
      {tyBool(), tyEvt(), true},
      {intTy("0", "3"), tyInt(), false},  // bounds are not compared
      {intTy("0", "3"), tyReal(), true},
      {intTy("0", "3"), wrap(TyKind::Optional, tyInt()), false},
      {refTo("Gear"), tyUnk(), false},
      {refTo("Missing"), tyStr(), false},
      {tyStr(), tyInt(), false},  // other kinds are not checked
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Parser p(*env, {});
    checkIndex(p, typed(tyInt(), W("speed"), "speed"), c.want, typed(c.got, W("k", 3, 9)));
    ASSERT_EQ(p.diags.size(), c.mismatch ? 1u : 0u) << i;
    if (!c.mismatch) continue;
    EXPECT_EQ(errorCodeWord(p.diags[0].code), "E29");
    EXPECT_EQ(p.diags[0].line, 3);
    EXPECT_EQ(p.diags[0].col, 9);
    EXPECT_EQ(p.diags[0].msg, "index of speed not of type " + tyText(*env, c.want) + ": k");
  }
}

TEST_F(FormulaTypes, ParseFiniteTable) {
  auto env = newEnv();
  env->types["Gear"] = enumTy("Gear", {"low"});
  env->types["Count"] = tyInt();
  struct Case {
    std::vector<Token> tokens;
    bool fails;
    TyKind kind;
    bool reported;
  };
  const Case cases[] = {
      {{W("Boolean")}, false, TyKind::Boolean, false},
      {{W("Gear")}, false, TyKind::Enum, false},
      {{W("Count")}, false, TyKind::Integer, true},  // not finite: reported, still returned
      {{W("Integer")}, false, TyKind::Unknown, true},
      {{W("Nothing")}, false, TyKind::Unknown, true},
      {{W("END")}, true, TyKind::Unknown, false},
      {{W("a-b")}, true, TyKind::Unknown, false},
      {{N("3")}, true, TyKind::Unknown, false},
      {{}, true, TyKind::Unknown, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Parser p(*env, c.tokens);
    if (c.fails) {
      EXPECT_THROW(parseFinite(p, "i"), Fail) << i;
      continue;
    }
    TyPtr t = parseFinite(p, "i");
    EXPECT_EQ(t->kind, c.kind) << i;
    EXPECT_EQ(p.pos, 1u) << i;
    ASSERT_EQ(p.diags.size(), c.reported ? 1u : 0u) << i;
    if (c.reported) {
      EXPECT_EQ(errorCodeWord(p.diags[0].code), "E29");
      EXPECT_EQ(p.diags[0].msg,
                "the type of the index of i is not finite: " + c.tokens[0].text);
    }
  }
}

}  // namespace

namespace {

TEST_F(FormulaTypes, LexedTypesAndLiterals) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"Integer[0..10]", "Integer [0 .. 10]"},
      {"Real [ -1.5 .. ]", "Real [-1.5 ..]"},
      {"Sequence of Optional Gear", "Sequence of Optional Gear"},
      {"Record{a:Integer,b:Real[..1]}", "Record {a : Integer, b : Real [.. 1]}"},
  };
  for (const Case& c : cases) {
    std::vector<Token> ts = lex(c.text).tokens;
    std::size_t pos = 0;
    std::vector<Token> refs;
    TyPtr t = readTy(ts, pos, refs);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(pos, ts.size()) << c.text;
    EXPECT_EQ(t->text, c.shown) << c.text;
  }

  auto env = newEnv();
  std::vector<Token> ts = lex("5\nms").tokens;
  Parser p(*env, ts);
  p.pos = 1;
  EXPECT_EQ(litType(p, ts[0])->kind, TyKind::Integer);
  ASSERT_TRUE(has(p));
  EXPECT_EQ(cur(p).text, "ms");
}

}  // namespace
