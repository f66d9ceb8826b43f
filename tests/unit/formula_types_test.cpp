/*
 * Exercises the type layer of the formula checker: reading a type from tokens, following names
 * through an Env, showing a type as text, and the demands a Parser puts on literals, operands and
 * indexes. Types are built by small helpers or read from compact layouts, put into `env->types`
 * where a name has to lead to them, and handed to the function under test. Where a function
 * reports findings, a row gets its own Parser, so the diagnostics counted belong to that row
 * alone. Tables stream a layout, text or row number into many of their checks to tell which row
 * failed.
 */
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

// Holds no state. It gives the tests a common suite name, and whatever a test needs is made in its
// own body.
class FormulaTypes : public ::testing::Test {};

// Nothing is looked up here, so the name may be missing from `env->types` or lead back to itself,
// which the cycle rows depend on.
TyPtr refTo(const std::string& name) {
  auto t = std::make_shared<Ty>();
  t->kind = TyKind::Ref;
  t->name = name;
  t->text = name;
  return t;
}

// Sets no `text` and takes a null `elem` as it is; the unwrap test uses that for an Optional with
// nothing inside.
TyPtr wrap(TyKind kind, TyPtr elem) {
  auto t = std::make_shared<Ty>();
  t->kind = kind;
  t->elem = std::move(elem);
  return t;
}

// Sets no `text`, so once a reference has been resolved to this enum, only its name is there to be
// shown.
TyPtr enumTy(const std::string& name, std::vector<std::string> values) {
  auto t = std::make_shared<Ty>();
  t->kind = TyKind::Enum;
  t->name = name;
  t->values = std::move(values);
  return t;
}

// Bounds are kept as strings, the way readTy stores them, and `text` stays plain `Integer`
// whatever they are.
TyPtr intTy(std::string lo, std::string hi) {
  auto t = std::make_shared<Ty>();
  t->kind = TyKind::Integer;
  t->lo = std::move(lo);
  t->hi = std::move(hi);
  t->text = "Integer";
  return t;
}

// Gives null when the layout is not a readable type. The stop position and the collected
// references are dropped, so tests that check those call readTy themselves.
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

