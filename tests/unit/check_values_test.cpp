// The readers of statement pieces: values, references, assignments, step elements, and the
// canonical durations and repetition bounds of scenarios.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/values.h"
#include "lex.h"
#include "testi.h"

namespace {

// Keeps only the tokens; whatever else lex returns is dropped, so a lexing problem shows up here
// only through its tokens.
std::vector<Token> L(const std::string& text) { return lex(text).tokens; }

// Joins with one space whatever the spacing in the source, so "250 ms" in a table means two
// tokens. String tokens keep their quotes.
std::string texts(const std::vector<Token>& toks) {
  std::string out;
  for (const Token& t : toks) out += (out.empty() ? "" : " ") + t.text;
  return out;
}

// The four tests overlap on purpose. isInt takes digits alone, isNum1 also allows one decimal
// point, and isNumS allows a leading minus on top of that. So 3 passes all three, 2.0 fails isInt,
// -2.0 passes only isNumS, and 1.2.3 passes none. Leading zeros are accepted, as in 007. isDec
// wants a capital D, a hyphen and then nothing but digits.
TEST(CheckValues, TokenTests) {
  struct Case {
    const char* text;
    bool isDec, isInt, isNum1, isNumS;
  };
  const Case cases[] = {
      {.text = "D-7", .isDec = true, .isInt = false, .isNum1 = false, .isNumS = false},
      {.text = "D-", .isDec = false, .isInt = false, .isNum1 = false, .isNumS = false},
      {.text = "D-7a", .isDec = false, .isInt = false, .isNum1 = false, .isNumS = false},
      {.text = "d-7", .isDec = false, .isInt = false, .isNum1 = false, .isNumS = false},
      {.text = "D-123", .isDec = true, .isInt = false, .isNum1 = false, .isNumS = false},
      {.text = "3", .isDec = false, .isInt = true, .isNum1 = true, .isNumS = true},
      {.text = "-3", .isDec = false, .isInt = false, .isNum1 = false, .isNumS = true},
      {.text = "2.0", .isDec = false, .isInt = false, .isNum1 = true, .isNumS = true},
      {.text = "-2.0", .isDec = false, .isInt = false, .isNum1 = false, .isNumS = true},
      {.text = "1.2.3", .isDec = false, .isInt = false, .isNum1 = false, .isNumS = false},
      {.text = "007", .isDec = false, .isInt = true, .isNum1 = true, .isNumS = true},
  };
  for (const Case& c : cases) {
    // Built by hand: the lexer never makes some of these single tokens (D- is two).
    Token t;
    t.text = c.text;
    const char first = c.text[0];
    // The kind is chosen from the first character alone, so -3 becomes a Number while D-7 becomes
    // a Word.
    t.kind = (first == '-' || (first >= '0' && first <= '9')) ? TokKind::Number : TokKind::Word;
    EXPECT_EQ(isDec(t), c.isDec) << c.text;
    EXPECT_EQ(isInt(t), c.isInt) << c.text;
    EXPECT_EQ(isNum1(t), c.isNum1) << c.text;
    EXPECT_EQ(isNumS(t), c.isNumS) << c.text;
  }
}

// A time unit joins the number only when it stands on the same line: "250 ms" takes two tokens,
// but with a line break between them only 250 is taken and the cursor stops at 1. "min" is not
// accepted as a unit, so "5 min" also ends at 1. A rejected value leaves the cursor at 0, which
// lets a caller try another reading from the same place.
TEST(CheckValues, ParseValueTable) {
  struct Case {
    const char* text;
    bool ok;
    const char* value;  // the value's tokens
    std::size_t pos;    // where the cursor stands afterwards
    // Only a plain word used as a value lands here. ABSENT, true and false are values of their own
    // and are not kept, while the upper-case TRUE is treated as an ordinary name.
    const char* names;  // the bare names kept
  };
  const Case cases[] = {
      {.text = "3.4.5", .ok = false, .value = "", .pos = 0, .names = ""},
      {.text = "250 ms", .ok = true, .value = "250 ms", .pos = 2, .names = ""},
      {.text = "250\nms", .ok = true, .value = "250", .pos = 1, .names = ""},
      {.text = "5 min", .ok = true, .value = "5", .pos = 1, .names = ""},
      {.text = "1.5 s", .ok = true, .value = "1.5 s", .pos = 2, .names = ""},
      {.text = "-3", .ok = true, .value = "-3", .pos = 1, .names = ""},
      {.text = "\"text\"", .ok = true, .value = "\"text\"", .pos = 1, .names = ""},
      {.text = "\"open", .ok = false, .value = "", .pos = 0, .names = ""},
      {.text = "ABSENT", .ok = true, .value = "ABSENT", .pos = 1, .names = ""},
      {.text = "true", .ok = true, .value = "true", .pos = 1, .names = ""},
      {.text = "false x", .ok = true, .value = "false", .pos = 1, .names = ""},
      {.text = "North", .ok = true, .value = "North", .pos = 1, .names = "North"},
      {.text = "half-open", .ok = false, .value = "", .pos = 0, .names = ""},
      {.text = "END", .ok = false, .value = "", .pos = 0, .names = ""},
      {.text = "TRUE", .ok = true, .value = "TRUE", .pos = 1, .names = "TRUE"},
      {.text = "- 3", .ok = false, .value = "", .pos = 0, .names = ""},
      {.text = "(", .ok = false, .value = "", .pos = 0, .names = ""},
      {.text = "", .ok = false, .value = "", .pos = 0, .names = ""},
  };
  for (const Case& c : cases) {
    std::vector<Token> toks = L(c.text);
    TokenCursor cur(toks);
    EXPECT_EQ(parseValue(cur), c.ok) << c.text;
    EXPECT_EQ(cur.pos, c.pos) << c.text;
    if (c.ok) {
      EXPECT_EQ(texts(cur.value), c.value) << c.text;
    }
    // Checked on failure too: a rejected value must not leave a name behind.
    EXPECT_EQ(texts(cur.names), c.names) << c.text;
  }
}

// The target is a name with either a qualifier or an index, not both: "Conn.x = 5" and "x[2] = 5"
// are read, while "Conn.x[2] = 5" is refused. An empty or unclosed index, a missing name after the
// point, a keyword as the name and a missing value are refused as well.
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
      {.text = "x[2] = 5",
       .ok = true,
       .qualified = false,
       .name = "x",
       .hasIndex = true,
       .value = "5"},
      {.text = "x = 5 s",
       .ok = true,
       .qualified = false,
       .name = "x",
       .hasIndex = false,
       .value = "5 s"},
      {.text = "Conn.x = 5",
       .ok = true,
       .qualified = true,
       .name = "x",
       .hasIndex = false,
       .value = "5"},
      {.text = "Conn.x[2] = 5",
       .ok = false,
       .qualified = false,
       .name = "",
       .hasIndex = false,
       .value = ""},
      {.text = "x 5", .ok = false, .qualified = false, .name = "", .hasIndex = false, .value = ""},
      {.text = "x[2 = 5",
       .ok = false,
       .qualified = false,
       .name = "",
       .hasIndex = false,
       .value = ""},
      {.text = "x[] = 5",
       .ok = false,
       .qualified = false,
       .name = "",
       .hasIndex = false,
       .value = ""},
      {.text = "Conn. = 5",
       .ok = false,
       .qualified = false,
       .name = "",
       .hasIndex = false,
       .value = ""},
      {.text = "END = 5",
       .ok = false,
       .qualified = false,
       .name = "",
       .hasIndex = false,
       .value = ""},
      {.text = "x =", .ok = false, .qualified = false, .name = "", .hasIndex = false, .value = ""},
  };
  for (const Case& c : cases) {
    std::vector<Token> toks = L(c.text);
    TokenCursor cur(toks);
    Assignment a;
    // An ASSERT ends the whole table at the first wrong verdict, so later rows are then not run.
    // The fields of a refused assignment are not examined.
    ASSERT_EQ(parseAssign(cur, a), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(a.qualified, c.qualified) << c.text;
    EXPECT_EQ(a.name.text, c.name) << c.text;
    EXPECT_EQ(a.hasIndex, c.hasIndex) << c.text;
    EXPECT_EQ(texts(a.value), c.value) << c.text;
  }
}

