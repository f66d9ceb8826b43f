// The line model and the line edits: byte-exact results on LF, CR LF, an unterminated
// last line, an empty text, a leading byte-order mark and a lone carriage return.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edazioni/righe.h"

namespace {

// A std::string rather than a plain literal, so that the rows below can join it to other text with
// +.
const std::string kLeadMark = "\xEF\xBB\xBF";

TEST(Righe, CutsAtLineFeedsOnly) {
  struct Row {
    std::string text;
    std::string bom;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {.text = "a\r\nb", .bom = "", .lines = {"a\r\n", "b"}},
      {.text = "a\n\n", .bom = "", .lines = {"a\n", "\n"}},
      {.text = "", .bom = "", .lines = {}},
      {.text = kLeadMark, .bom = kLeadMark, .lines = {}},
      {.text = kLeadMark + "a\r\nb\r\n", .bom = kLeadMark, .lines = {"a\r\n", "b\r\n"}},
      {.text = "a\rb\nc", .bom = "", .lines = {"a\rb\n", "c"}},          // a lone CR stays inside
      {.text = "a\r\r\n", .bom = "", .lines = {"a\r\r\n"}},
      {.text = "x" + kLeadMark + "\n", .bom = "", .lines = {"x" + kLeadMark + "\n"}},  // only a leading mark
  };
  for (const Row& r : rows) {
    DocumentLines doc = righeDi(r.text);
    EXPECT_EQ(doc.bom, r.bom) << r.text;
    EXPECT_EQ(doc.lines, r.lines) << r.text;
    // Joining the mark and the lines must give back the same bytes, whatever mix of endings the
    // text has.
    EXPECT_EQ(doc.text(), r.text);
  }
}

// A line end is a line feed with at most one carriage return before it. From "a\r\r\n" only the
// last two bytes go, leaving "a\r"; without a line feed, a carriage return is content and the line
// end is "".
TEST(Righe, LineEnds) {
  EXPECT_EQ(withoutLineEnd("a\r\n"), "a");
  EXPECT_EQ(withoutLineEnd("a\r\r\n"), "a\r");
  EXPECT_EQ(withoutLineEnd("a\r"), "a\r");
  EXPECT_EQ(withoutLineEnd("a"), "a");
  EXPECT_EQ(lineEnd("a\r\n"), "\r\n");
  EXPECT_EQ(lineEnd("a\n"), "\n");
  EXPECT_EQ(lineEnd("a\r"), "");
}

// Splits line n, counted from 1, into words. A colon is a word of its own even without blanks, so
// "a:B" gives three words, while "[1..2]" stays whole. The leading mark is not part of the first
// word, a lone carriage return separates words like a blank, and a number outside the text gives
// no words.
TEST(Righe, Words) {
  struct Row {
    std::string text;
    std::int64_t n;
    std::vector<std::string> words;
  };
  const Row rows[] = {
      {.text = "END\n  OFFERS  Flow\r\n", .n = 2, .words = {"OFFERS", "Flow"}},
      {.text = "    a:B\n", .n = 1, .words = {"a", ":", "B"}},
      {.text = "    a : B [1..2]", .n = 1, .words = {"a", ":", "B", "[1..2]"}},
      {.text = "a\nb\n", .n = 0, .words = {}},
      {.text = "a\nb\n", .n = 3, .words = {}},
      {.text = "", .n = 1, .words = {}},
      {.text = kLeadMark + "OFFERS X\n", .n = 1, .words = {"OFFERS", "X"}},
      {.text = "x\rOFFERS\tY\n", .n = 1, .words = {"x", "OFFERS", "Y"}},
  };
  for (const Row& r : rows) EXPECT_EQ(paroleDi(r.text, r.n), r.words) << r.text << " line " << r.n;
}

TEST(Righe, InsertAfter) {
  struct Row {
    std::string text;
    std::int64_t n;
    // One or more lines joined by "\n", without a final one; each takes the ending that suits the
    // place where it goes in.
    std::string lines;
    std::string want;
  };
  const Row rows[] = {
      {.text = "a\nb\n", .n = 1, .lines = "X", .want = "a\nX\nb\n"},
      {.text = "a\r\nb\r\n", .n = 1, .lines = "X", .want = "a\r\nX\r\nb\r\n"},
      {.text = "a\r\nb\r\n", .n = 1, .lines = "X\nY", .want = "a\r\nX\r\nY\r\nb\r\n"},
      {.text = "a\r\n", .n = 5, .lines = "X", .want = "a\r\nX\r\n"},
      {.text = "a\nb", .n = 2, .lines = "X", .want = "a\nb\nX"},
      {.text = "a\r\nb", .n = 2, .lines = "X\nY", .want = "a\r\nb\nX\nY"},
      {.text = "a\nb\n", .n = 9, .lines = "X", .want = "a\nb\nX\n"},
      {.text = "a\r\nb\r\n", .n = 0, .lines = "X", .want = "X\na\r\nb\r\n"},
      {.text = "a\n", .n = -3, .lines = "X", .want = "X\na\n"},
      {.text = "", .n = 0, .lines = "X\nY", .want = "X\nY\n"},
      {.text = "", .n = 4, .lines = "X", .want = "X\n"},
      {.text = "a", .n = 1, .lines = "X", .want = "a\nX"},
      {.text = "\nb\r\n", .n = 1, .lines = "X", .want = "\nX\nb\r\n"},
      {.text = "a\rb\nc\n", .n = 1, .lines = "X", .want = "a\rb\nX\nc\n"},
      // A byte-order mark stays first, also when lines go in before line 1.
      {.text = kLeadMark + "a\nb\n", .n = 0, .lines = "X", .want = kLeadMark + "X\na\nb\n"},
      {.text = kLeadMark + "a\r\nb\r\n", .n = 1, .lines = "X", .want = kLeadMark + "a\r\nX\r\nb\r\n"},
      {.text = kLeadMark, .n = 0, .lines = "X", .want = kLeadMark + "X\n"},
      {.text = kLeadMark + "a", .n = 1, .lines = "X", .want = kLeadMark + "a\nX"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(inserisciDopo(r.text, r.n, r.lines), r.want) << r.text << " after " << r.n;
}

TEST(Righe, Remove) {
  struct Row {
    std::string text;
    // All numbers refer to the text before the removal, so their order does not matter: {3, 1} on
    // a, b, c leaves b. Repeated numbers remove one line once, and those outside the text are
    // ignored.
    std::vector<std::int64_t> numbers;
    std::string want;
  };
  const Row rows[] = {
      {.text = "a\nb\nc\n", .numbers = {2}, .want = "a\nc\n"},
      {.text = "a\r\nb\r\nc\r\n", .numbers = {3, 1}, .want = "b\r\n"},
      {.text = "a\nb", .numbers = {2}, .want = "a\n"},
      {.text = "a\nb\nc\n", .numbers = {0, 9, -1, 2, 2}, .want = "a\nc\n"},
      {.text = "", .numbers = {1}, .want = ""},
      {.text = kLeadMark + "a\nb\n", .numbers = {1}, .want = kLeadMark + "b\n"},
      {.text = kLeadMark + "a\n", .numbers = {1}, .want = kLeadMark},
      {.text = "a\rb\nc\n", .numbers = {2}, .want = "a\rb\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(togliRighe(r.text, r.numbers), r.want) << r.text;
}

TEST(Righe, ReplaceRange) {
  struct Row {
    std::string text;
    // First and last line of the range, both included and counted from 1.
    std::int64_t da, a;
    std::vector<std::string> lines;
    std::string want;
  };
  // Every new line takes the ending of the first line replaced: for "b\r\n" and "c\n" both X and Y
  // end in "\r\n". If that line had no ending, "\n" is added, so unlike an insertion the text ends
  // terminated. An empty list deletes the range.
  const Row rows[] = {
      {.text = "a\nb\nc\n", .da = 2, .a = 2, .lines = {"X", "Y"}, .want = "a\nX\nY\nc\n"},
      {.text = "a\r\nb\r\nc\r\n", .da = 1, .a = 2, .lines = {"X"}, .want = "X\r\nc\r\n"},
      {.text = "a\nb", .da = 2, .a = 2, .lines = {"X"}, .want = "a\nX\n"},
      {.text = "a\nb", .da = 2, .a = 2, .lines = {"X", "Y"}, .want = "a\nX\nY\n"},
      {.text = "a\nb\r\nc\n", .da = 2, .a = 3, .lines = {"X", "Y"}, .want = "a\nX\r\nY\r\n"},
      {.text = "a\nb\nc\n", .da = 1, .a = 3, .lines = {}, .want = ""},
      {.text = kLeadMark + "a\nb\n", .da = 1, .a = 1, .lines = {"X"}, .want = kLeadMark + "X\nb\n"},
      {.text = kLeadMark + "a\nb\n", .da = 1, .a = 2, .lines = {}, .want = kLeadMark},
      {.text = "a\rb\nc\n", .da = 2, .a = 2, .lines = {"X"}, .want = "a\rb\nX\n"},
  };
  for (const Row& r : rows) {
    std::optional<std::string> got = sostituisciRighe(r.text, r.da, r.a, r.lines);
    ASSERT_TRUE(got.has_value()) << r.text;
    EXPECT_EQ(*got, r.want) << r.text;
  }
}

TEST(Righe, ReplaceRangeOutsideTheTextIsRefused) {
  struct Row {
    std::string text;
    std::int64_t da, a;
  };
  const Row rows[] = {
      {.text = "a\nb\nc\n", .da = 0, .a = 1}, {.text = "a\nb\nc\n", .da = 2, .a = 1},
      {.text = "a\nb\nc\n", .da = 3, .a = 4}, {.text = "", .da = 1, .a = 1},
      {.text = kLeadMark, .da = 1, .a = 1},
  };
  for (const Row& r : rows) EXPECT_FALSE(sostituisciRighe(r.text, r.da, r.a, {"X"})) << r.da << ".." << r.a;
}

// Counts characters, not bytes: the 200 accented letters take 400 bytes in UTF-8. The last case
// has 4 + 1 + 3 = 8 bytes and counts as 3, the blank included.
TEST(Righe, CodePoints) {
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += "\xC3\xA0";  // à
  EXPECT_EQ(codePointCount(""), 0u);
  EXPECT_EQ(codePointCount("abc"), 3u);
  EXPECT_EQ(codePointCount(accented), 200u);
  EXPECT_EQ(codePointCount("\xF0\x9F\x92\xA7 \xE2\x82\xAC"), 3u);  // a 4-byte and a 3-byte character
}

}  // namespace