// The stop position is checked for failed reads as well: it stays at the token that could not be
// used and does not go back to the start. `Integer [ 1 4 ]` stops at 3, on the `4` that stands
// where `..` is needed, and a range without its closing bracket stops at 5, the end of the tokens.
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
  // `Sequence` demands `of` and fails at 1 without it. `Optional` takes no `of`, so `Optional of
  // Boolean` reads `of` as the name of a type and stops at 2 with `Boolean` unread. A plain word
  // such as `Speed` becomes a reference without any lookup, while `END` and `top-speed` are
  // refused as names. A range needs at least one bound, and a Record at least one field.
  const Case cases[] = {
      {.layout = "w:Boolean",
       .ok = true,
       .kind = TyKind::Boolean,
       .text = "Boolean",
       .lo = "",
       .hi = "",
       .pos = 1},
      {.layout = "w:String w:x",
       .ok = true,
       .kind = TyKind::String,
       .text = "String",
       .lo = "",
       .hi = "",
       .pos = 1},
      {.layout = "w:Duration",
       .ok = true,
       .kind = TyKind::Duration,
       .text = "Duration",
       .lo = "",
       .hi = "",
       .pos = 1},
      {.layout = "w:Integer",
       .ok = true,
       .kind = TyKind::Integer,
       .text = "Integer",
       .lo = "",
       .hi = "",
       .pos = 1},
      {.layout = "w:Integer s:[ n:0 s:.. n:10 s:]",
       .ok = true,
       .kind = TyKind::Integer,
       .text = "Integer [0 .. 10]",
       .lo = "0",
       .hi = "10",
       .pos = 6},
      {.layout = "w:Real s:[ n:-1.5 s:.. n:2 s:]",
       .ok = true,
       .kind = TyKind::Real,
       .text = "Real [-1.5 .. 2]",
       .lo = "-1.5",
       .hi = "2",
       .pos = 6},
      {.layout = "w:Integer s:[ n:1 s:.. s:]",
       .ok = true,
       .kind = TyKind::Integer,
       .text = "Integer [1 ..]",
       .lo = "1",
       .hi = "",
       .pos = 5},
      {.layout = "w:Integer s:[ s:.. n:9 s:]",
       .ok = true,
       .kind = TyKind::Integer,
       .text = "Integer [.. 9]",
       .lo = "",
       .hi = "9",
       .pos = 5},
      {.layout = "w:Integer s:[ s:.. s:]",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 3},
      {.layout = "w:Integer s:[ n:1.2.3 s:.. n:4 s:]",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 2},
      {.layout = "w:Integer s:[ n:1 s:.. n:4",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 5},
      {.layout = "w:Integer s:[ n:1 n:4 s:]",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 3},
      {.layout = "w:Sequence w:of w:Integer",
       .ok = true,
       .kind = TyKind::Sequence,
       .text = "Sequence of Integer",
       .lo = "",
       .hi = "",
       .pos = 3},
      {.layout = "w:Sequence w:Integer",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 1},
      {.layout = "w:Optional w:Boolean",
       .ok = true,
       .kind = TyKind::Optional,
       .text = "Optional Boolean",
       .lo = "",
       .hi = "",
       .pos = 2},
      {.layout = "w:Optional w:of w:Boolean",
       .ok = true,
       .kind = TyKind::Optional,
       .text = "Optional of",
       .lo = "",
       .hi = "",
       .pos = 2},
      {.layout = "w:Record s:{ w:a s:: w:Integer s:, w:b s:: w:Speed s:}",
       .ok = true,
       .kind = TyKind::Record,
       .text = "Record {a : Integer, b : Speed}",
       .lo = "",
       .hi = "",
       .pos = 10},
      {.layout = "w:Record s:{ s:}",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 2},
      {.layout = "w:Record s:{ w:a s:: w:Integer",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 5},
      {.layout = "w:Record s:{ w:a s:: w:Integer s:; s:}",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 5},
      {.layout = "w:Record s:{ w:END s:: w:Integer s:}",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 2},
      {.layout = "w:Record w:a",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 1},
      {.layout = "w:Speed",
       .ok = true,
       .kind = TyKind::Ref,
       .text = "Speed",
       .lo = "",
       .hi = "",
       .pos = 1},
      {.layout = "w:END",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 0},
      {.layout = "w:top-speed",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 0},
      {.layout = "n:5",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 0},
      {.layout = "",
       .ok = false,
       .kind = TyKind::Unknown,
       .text = "",
       .lo = "",
       .hi = "",
       .pos = 0},
  };
  for (const Case& c : cases) {
    std::vector<Token> ts = toks(c.layout);
    std::size_t pos = 0;
    std::vector<Token> refs;
    TyPtr t = readTy(ts, pos, refs);
    EXPECT_EQ(t != nullptr, c.ok) << c.layout;
    EXPECT_EQ(pos, c.pos) << c.layout;
    // A failing row's kind and texts are not compared. Testing `t` as well keeps an unexpected
    // null from being dereferenced, because the EXPECT above lets the loop go on.
    if (!t || !c.ok) continue;
    EXPECT_EQ(t->kind, c.kind) << c.layout;
    EXPECT_EQ(t->text, c.text) << c.layout;
    EXPECT_EQ(t->lo, c.lo) << c.layout;
    EXPECT_EQ(t->hi, c.hi) << c.layout;
    // Reading gives a name to references alone. A Record stays nameless until someone sets the
    // name on it, as ResolveAndTextTable does for `Point`.
    EXPECT_TRUE(t->name.empty() || t->kind == TyKind::Ref) << c.layout;
  }
}