// A reference takes one qualifier and one name. Out of the five tokens of "a.b.c" it consumes
// three and still reports success, so whoever needs the whole text used up has to look at the
// cursor.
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

// One reader handles four shapes, told apart by the leading tokens. A phase word needs a
// capability in brackets, optionally qualified. An occurrence may stand bare or carry "name:
// value" arguments, but not empty brackets. An assignment needs its equals sign, so "x[1]" alone
// fails. VERBAL needs a string after it.
TEST(CheckValues, ParseElementTable) {
  struct Case {
    const char* text;
    bool ok;
    int elements;      // appended
    StepKind kind;     // of the element, when one was appended
    const char* args;  // argument names and values, "name=value;" each
    int errors;        // repeated argument names
    // Counts tokens, not characters: "Sent(id: 1, id: 2)" is ten tokens, and "Sent(id: _, n: 3 s)"
    // is eleven because 3 and s are separate.
    std::size_t pos;   // where the cursor stands on success
  };
  const Case cases[] = {
      {.text = "failed(Cap)",
       .ok = true,
       .elements = 1,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 4},
      {.text = "accepted(Cap)",
       .ok = true,
       .elements = 1,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 4},
      {.text = "accepted(Conn.Cap)",
       .ok = true,
       .elements = 1,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 6},
      {.text = "requested Cap",
       .ok = false,
       .elements = 0,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 0},
      {.text = "requested()",
       .ok = false,
       .elements = 0,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 0},
      {.text = "Sent(id: 1, id: 2)",
       .ok = true,
       .elements = 1,
       .kind = StepKind::Occurrence,
       .args = "id=1;id=2;",
       .errors = 1,
       .pos = 10},
      {.text = "Sent(id: _, n: 3 s)",
       .ok = true,
       .elements = 1,
       .kind = StepKind::Occurrence,
       .args = "id=;n=3 s;",
       .errors = 0,
       .pos = 11},
      {.text = "Sent()",
       .ok = false,
       .elements = 0,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 0},
      {.text = "Sent",
       .ok = true,
       .elements = 1,
       .kind = StepKind::Occurrence,
       .args = "",
       .errors = 0,
       .pos = 1},
      {.text = "Sent(id 1)",
       .ok = false,
       .elements = 0,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 0},
      {.text = "Sent(id: 1",
       .ok = false,
       .elements = 0,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 0},
      {.text = "Sent(id: 1;",
       .ok = false,
       .elements = 0,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 0},
      {.text = "x[1]",
       .ok = false,
       .elements = 0,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 0},
      {.text = "x[1] = On",
       .ok = true,
       .elements = 1,
       .kind = StepKind::Assignment,
       .args = "",
       .errors = 0,
       .pos = 6},
      {.text = "Conn.x = 3",
       .ok = true,
       .elements = 1,
       .kind = StepKind::Assignment,
       .args = "",
       .errors = 0,
       .pos = 5},
      {.text = "VERBAL \"remark\"",
       .ok = true,
       .elements = 0,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 2},
      {.text = "VERBAL remark",
       .ok = false,
       .elements = 0,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 0},
      {.text = "VERBAL",
       .ok = false,
       .elements = 0,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 0},
      {.text = "3",
       .ok = false,
       .elements = 0,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 0},
      {.text = "half-open",
       .ok = false,
       .elements = 0,
       .kind = StepKind::Phase,
       .args = "",
       .errors = 0,
       .pos = 0},
  };
  for (const Case& c : cases) {
    std::vector<Token> toks = L(c.text);
    TokenCursor cur(toks);
    StatementSink sink;
    std::vector<StepElement> elements;
    ASSERT_EQ(parseElement(cur, sink, elements), c.ok) << c.text;
    // Compared before refused rows are skipped, so a refusal must add nothing to the sink in this
    // table. A repeated argument name is the opposite case: it records an error while the parse
    // itself succeeds.
    EXPECT_EQ(static_cast<int>(sink.errors.size()), c.errors) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(cur.pos, c.pos) << c.text;
    ASSERT_EQ(static_cast<int>(elements.size()), c.elements) << c.text;
    // VERBAL with its remark is accepted and its two tokens are consumed, but it appends no
    // element, so there is nothing further to compare.
    if (elements.empty()) continue;
    const StepElement& e = elements[0];
    EXPECT_EQ(e.kind, c.kind) << c.text;
    std::string args;
    // argNames and argValues run in parallel, one value for each name. The placeholder _ is stored
    // as an empty value, which is why its row expects "id=;" and not "id=_;".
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
      {.number = "1.5", .unit = "s", .intDigits = "1500", .fracDigits = ""},
      {.number = "2", .unit = "s", .intDigits = "2000", .fracDigits = ""},
      {.number = "0.0005", .unit = "s", .intDigits = "", .fracDigits = "5"},
      {.number = "007", .unit = "ms", .intDigits = "7", .fracDigits = ""},
      {.number = "1.50", .unit = "ms", .intDigits = "1", .fracDigits = "50"},
      {.number = "0", .unit = "s", .intDigits = "", .fracDigits = ""},
      {.number = "0.000", .unit = "s", .intDigits = "", .fracDigits = ""},
      {.number = "10", .unit = "", .intDigits = "10", .fracDigits = ""},
      {.number = "1.25", .unit = "", .intDigits = "1", .fracDigits = "25"},
      {.number = "0.1234", .unit = "s", .intDigits = "123", .fracDigits = "4"},
  };
  for (const Case& c : cases) {
    CanonTime t = normTime(c.number, c.unit);
    EXPECT_EQ(t.intDigits, c.intDigits) << c.number << " " << c.unit;
    EXPECT_EQ(t.fracDigits, c.fracDigits) << c.number << " " << c.unit;
  }
}

