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

TEST(DeclIsOpen, Table) {
  struct Case {
    const char* text;
    bool open;
  } cases[] = {
      {"GUARANTEE g: ALWAYS (a", true},
      {"GUARANTEE g: ALWAYS (a)", false},
      {"a)", false},
      {"(a))", false},
      {"f(a, [b, {c", true},
      {"x \"(\"", false},
      {"x ->", true},
      {"x :=", true},
      {"x ..", false},
      {"x and", false},
      {"x AND", true},
      {"x OR", true},
      {"x NOT", true},
      {"x IN", true},
      {"x THEN", true},
      {"x WITHIN", true},
      {"x IMPLIES", true},
      {"x ,", true},
      {"x =", true},
      {"x <>", true},
      {"x <=", true},
      {"x >=", true},
      {"x ;", true},
      {"x ^", true},
      {"x .", false},
      {"x 3", false},
      {"x \"s\"", false},
      {"x @", false},
  };
  for (const Case& c : cases) EXPECT_EQ(declIsOpen(statementOf(c.text)), c.open) << c.text;
}

TEST(DeclIsOpen, TrackerAgreesAfterEveryToken) {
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

TEST(ParseElem, Table) {
  struct Case {
    const char* text;
    bool ok;
    std::size_t pos;  // position afterwards
    const char* first;
    const char* second;
    bool qualified;
  } cases[] = {
      {"A.B", true, 3, "A", "B", true},  {"A , B", true, 1, "A", "", false},
      {"A", true, 1, "A", "", false},    {"A.B.C", true, 3, "A", "B", true},
      {"A..B", true, 1, "A", "", false}, {"A.3", false, 2, "A", "", false},
      {"A.", false, 2, "A", "", false},  {"A-b.C", false, 0, "", "", false},
      {"END", false, 0, "", "", false},  {"", false, 0, "", "", false},
  };
  for (const Case& c : cases) {
    std::vector<Token> t = lex(c.text).tokens;
    std::size_t pos = 0;
    Token first, second;
    bool qualified = false;
    EXPECT_EQ(parseElem(t, pos, first, second, qualified), c.ok) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
    EXPECT_EQ(first.text, c.first) << c.text;
    if (c.ok) {
      EXPECT_EQ(second.text, c.second) << c.text;
      EXPECT_EQ(qualified, c.qualified) << c.text;
    }
  }
}

TEST(Variants, CoexistenceKeysAndNames) {
  std::vector<VariantEntry> v = {
      {3, 2, true, "Power", "Mains", 1},    // 1
      {6, 2, true, "Power", "Battery", 1},  // 2
      {9, 2, true, "Size", "Big", 1},       // 3
      {12, 2, false, "", "", 0},            // 4
      {15, 2, true, "Power", "Mains", 0},   // 5
  };
  struct Case {
    std::int64_t a, b;
    bool coexist, sameKey;
  } cases[] = {
      {0, 0, true, true},   {0, 1, true, false}, {1, 1, true, true},
      {1, 2, false, false}, {1, 3, true, false}, {1, 4, true, false},
      {4, 4, true, true},   {1, 5, true, true},  {2, 5, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canCoexist(v, c.a, c.b), c.coexist) << c.a << "," << c.b;
    EXPECT_EQ(canCoexist(v, c.b, c.a), c.coexist) << c.b << "," << c.a;
    EXPECT_EQ(samePieceKey(v, c.a, c.b), c.sameKey) << c.a << "," << c.b;
  }
  EXPECT_EQ(pieceWhere(v, 2), "VARIANT Power = Battery");
  EXPECT_EQ(pieceWhere(v, 4), "a badly written VARIANT segment");
  EXPECT_EQ(pieceWhere(v, 0), "a badly written VARIANT segment");
}

}  // namespace