// `refs` receives the named types in reading order and at any depth: `Speed` stands directly in
// field `a`, `Gear` lies under two wrappers in `b`. The words `Sequence` and `Optional` are not
// collected, hence the count of two.
TEST_F(FormulaTypes, ReadTyCollectsReferencesAndFields) {
  std::vector<Token> ts =
      toks("w:Record s:{ w:a s:: w:Speed s:, w:b s:: w:Sequence w:of w:Optional w:Gear s:}");
  std::size_t pos = 0;
  std::vector<Token> refs;
  TyPtr t = readTy(ts, pos, refs);
  // These are ASSERTs because the lines below index into `refs` and the fields and follow `elem`,
  // which a failed read would not have filled.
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

// Compares pointers, not contents: the type read from tokens is a different object from the one
// tyBool() returns, though of the same kind. Code that wants to recognise a Boolean therefore has
// to look at `kind`, not at identity.
TEST_F(FormulaTypes, ReadTyMakesFreshBaseTypes) {
  TyPtr t = read("w:Boolean");
  ASSERT_TRUE(t);
  EXPECT_NE(t, tyBool());
  EXPECT_EQ(t->kind, tyBool()->kind);
}

// Reading has to limit its depth: 100,000 wrappers must give null instead of running out of stack,
// while 100 must still be read. The test leaves open where between the two the limit lies.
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
  // The record is copied before it is named. Naming the shared object would give `Pt` the name
  // too, and its row would no longer show `Record`.
  auto named = std::make_shared<Ty>(*env->types["Pt"]);
  named->name = "Point";
  env->types["Point"] = named;
  struct Case {
    TyPtr ty;
    TyKind resolved;
    const char* text;
  };
  // A null type, a missing name and a cycle all resolve to an Unknown type object, shown as `?`,
  // so the result of resolveTy can be dereferenced for each of them. A wrapper resolves to itself
  // and only its text looks inside: an Optional around the cyclic `A` is still Optional and shows
  // `Optional ?`.
  const Case cases[] = {
      {.ty = nullptr, .resolved = TyKind::Unknown, .text = "?"},
      {.ty = tyUnk(), .resolved = TyKind::Unknown, .text = "?"},
      {.ty = tyBool(), .resolved = TyKind::Boolean, .text = "Boolean"},
      {.ty = tyInt(), .resolved = TyKind::Integer, .text = "Integer"},
      {.ty = tyReal(), .resolved = TyKind::Real, .text = "Real"},
      {.ty = tyDur(), .resolved = TyKind::Duration, .text = "Duration"},
      {.ty = tyStr(), .resolved = TyKind::String, .text = "String"},
      {.ty = tyEvt(), .resolved = TyKind::Event, .text = "an event"},
      {.ty = tyAbsent(), .resolved = TyKind::Absent, .text = "ABSENT"},
      {.ty = refTo("Speed"),
       .resolved = TyKind::Integer,
       .text = "Integer"},  // bounds are not shown
      {.ty = refTo("Fast"), .resolved = TyKind::Integer, .text = "Integer"},
      {.ty = refTo("Gear"), .resolved = TyKind::Enum, .text = "Gear"},
      {.ty = refTo("Nowhere"), .resolved = TyKind::Unknown, .text = "?"},
      {.ty = refTo("A"), .resolved = TyKind::Unknown, .text = "?"},
      {.ty = refTo("Self"), .resolved = TyKind::Unknown, .text = "?"},
      {.ty = refTo("Pt"), .resolved = TyKind::Record, .text = "Record"},
      {.ty = refTo("Point"), .resolved = TyKind::Record, .text = "Point"},
      {.ty = wrap(TyKind::Sequence, refTo("Gear")),
       .resolved = TyKind::Sequence,
       .text = "Sequence of Gear"},
      {.ty = wrap(TyKind::Optional, refTo("Fast")),
       .resolved = TyKind::Optional,
       .text = "Optional Integer"},
      {.ty = wrap(TyKind::Optional, refTo("A")),
       .resolved = TyKind::Optional,
       .text = "Optional ?"},
  };
  for (const Case& c : cases) {
    // The first row has a null type, so the label for failures must not touch `text` unchecked.
    std::string shown = c.ty ? c.ty->text : "none";
    EXPECT_EQ(resolveTy(*env, c.ty)->kind, c.resolved) << shown;
    EXPECT_EQ(tyText(*env, c.ty), c.text) << shown;
  }
  // A type's own `text` depends on who made it: readTy writes the bounds into it, while intTy
  // leaves them out even though `Speed` has both.
  EXPECT_EQ(env->types["Speed"]->text, "Integer");
  EXPECT_EQ(read("w:Integer s:[ n:0 s:.. n:10 s:]")->text, "Integer [0 .. 10]");
}

// The tables in this file expect English texts without choosing a language, so Italian must not
// outlast this test; that is why it is set through a guard object local to the body.
TEST_F(FormulaTypes, EventTextFollowsTheLanguage) {
  auto env = newEnv();
  const testutil::LangGuard italian(Lang::Italian);
  EXPECT_EQ(tyText(*env, tyEvt()), "un evento");
}