// Whole parts must compare as numbers, not as text: 10 is greater than 9 although "1" sorts before
// "9". Fractions compare by position, so 1.05 is below 1.5, and a trailing zero makes no
// difference between 1.5 and 1.50. Units are already levelled by normTime, which makes 1500 ms
// equal to 1.5 s.
TEST(CheckValues, CmpTimeTable) {
  struct Case {
    const char* a;
    const char* aUnit;
    const char* b;
    const char* bUnit;
    int sign;
  };
  const Case cases[] = {
      {.a = "1500", .aUnit = "ms", .b = "1.5", .bUnit = "s", .sign = 0},
      {.a = "900", .aUnit = "ms", .b = "1", .bUnit = "s", .sign = -1},
      {.a = "0", .aUnit = "s", .b = "0.000", .bUnit = "s", .sign = 0},
      {.a = "10", .aUnit = "", .b = "9", .bUnit = "", .sign = 1},
      {.a = "9.999", .aUnit = "s", .b = "10", .bUnit = "s", .sign = -1},
      {.a = "10", .aUnit = "s", .b = "10", .bUnit = "s", .sign = 0},
      {.a = "1.5", .aUnit = "ms", .b = "1.50", .bUnit = "ms", .sign = 0},
      {.a = "1.05", .aUnit = "ms", .b = "1.5", .bUnit = "ms", .sign = -1},
      {.a = "0.0005", .aUnit = "s", .b = "0", .bUnit = "ms", .sign = 1},
  };
  for (const Case& c : cases) {
    int r = cmpTime(normTime(c.a, c.aUnit), normTime(c.b, c.bUnit));
    // Reduces the result to -1, 0 or 1, because only the sign of cmpTime is relied on here, not
    // its size.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << c.aUnit << " vs " << c.b << c.bUnit;
    // Swapping the operands must flip the sign, and must leave equal times equal.
    int back = cmpTime(normTime(c.b, c.bUnit), normTime(c.a, c.aUnit));
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << c.bUnit << " vs " << c.a << c.aUnit;
  }
}

// A range is accepted when the upper bound is above zero and not below the lower one. Leading
// zeros carry no weight: 007..7 is fine, and 0..000 is refused just like 0..0. The bounds stay
// strings because they may have more digits than a 64-bit integer holds; the last two rows use 20
// and 21 digits, and differ by one to show that no precision is lost.
TEST(CheckValues, RepeatBoundsTable) {
  struct Case {
    const char* low;
    const char* high;
    bool ok;
  };
  const Case cases[] = {
      {.low = "3", .high = "2", .ok = false},
      {.low = "0", .high = "0", .ok = false},
      {.low = "00", .high = "1", .ok = true},
      {.low = "1", .high = "1", .ok = true},
      {.low = "0", .high = "000", .ok = false},
      {.low = "2", .high = "10", .ok = true},
      {.low = "10", .high = "9", .ok = false},
      {.low = "007", .high = "7", .ok = true},
      {.low = "8", .high = "08", .ok = true},
      {.low = "99999999999999999999", .high = "100000000000000000000", .ok = true},
      {.low = "100000000000000000001", .high = "100000000000000000000", .ok = false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(repeatBoundsOk(c.low, c.high), c.ok) << c.low << ".." << c.high;
}

}  // namespace
