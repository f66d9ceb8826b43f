/*
 * Pins down the small token-level decisions that statement reading rests on: whether a declaration
 * continues past its last token, which tokens count as names or numbers, and how an element such
 * as A.B is split. Source text goes through the real lexer first, so these tests also depend on
 * how it cuts tokens. The variant test needs no lexer and works on a hand-built list of entries
 * that are referred to by number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/tokentests.h"
#include "check/variants.h"
#include "lex.h"
#include "testi.h"

namespace {

Statement statementOf(const std::string& text) {
  Statement st;
  st.line = 1;
  st.tokens = lex(text).tokens;
  return st;
}

// A statement is open when a bracket is still unclosed or when its last token demands a
// continuation, such as THEN, a comma or an arrow. Surplus closing brackets do not open it, a
// bracket inside a string does not count, and keywords are case-sensitive: "x AND" is open while
// "x and" is not.
TEST(DeclIsOpen, Table) {
  struct Case {
    const char* text;
    bool open;
  } cases[] = {
      {.text = "GUARANTEE g: ALWAYS (a", .open = true},
      {.text = "GUARANTEE g: ALWAYS (a)", .open = false},
      {.text = "a)", .open = false},
      {.text = "(a))", .open = false},
      {.text = "f(a, [b, {c", .open = true},
      {.text = "x \"(\"", .open = false},
      {.text = "x ->", .open = true},
      {.text = "x :=", .open = true},
      {.text = "x ..", .open = false},
      {.text = "x and", .open = false},
      {.text = "x AND", .open = true},
      {.text = "x OR", .open = true},
      {.text = "x NOT", .open = true},
      {.text = "x IN", .open = true},
      {.text = "x THEN", .open = true},
      {.text = "x WITHIN", .open = true},
      {.text = "x IMPLIES", .open = true},
      {.text = "x ,", .open = true},
      {.text = "x =", .open = true},
      {.text = "x <>", .open = true},
      {.text = "x <=", .open = true},
      {.text = "x >=", .open = true},
      {.text = "x ;", .open = true},
      {.text = "x ^", .open = true},
      {.text = "x .", .open = false},
      {.text = "x 3", .open = false},
      {.text = "x \"s\"", .open = false},
      {.text = "x @", .open = false},
  };
  for (const Case& c : cases) EXPECT_EQ(declIsOpen(statementOf(c.text)), c.open) << c.text;
}

TEST(DeclIsOpen, TrackerAgreesAfterEveryToken) {
  // OpenTracker works token by token while declIsOpen rescans the whole prefix, so they must give
  // the same answer at each step. The tail ") ( x" makes them agree on how an unmatched close
  // affects a later open bracket.
  Statement st = statementOf("GUARANTEE g: (a AND (b OR c)) IMPLIES [d, e] -> f ) ( x");
  OpenTracker tracker;
  Statement prefix;
  for (const Token& t : st.tokens) {
    tracker.add(t);
    prefix.tokens.push_back(t);
    EXPECT_EQ(tracker.isOpen(), declIsOpen(prefix)) << t.text;
  }
  tracker.reset();
  EXPECT_FALSE(tracker.isOpen());
}

TEST(TokenTests, NamesNumbersAndKinds) {
  std::vector<Token> t = lex("Pump-2 VERSION -3 3 abc").tokens;
  // Pump-2 and -3 must each arrive as one token, otherwise the indexes used below would shift.
  ASSERT_EQ(t.size(), 5u);
  EXPECT_TRUE(isIdTok(t[0]));
  EXPECT_FALSE(isIdTok(t[1]));
  EXPECT_FALSE(isIdTok(t[3]));
  EXPECT_TRUE(isIdTok("abc"));
  EXPECT_FALSE(isIdTok("GUARANTEE"));
  EXPECT_FALSE(isUnsigned(t[2]));
  EXPECT_TRUE(isUnsigned(t[3]));
  EXPECT_FALSE(isUnsigned(t[4]));
  EXPECT_TRUE(isUnsigned("3"));
  EXPECT_FALSE(isUnsigned("-3"));
  EXPECT_EQ(blockWord(BlockInfo{}.kind), "CSC");
  EXPECT_EQ(blockWord(BlockKind::View), "REFINEMENT VIEW");
  EXPECT_EQ(blockWord(BlockKind::Entity), "ENTITY");
  EXPECT_EQ(kindName(DeclKind::Capability), "CAPABILITY");
  EXPECT_EQ(kindName(DeclKind::Event), "EVENT");
  EXPECT_EQ(kindName(DeclKind::State), "STATE");
  EXPECT_EQ(kindName(DeclKind::Define), "");
  std::vector<std::string> list = {"a", "ab", "a"};
  EXPECT_EQ(find(list, "a"), 0);
  EXPECT_EQ(find(list, "ab"), 1);
  EXPECT_EQ(find(list, "b"), -1);
  std::string report;
  ln(report, "x");
  ln(report, "");
  EXPECT_EQ(report, "x\n\n");
}

// A point must be followed by a name, so "A.3" and "A." fail, and the position then stays at 2,
// past the point, instead of going back to 0. In "A..B" the double point is not a qualifier, so
// reading stops after A at position 1 and succeeds.
TEST(ParseElem, Table) {
  struct Case {
    const char* text;
    bool ok;
    std::size_t pos;  // position afterwards
    const char* first;
    const char* second;
    bool qualified;
  } cases[] = {
      {.text = "A.B", .ok = true, .pos = 3, .first = "A", .second = "B", .qualified = true},
      {.text = "A , B", .ok = true, .pos = 1, .first = "A", .second = "", .qualified = false},
      {.text = "A", .ok = true, .pos = 1, .first = "A", .second = "", .qualified = false},
      {.text = "A.B.C", .ok = true, .pos = 3, .first = "A", .second = "B", .qualified = true},
      {.text = "A..B", .ok = true, .pos = 1, .first = "A", .second = "", .qualified = false},
      {.text = "A.3", .ok = false, .pos = 2, .first = "A", .second = "", .qualified = false},
      {.text = "A.", .ok = false, .pos = 2, .first = "A", .second = "", .qualified = false},
      {.text = "A-b.C", .ok = false, .pos = 0, .first = "", .second = "", .qualified = false},
      {.text = "END", .ok = false, .pos = 0, .first = "", .second = "", .qualified = false},
      {.text = "", .ok = false, .pos = 0, .first = "", .second = "", .qualified = false},
  };
  for (const Case& c : cases) {
    std::vector<Token> t = lex(c.text).tokens;
    std::size_t pos = 0;
    Token first, second;
    bool qualified = false;
    EXPECT_EQ(parseElem(t, pos, first, second, qualified), c.ok) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
    EXPECT_EQ(first.text, c.first) << c.text;
    // On failure only the position and the first name are pinned down; "A.3" still leaves A in
    // first.
    if (c.ok) {
      EXPECT_EQ(second.text, c.second) << c.text;
      EXPECT_EQ(qualified, c.qualified) << c.text;
    }
  }
}

TEST(Variants, CoexistenceKeysAndNames) {
  // The trailing numbers are the ids used below. They start at 1, so id 2 is v[1], and id 0 refers
  // to no entry.
  std::vector<VariantEntry> v = {
      {.line = 3,
       .column = 2,
       .valid = true,
       .dimension = "Power",
       .choice = "Mains",
       .statements = 1},  // 1
      {.line = 6,
       .column = 2,
       .valid = true,
       .dimension = "Power",
       .choice = "Battery",
       .statements = 1},  // 2
      {.line = 9,
       .column = 2,
       .valid = true,
       .dimension = "Size",
       .choice = "Big",
       .statements = 1},  // 3
      {.line = 12,
       .column = 2,
       .valid = false,
       .dimension = "",
       .choice = "",
       .statements = 0},  // 4
      {.line = 15,
       .column = 2,
       .valid = true,
       .dimension = "Power",
       .choice = "Mains",
       .statements = 0},  // 5
  };
  // Two pieces exclude each other only when both are valid, share a dimension and differ in
  // choice, as with Mains and Battery in 1 and 2. Entries 1 and 5 have equal keys although their
  // lines and statement counts differ. The invalid entry 4 excludes nothing.
  struct Case {
    std::int64_t a, b;
    bool coexist, sameKey;
  } cases[] = {
      {.a = 0, .b = 0, .coexist = true, .sameKey = true},
      {.a = 0, .b = 1, .coexist = true, .sameKey = false},
      {.a = 1, .b = 1, .coexist = true, .sameKey = true},
      {.a = 1, .b = 2, .coexist = false, .sameKey = false},
      {.a = 1, .b = 3, .coexist = true, .sameKey = false},
      {.a = 1, .b = 4, .coexist = true, .sameKey = false},
      {.a = 4, .b = 4, .coexist = true, .sameKey = true},
      {.a = 1, .b = 5, .coexist = true, .sameKey = true},
      {.a = 2, .b = 5, .coexist = false, .sameKey = false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canCoexist(v, c.a, c.b), c.coexist) << c.a << "," << c.b;
    // Coexistence must not depend on argument order, so the swapped pair is checked as well.
    EXPECT_EQ(canCoexist(v, c.b, c.a), c.coexist) << c.b << "," << c.a;
    EXPECT_EQ(samePieceKey(v, c.a, c.b), c.sameKey) << c.a << "," << c.b;
  }
  EXPECT_EQ(pieceWhere(v, 2), "VARIANT Power = Battery");
  EXPECT_EQ(pieceWhere(v, 4), "a badly written VARIANT segment");
  EXPECT_EQ(pieceWhere(v, 0), "a badly written VARIANT segment");
}

}  // namespace
