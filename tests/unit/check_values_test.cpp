// The readers of statement pieces: values, references, assignments, step elements, and the
// canonical durations and repetition bounds of scenarios.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/values.h"
#include "lex.h"
#include "testi.h"

namespace {

std::vector<Token> L(const std::string& text) { return lex(text).tokens; }

std::string texts(const std::vector<Token>& toks) {
  std::string out;
  for (const Token& t : toks) out += (out.empty() ? "" : " ") + t.text;
  return out;
}

TEST(CheckValues, TokenTests) {
  struct Case {
    const char* text;
    bool isDec, isInt, isNum1, isNumS;
  };
  const Case cases[] = {
      {"D-7", true, false, false, false},   {"D-", false, false, false, false},
      {"D-7a", false, false, false, false}, {"d-7", false, false, false, false},
      {"D-123", true, false, false, false}, {"3", false, true, true, true},
      {"-3", false, false, false, true},    {"2.0", false, false, true, true},
      {"-2.0", false, false, false, true},  {"1.2.3", false, false, false, false},
      {"007", false, true, true, true},
  };
  for (const Case& c : cases) {
    // Built by hand: the lexer never makes some of these single tokens (D- is two).
    Token t;
    t.text = c.text;
    const char first = c.text[0];
    t.kind = (first == '-' || (first >= '0' && first <= '9')) ? TokKind::Number : TokKind::Word;
    EXPECT_EQ(isDec(t), c.isDec) << c.text;
    EXPECT_EQ(isInt(t), c.isInt) << c.text;
    EXPECT_EQ(isNum1(t), c.isNum1) << c.text;
    EXPECT_EQ(isNumS(t), c.isNumS) << c.text;
  }
}

TEST(CheckValues, ParseValueTable) {
  struct Case {
    const char* text;
    bool ok;
    const char* value;  // the value's tokens
    std::size_t pos;    // where the cursor stands afterwards
    const char* names;  // the bare names kept
  };
  const Case cases[] = {
      {"3.4.5", false, "", 0, ""},
      {"250 ms", true, "250 ms", 2, ""},
      {"250\nms", true, "250", 1, ""},
      {"5 min", true, "5", 1, ""},
      {"1.5 s", true, "1.5 s", 2, ""},
      {"-3", true, "-3", 1, ""},
      {"\"text\"", true, "\"text\"", 1, ""},
      {"\"open", false, "", 0, ""},
      {"ABSENT", true, "ABSENT", 1, ""},
      {"true", true, "true", 1, ""},
      {"false x", true, "false", 1, ""},
      {"North", true, "North", 1, "North"},
      {"half-open", false, "", 0, ""},
      {"END", false, "", 0, ""},
      {"TRUE", true, "TRUE", 1, "TRUE"},
      {"- 3", false, "", 0, ""},
      {"(", false, "", 0, ""},
      {"", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<Token> toks = L(c.text);
    TokenCursor cur(toks);
    EXPECT_EQ(parseValue(cur), c.ok) << c.text;
    EXPECT_EQ(cur.pos, c.pos) << c.text;
    if (c.ok) {
      EXPECT_EQ(texts(cur.value), c.value) << c.text;
    }
    EXPECT_EQ(texts(cur.names), c.names) << c.text;
  }
}

TEST(CheckValues, ParseAssignTable) {
  struct Case {
    const char* text;
    bool ok;
    bool qualified;
    const char* name;
    bool hasIndex;
    const char* value;
  };
  const Case cases[] = {
      {"x[2] = 5", true, false, "x", true, "5"},   {"x = 5 s", true, false, "x", false, "5 s"},
      {"Conn.x = 5", true, true, "x", false, "5"}, {"Conn.x[2] = 5", false, false, "", false, ""},
      {"x 5", false, false, "", false, ""},        {"x[2 = 5", false, false, "", false, ""},
      {"x[] = 5", false, false, "", false, ""},    {"Conn. = 5", false, false, "", false, ""},
      {"END = 5", false, false, "", false, ""},    {"x =", false, false, "", false, ""},
  };
  for (const Case& c : cases) {
    std::vector<Token> toks = L(c.text);
    TokenCursor cur(toks);
    Assignment a;
    ASSERT_EQ(parseAssign(cur, a), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(a.qualified, c.qualified) << c.text;
    EXPECT_EQ(a.name.text, c.name) << c.text;
    EXPECT_EQ(a.hasIndex, c.hasIndex) << c.text;
    EXPECT_EQ(texts(a.value), c.value) << c.text;
  }
}

TEST(CheckValues, ParseRefTakesOnePoint) {
  std::vector<Token> toks = L("a.b.c");
  TokenCursor cur(toks);
  Assignment a;
  ASSERT_TRUE(parseRef(cur, a));
  EXPECT_TRUE(a.qualified);
  EXPECT_EQ(a.qualifier.text, "a");
  EXPECT_EQ(a.name.text, "b");
  EXPECT_EQ(cur.pos, 3u);  // the second point is left
}

TEST(CheckValues, ParseElementTable) {
  struct Case {
    const char* text;
    bool ok;
    int elements;      // appended
    StepKind kind;     // of the element, when one was appended
    const char* args;  // argument names and values, "name=value;" each
    int errors;        // repeated argument names
    std::size_t pos;   // where the cursor stands on success
  };
  const Case cases[] = {
      {"failed(Cap)", true, 1, StepKind::Phase, "", 0, 4},
      {"accepted(Cap)", true, 1, StepKind::Phase, "", 0, 4},
      {"accepted(Conn.Cap)", true, 1, StepKind::Phase, "", 0, 6},
      {"requested Cap", false, 0, StepKind::Phase, "", 0, 0},
      {"requested()", false, 0, StepKind::Phase, "", 0, 0},
      {"Sent(id: 1, id: 2)", true, 1, StepKind::Occurrence, "id=1;id=2;", 1, 10},
      {"Sent(id: _, n: 3 s)", true, 1, StepKind::Occurrence, "id=;n=3 s;", 0, 11},
      {"Sent()", false, 0, StepKind::Phase, "", 0, 0},
      {"Sent", true, 1, StepKind::Occurrence, "", 0, 1},
      {"Sent(id 1)", false, 0, StepKind::Phase, "", 0, 0},
      {"Sent(id: 1", false, 0, StepKind::Phase, "", 0, 0},
      {"Sent(id: 1;", false, 0, StepKind::Phase, "", 0, 0},
      {"x[1]", false, 0, StepKind::Phase, "", 0, 0},
      {"x[1] = On", true, 1, StepKind::Assignment, "", 0, 6},
      {"Conn.x = 3", true, 1, StepKind::Assignment, "", 0, 5},
      {"VERBAL \"remark\"", true, 0, StepKind::Phase, "", 0, 2},
      {"VERBAL remark", false, 0, StepKind::Phase, "", 0, 0},
      {"VERBAL", false, 0, StepKind::Phase, "", 0, 0},
      {"3", false, 0, StepKind::Phase, "", 0, 0},
      {"half-open", false, 0, StepKind::Phase, "", 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<Token> toks = L(c.text);
    TokenCursor cur(toks);
    StatementSink sink;
    std::vector<StepElement> elements;
    ASSERT_EQ(parseElement(cur, sink, elements), c.ok) << c.text;
    EXPECT_EQ(static_cast<int>(sink.errors.size()), c.errors) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(cur.pos, c.pos) << c.text;
    ASSERT_EQ(static_cast<int>(elements.size()), c.elements) << c.text;
    if (elements.empty()) continue;
    const StepElement& e = elements[0];
    EXPECT_EQ(e.kind, c.kind) << c.text;
    std::string args;
    for (std::size_t i = 0; i < e.argNames.size(); ++i)
      args += e.argNames[i].text + "=" + texts(e.argValues[i]) + ";";
    EXPECT_EQ(args, c.args) << c.text;
  }
}

TEST(CheckValues, RepeatedArgumentNamesTheFirstLine) {
  std::vector<Token> toks = L("Sent(id: 1,\n id: 2)");
  TokenCursor cur(toks);
  StatementSink sink;
  std::vector<StepElement> elements;
  ASSERT_TRUE(parseElement(cur, sink, elements));
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0].line, 2);
  EXPECT_EQ(sink.errors[0].column, 1);
  EXPECT_EQ(sink.errors[0].code, "E01");
  EXPECT_EQ(sink.errors[0].message, "name already used at line 1: id");
  EXPECT_EQ(elements[0].argNames.size(), 2u);  // the repeated argument is still kept
}

TEST(CheckValues, NormTimeTable) {
  struct Case {
    const char* number;
    const char* unit;
    const char* intDigits;
    const char* fracDigits;
  };
  const Case cases[] = {
      {"1.5", "s", "1500", ""},    {"2", "s", "2000", ""},    {"0.0005", "s", "", "5"},
      {"007", "ms", "7", ""},      {"1.50", "ms", "1", "50"}, {"0", "s", "", ""},
      {"0.000", "s", "", ""},      {"10", "", "10", ""},      {"1.25", "", "1", "25"},
      {"0.1234", "s", "123", "4"},
  };
  for (const Case& c : cases) {
    CanonTime t = normTime(c.number, c.unit);
    EXPECT_EQ(t.intDigits, c.intDigits) << c.number << " " << c.unit;
    EXPECT_EQ(t.fracDigits, c.fracDigits) << c.number << " " << c.unit;
  }
}

TEST(CheckValues, CmpTimeTable) {
  struct Case {
    const char* a;
    const char* aUnit;
    const char* b;
    const char* bUnit;
    int sign;
  };
  const Case cases[] = {
      {"1500", "ms", "1.5", "s", 0},  {"900", "ms", "1", "s", -1},
      {"0", "s", "0.000", "s", 0},    {"10", "", "9", "", 1},
      {"9.999", "s", "10", "s", -1},  {"10", "s", "10", "s", 0},
      {"1.5", "ms", "1.50", "ms", 0}, {"1.05", "ms", "1.5", "ms", -1},
      {"0.0005", "s", "0", "ms", 1},
  };
  for (const Case& c : cases) {
    int r = cmpTime(normTime(c.a, c.aUnit), normTime(c.b, c.bUnit));
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << c.aUnit << " vs " << c.b << c.bUnit;
    int back = cmpTime(normTime(c.b, c.bUnit), normTime(c.a, c.aUnit));
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << c.bUnit << " vs " << c.a << c.aUnit;
  }
}

TEST(CheckValues, RepeatBoundsTable) {
  struct Case {
    const char* low;
    const char* high;
    bool ok;
  };
  const Case cases[] = {
      {"3", "2", false},
      {"0", "0", false},
      {"00", "1", true},
      {"1", "1", true},
      {"0", "000", false},
      {"2", "10", true},
      {"10", "9", false},
      {"007", "7", true},
      {"8", "08", true},
      {"99999999999999999999", "100000000000000000000", true},
      {"100000000000000000001", "100000000000000000000", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(repeatBoundsOk(c.low, c.high), c.ok) << c.low << ".." << c.high;
}

}  // namespace