// With n = 63 the names looked up are T0 to T63, 64 of them, and the last gives the Integer. With
// n = 64 a 65th lookup would be needed, and the result is Unknown, the same answer as for a cycle,
// although this chain does end.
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

// Removing an Optional and resolving a name have to take turns: an Optional around `Flag` reaches
// Boolean only when `Flag` is resolved and the Optional found there is removed too. A Sequence
// stops the walk, and an Optional holding null gives an Unknown type, not a null pointer.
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
  // Removing the Optional leads straight back to `T`, so unwrap has to give up at some point and
  // answer Unknown.
  EXPECT_EQ(unwrap(*env, refTo("T"))->kind, TyKind::Unknown);
  std::string t = tyText(*env, refTo("T"));
  // How often `Optional` is repeated before the text is cut off is not fixed here, so only the
  // closing `?` is checked. An empty text would make `substr` throw, which also fails the test.
  EXPECT_EQ(t.substr(t.size() - 1), "?");
  std::string l = tyText(*env, refTo("L"));
  // 12 is the length of `Sequence of ` with its last space.
  EXPECT_EQ(l.substr(0, 12), "Sequence of ");
  EXPECT_EQ(l.substr(l.size() - 1), "?");
  EXPECT_FALSE(finiteTy(*env, refTo("T")));
}

// The range takes in `from` and leaves out `to`, so equal ends give an empty text. Tokens are
// joined by one space, except after an opening bracket and before a closing bracket or a comma:
// six tokens become `f (a, b)`, and two opening brackets in a row stay together as `((a`.
TEST_F(FormulaTypes, ShownOfSpacing) {
  struct Case {
    const char* layout;
    std::size_t from, to;
    const char* text;
  };
  const Case cases[] = {
      {.layout = "w:f s:( w:a s:, w:b s:)", .from = 0, .to = 6, .text = "f (a, b)"},
      {.layout = "w:x s:[ n:1 s:] s:{ w:y s:}", .from = 0, .to = 7, .text = "x [1] {y}"},
      {.layout = "w:a w:b w:c", .from = 1, .to = 3, .text = "b c"},
      {.layout = "w:a w:b", .from = 1, .to = 1, .text = ""},
      {.layout = "s:( s:( w:a", .from = 0, .to = 3, .text = "((a"},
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
  // A Boolean, an enum and an Integer with both bounds are finite; one open side is enough to
  // refuse an Integer. Names are resolved first, so `Small` passes through its bounds 0 and 3.
  // Optional is not looked through here, unlike in unwrap, so an Optional Boolean is refused. A
  // missing name and a null type give false.
  const Case cases[] = {
      {.ty = tyBool(), .finite = true},
      {.ty = enumTy("Gear", {"low"}), .finite = true},
      {.ty = refTo("Gear"), .finite = true},
      {.ty = refTo("Small"), .finite = true},
      {.ty = intTy("0", ""), .finite = false},
      {.ty = intTy("", "3"), .finite = false},
      {.ty = tyInt(), .finite = false},
      {.ty = wrap(TyKind::Optional, tyBool()), .finite = false},
      {.ty = tyStr(), .finite = false},
      {.ty = refTo("Missing"), .finite = false},
      {.ty = nullptr, .finite = false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(finiteTy(*env, cases[i].ty), cases[i].finite) << i;
}

TEST_F(FormulaTypes, IsUnitAtTable) {
  std::vector<Token> ts = {N("5", 1), W("s", 1), N("1.5", 1), W("ms", 1), N("2", 1),
                           W("ms", 2), N("1.2.3", 3), W("s", 3), W("x", 3), W("s", 3),
                           N("4", 3), W("sec", 3)};
  // The true entries are `s` after `5` and `ms` after `1.5`. The words at 5, 7, 9 and 11 fail for
  // different reasons: the number stands on the line before, `1.2.3` is not a well-formed number,
  // the token before is a word, and `sec` is not a unit.
  const bool expected[] = {false, true, false, true, false, false,
                           false, false, false, false, false, false};
  for (std::size_t i = 0; i < ts.size(); ++i) EXPECT_EQ(isUnitAt(ts, i), expected[i]) << i;
  // The position just past the last token must give false without being read, so a number at the
  // very end of a formula can be asked about too.
  EXPECT_FALSE(isUnitAt(ts, ts.size()));
}

TEST_F(FormulaTypes, LitTypeTable) {
  auto env = newEnv();
  struct Case {
    std::vector<Token> tokens;  // the number, then what follows
    TyKind kind;
    std::size_t pos;
  };
  // The decimal point makes a number Real even when its value is whole, as in `5.0`. A unit
  // outweighs both forms: `30 s` and `2.5 ms` are Durations.
  const Case cases[] = {
      {.tokens = {N("5")}, .kind = TyKind::Integer, .pos = 1},
      {.tokens = {N("5.0")}, .kind = TyKind::Real, .pos = 1},
      {.tokens = {N("30"), W("s")}, .kind = TyKind::Duration, .pos = 2},
      {.tokens = {N("2.5"), W("ms")}, .kind = TyKind::Duration, .pos = 2},
      {.tokens = {N("5", 1), W("ms", 2)},
       .kind = TyKind::Integer,
       .pos = 1},  // the unit on the next line is not one
      {.tokens = {N("5"), W("sec")}, .kind = TyKind::Integer, .pos = 1},
      {.tokens = {N("5"), S("+")}, .kind = TyKind::Integer, .pos = 1},
  };
  for (const Case& c : cases) {
    Parser p(*env, c.tokens);
    // litType expects the number to be consumed already, so the position is moved past it by hand.
    // It goes further only when it takes a unit: `30 s` ends at 2, `5 sec` at 1.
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
  // Unknown types and names that lead nowhere are accepted, so a name that could not be resolved
  // does not draw a second finding here; ABSENT is not treated that way. An event serves as a
  // condition but not as a number. Optional is looked through when deciding, yet the message shows
  // the whole type, as in `Optional String found`.
  const Case cases[] = {
      {.demand = Bool, .ty = tyBool(), .msg = ""},
      {.demand = Bool, .ty = tyEvt(), .msg = ""},
      {.demand = Bool, .ty = tyUnk(), .msg = ""},
      {.demand = Bool, .ty = refTo("Missing"), .msg = ""},
      {.demand = Bool, .ty = refTo("Flag"), .msg = ""},
      {.demand = Bool, .ty = tyInt(), .msg = "inconsistent type: Boolean needed, Integer found"},
      {.demand = Bool, .ty = tyAbsent(), .msg = "inconsistent type: Boolean needed, ABSENT found"},
      {.demand = Num, .ty = tyInt(), .msg = ""},
      {.demand = Num, .ty = tyReal(), .msg = ""},
      {.demand = Num, .ty = wrap(TyKind::Optional, tyReal()), .msg = ""},
      {.demand = Num, .ty = tyDur(), .msg = "inconsistent type: a number needed, Duration found"},
      {.demand = Num, .ty = tyEvt(), .msg = "inconsistent type: a number needed, an event found"},
      {.demand = Dur, .ty = tyDur(), .msg = ""},
      {.demand = Dur, .ty = tyUnk(), .msg = ""},
      {.demand = Dur, .ty = tyInt(), .msg = "inconsistent type: Duration needed, Integer found"},
      {.demand = Dur,
       .ty = wrap(TyKind::Optional, tyStr()),
       .msg = "inconsistent type: Duration needed, Optional String found"},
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
    // An ASSERT ends the whole test, not just this row, because `p.diags[0]` is read right after
    // it.
    ASSERT_EQ(p.diags.size(), 1u) << i;
    EXPECT_EQ(errorCodeWord(p.diags[0].code), "E25") << i;
    EXPECT_EQ(p.diags[0].msg, c.msg) << i;
    EXPECT_EQ(p.diags[0].line, 4) << i;
    EXPECT_EQ(p.diags[0].col, 7) << i;
    EXPECT_FALSE(p.diags[0].form) << i;
  }
}

// The flag replaces the finding instead of adding one: the same Integer without `bareName` draws
// an E25 type mismatch in the table above, while here only E24 is left.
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
  // Enums must be the same one, so `Side` is refused for `Gear` although both are enums. An
  // Integer index takes an Integer, also inside an Optional, but not a Real. An event is refused
  // for a Boolean index, although needBool accepts it as a condition. An unknown type on either
  // side draws no finding.
  const Case cases[] = {
      {.want = refTo("Gear"), .got = refTo("Gear"), .mismatch = false},
      {.want = refTo("Gear"), .got = refTo("Side"), .mismatch = true},
      {.want = refTo("Gear"), .got = tyInt(), .mismatch = true},
      {.want = tyBool(), .got = tyBool(), .mismatch = false},
      {.want = tyBool(), .got = tyEvt(), .mismatch = true},
      {.want = intTy("0", "3"), .got = tyInt(), .mismatch = false},  // bounds are not compared
      {.want = intTy("0", "3"), .got = tyReal(), .mismatch = true},
      {.want = intTy("0", "3"), .got = wrap(TyKind::Optional, tyInt()), .mismatch = false},
      {.want = refTo("Gear"), .got = tyUnk(), .mismatch = false},
      {.want = refTo("Missing"), .got = tyStr(), .mismatch = false},
      {.want = tyStr(), .got = tyInt(), .mismatch = false},  // other kinds are not checked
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
    // The wanted type goes through tyText, so for the index from 0 to 3 the message says `Integer`
    // without its range.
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
  // There are three outcomes. A finite type is returned silently; a usable name whose type is not
  // finite or not known is reported and still consumed, so parsing can go on; a token that cannot
  // be a type name, or no token at all, throws Fail. `Count`, declared as an Integer, keeps its
  // kind when reported, while the bare word `Integer` comes back as Unknown.
  const Case cases[] = {
      {.tokens = {W("Boolean")}, .fails = false, .kind = TyKind::Boolean, .reported = false},
      {.tokens = {W("Gear")}, .fails = false, .kind = TyKind::Enum, .reported = false},
      {.tokens = {W("Count")},
       .fails = false,
       .kind = TyKind::Integer,
       .reported = true},  // not finite: reported, still returned
      {.tokens = {W("Integer")}, .fails = false, .kind = TyKind::Unknown, .reported = true},
      {.tokens = {W("Nothing")}, .fails = false, .kind = TyKind::Unknown, .reported = true},
      {.tokens = {W("END")}, .fails = true, .kind = TyKind::Unknown, .reported = false},
      {.tokens = {W("a-b")}, .fails = true, .kind = TyKind::Unknown, .reported = false},
      {.tokens = {N("3")}, .fails = true, .kind = TyKind::Unknown, .reported = false},
      {.tokens = {}, .fails = true, .kind = TyKind::Unknown, .reported = false},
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
    // One token is consumed in the reported rows too, so the caller goes on behind the type name
    // in both cases.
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

// Runs the real lexer where the other tests use hand-built tokens. `Integer[0..10]` has no spaces,
// so the lexer must part `0`, `..` and `10` by itself, and the shown text gets its spacing from
// readTy, not from the source.
TEST_F(FormulaTypes, LexedTypesAndLiterals) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {.text = "Integer[0..10]", .shown = "Integer [0 .. 10]"},
      {.text = "Real [ -1.5 .. ]", .shown = "Real [-1.5 ..]"},
      {.text = "Sequence of Optional Gear", .shown = "Sequence of Optional Gear"},
      {.text = "Record{a:Integer,b:Real[..1]}", .shown = "Record {a : Integer, b : Real [.. 1]}"},
  };
  for (const Case& c : cases) {
    std::vector<Token> ts = lex(c.text).tokens;
    std::size_t pos = 0;
    std::vector<Token> refs;
    TyPtr t = readTy(ts, pos, refs);
    ASSERT_TRUE(t) << c.text;
    // Reading must use up the tokens completely; without this check, a type that ended early could
    // leave a tail unnoticed.
    EXPECT_EQ(pos, ts.size()) << c.text;
    EXPECT_EQ(t->text, c.shown) << c.text;
  }

  auto env = newEnv();
  // The line break keeps `ms` from being the unit of `5`: the literal stays an Integer, and `ms`
  // is left as the current token for whatever is read next.
  std::vector<Token> ts = lex("5\nms").tokens;
  Parser p(*env, ts);
  p.pos = 1;
  EXPECT_EQ(litType(p, ts[0])->kind, TyKind::Integer);
  // Asserted first, so that `cur` is asked only when a token is left.
  ASSERT_TRUE(has(p));
  EXPECT_EQ(cur(p).text, "ms");
}

}  // namespace
