/*
 * Checks the lexer from its character helpers up to whole texts. lex cuts a text into tokens and
 * lines, and the tests compare kind, text and position, with lines counted from 1 and columns in
 * bytes from 0. Most token tests turn the result into one string through show and showAll, so a
 * row can state its expected tokens in a line. Strings may span lines and have their own table
 * with end line, closing state and marked lines. The remaining tests cover source normalization,
 * line splitting, UTF-8 decoding and the letter classes that decide where a word begins and ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lex.h"
#include "words.h"

namespace {

// One token as "K:text@line:column", K one of W N S O; strings are checked apart.
std::string show(const Token& t) {
  // The numeric value of the token kind is the index, so the letters must stay in the order of
  // TokKind. A kind added to the enum needs a letter here too, or the look-up reads past the
  // array.
  static constexpr char kinds[] = {'W', 'N', 'Q', 'S', 'O'};
  return std::string(1, kinds[static_cast<int>(t.kind)]) + ":" + t.text + "@" +
         std::to_string(t.line) + ":" + std::to_string(t.column);
}

// Joins the tokens with single spaces; a text without tokens gives an empty string, as the comment
// rows expect.
std::string showAll(const LexResult& r) {
  std::string out;
  for (const Token& t : r.tokens) out += (out.empty() ? "" : " ") + show(t);
  return out;
}

TEST(Lex, TokensKindsAndPositions) {
  struct Case {
    const char* text;
    const char* tokens;
  };
  // A minus starts a negative number only if a digit follows and no word character stands directly
  // before it: 3 -1 gives 3 and -1, but 3-1 gives three tokens. Inside a word it joins when a
  // letter or digit follows, so x-1 is one word. Two in a row begin a comment, even within a--->b.
  // Symbols take the longest match from the left, so <>= is <> and then =. A point belongs to a
  // number only when a digit follows, which keeps 1..2 a range of two numbers.
  const Case cases[] = {
      {.text = "", .tokens = ""},
      {.text = "a b", .tokens = "W:a@1:0 W:b@1:2"},
      {.text = "a b\n", .tokens = "W:a@1:0 W:b@1:2"},
      {.text = "x\ny\nA\t-- note\n", .tokens = "W:x@1:0 W:y@2:0 W:A@3:0"},
      {.text = "x:=-1", .tokens = "W:x@1:0 S::=@1:1 N:-1@1:3"},
      {.text = "a -- b", .tokens = "W:a@1:0"},
      {.text = "a--b", .tokens = "W:a@1:0"},
      {.text = "-- only a comment", .tokens = ""},
      {.text = "a --\nb", .tokens = "W:a@1:0 W:b@2:0"},
      // The three meanings of '-' besides the comment.
      {.text = "3-1", .tokens = "N:3@1:0 S:-@1:1 N:1@1:2"},
      {.text = "3 -1", .tokens = "N:3@1:0 N:-1@1:2"},
      {.text = "(-1)", .tokens = "S:(@1:0 N:-1@1:1 S:)@1:3"},
      {.text = "x - 1", .tokens = "W:x@1:0 S:-@1:2 N:1@1:4"},
      {.text = "x-1", .tokens = "W:x-1@1:0"},
      {.text = "level-1 level -1", .tokens = "W:level-1@1:0 W:level@1:8 N:-1@1:14"},
      {.text = "SCENARIO-FORM", .tokens = "W:SCENARIO-FORM@1:0"},
      {.text = "a-", .tokens = "W:a@1:0 S:-@1:1"},
      {.text = "a-\nb", .tokens = "W:a@1:0 S:-@1:1 W:b@2:0"},
      {.text = "a->b", .tokens = "W:a@1:0 S:->@1:1 W:b@1:3"},
      {.text = "a--->b", .tokens = "W:a@1:0"},
      {.text = "-", .tokens = "S:-@1:0"},
      {.text = "-x", .tokens = "S:-@1:0 W:x@1:1"},
      {.text = "\xC2\xAB-1", .tokens = "O:\xC2\xAB@1:0 N:-1@1:2"},  // « is no word character
      {.text = " \xCC\x81-1", .tokens = "O:\xCC\x81@1:1 S:-@1:3 N:1@1:4"},  // a combining mark is
      // Numbers.
      {.text = "1e5", .tokens = "N:1@1:0 W:e5@1:1"},
      {.text = "+5", .tokens = "S:+@1:0 N:5@1:1"},
      {.text = "1.2.3", .tokens = "N:1.2.3@1:0"},
      {.text = "1..2", .tokens = "N:1@1:0 S:..@1:1 N:2@1:3"},
      {.text = "1.", .tokens = "N:1@1:0 S:.@1:1"},
      {.text = "-2.5x", .tokens = "N:-2.5@1:0 W:x@1:4"},
      {.text = "007", .tokens = "N:007@1:0"},
      // Words and letters.
      {.text = "_", .tokens = "W:_@1:0"},
      {.text = "_x1 x_1", .tokens = "W:_x1@1:0 W:x_1@1:4"},
      {.text = "\xC3\xA9"
               "1",
       .tokens = "W:\xC3\xA9"
                 "1@1:0"},
      {.text = "e\xCC\x81x", .tokens = "W:e\xCC\x81x@1:0"},
      {.text = "x-\xC3\xA9", .tokens = "W:x-\xC3\xA9@1:0"},
      {.text = "\xC3\xA9 x", .tokens = "W:\xC3\xA9@1:0 W:x@1:3"},  // columns count bytes
      {.text = "e x", .tokens = "W:e@1:0 W:x@1:2"},
      {.text = "\xF0\xA0\x80\x80x",
       .tokens = "W:\xF0\xA0\x80\x80x@1:0"},  // U+20000, a letter outside the BMP
      {.text = "a\xD9\xA1", .tokens = "W:a@1:0 O:\xD9\xA1@1:1"},  // an Arabic-Indic digit
      {.text = "A\xEA\x9F\x87",
       .tokens = "W:A@1:0 O:\xEA\x9F\x87@1:1"},  // U+A7C7 came with Unicode 13
      {.text = "\xC7\x85"
               "a",
       .tokens = "W:\xC7\x85"
                 "a@1:0"},                                 // U+01C5, titlecase
      {.text = "a\xCA\xB0", .tokens = "W:a\xCA\xB0@1:0"},  // U+02B0, modifier letter
      {.text = "1a", .tokens = "N:1@1:0 W:a@1:1"},
      // Symbols and other characters.
      {.text = "( ) * + , - . / : ; < = > @ [ ] ^ { }",
       .tokens = "S:(@1:0 S:)@1:2 S:*@1:4 S:+@1:6 S:,@1:8 S:-@1:10 S:.@1:12 S:/@1:14 S::@1:16 "
                 "S:;@1:18 S:<@1:20 S:=@1:22 S:>@1:24 S:@@1:26 S:[@1:28 S:]@1:30 S:^@1:32 S:{@1:34 "
                 "S:}@1:36"},
      {.text = "..:=-><=>=<>", .tokens = "S:..@1:0 S::=@1:2 S:->@1:4 S:<=@1:6 S:>=@1:8 S:<>@1:10"},
      {.text = "<>=", .tokens = "S:<>@1:0 S:=@1:2"},
      {.text = "!#$%&?|~",
       .tokens = "O:!@1:0 O:#@1:1 O:$@1:2 O:%@1:3 O:&@1:4 O:?@1:5 O:|@1:6 O:~@1:7"},
      {.text = "a\rb", .tokens = "W:a@1:0 O:\r@1:1 W:b@1:2"},
      {.text = "a\r\nb", .tokens = "W:a@1:0 O:\r@1:1 W:b@2:0"},
      {.text = "a\xC2\xA0"
               "b",
       .tokens = "W:a@1:0 O:\xC2\xA0@1:1 W:b@1:3"},  // a no-break space is no blank
      {.text = "a\fb", .tokens = "W:a@1:0 O:\f@1:1 W:b@1:2"},
      {.text = "\n\n  z", .tokens = "W:z@3:2"},
  };
  for (const Case& c : cases) {
    LexResult r = lex(c.text);
    EXPECT_EQ(showAll(r), c.tokens) << "text: " << c.text;
    for (const Token& t : r.tokens) {
      EXPECT_EQ(t.endLine, t.line) << c.text;
      // closed has a meaning for strings only, and no row of this table contains one, so it must
      // stay false.
      EXPECT_FALSE(t.closed) << c.text;
    }
    EXPECT_EQ(r.firstUnclosedString, 0) << c.text;
  }
}

TEST(Lex, EmptyText) {
  LexResult r = lex("");
  EXPECT_TRUE(r.lines.empty());
  EXPECT_TRUE(r.tokens.empty());
  // stringLine has two entries more than there are lines. It is indexed by line number from 1, so
  // entry 0 stands for no line, and even an empty text has two entries.
  EXPECT_EQ(r.stringLine, std::vector<bool>(2, false));
  EXPECT_EQ(r.firstUnclosedString, 0);
}

TEST(Lex, FinalLineFeedChangesNothing) {
  // None of these texts ends inside an open string. Such a string would take the added line feed
  // into its own text, and the tokens would differ.
  for (std::string text : {"a\n\"b\"\n-1 x", "a", "x -- c"}) {
    LexResult plain = lex(text), withLf = lex(text + "\n");
    EXPECT_EQ(plain.lines, withLf.lines) << text;
    EXPECT_EQ(showAll(plain), showAll(withLf)) << text;
    EXPECT_EQ(plain.stringLine, withLf.stringLine) << text;
  }
}

TEST(Lex, Strings) {
  struct Case {
    const char* text;
    std::string token;  // the first string token's text
    int line, column, endLine;
    bool closed;
    std::vector<int> stringLines;  // lines marked in stringLine
    // Holds the line on which the first unclosed string begins. 0 can stand for none because lines
    // count from 1.
    int firstUnclosed;
    const char* after;  // the tokens after the string
  };
  const Case cases[] = {
      {.text = "x \"ab\" y",
       .token = "\"ab\"",
       .line = 1,
       .column = 2,
       .endLine = 1,
       .closed = true,
       .stringLines = {},
       .firstUnclosed = 0,
       .after = "W:y@1:7"},
      {.text = "\"\"",
       .token = "\"\"",
       .line = 1,
       .column = 0,
       .endLine = 1,
       .closed = true,
       .stringLines = {},
       .firstUnclosed = 0,
       .after = ""},
      {.text = "\"a -- b\"",
       .token = "\"a -- b\"",
       .line = 1,
       .column = 0,
       .endLine = 1,
       .closed = true,
       .stringLines = {},
       .firstUnclosed = 0,
       .after = ""},
      {.text = "\"a\\\" b\"",
       .token = "\"a\\\"",
       .line = 1,
       .column = 0,
       .endLine = 1,
       .closed = true,
       .stringLines = {},
       .firstUnclosed = 1,
       .after = "W:b@1:5 Q:\"@1:6"},  // no escapes
      {.text = "\"ab\ncd",
       .token = "\"ab\ncd",
       .line = 1,
       .column = 0,
       .endLine = 2,
       .closed = false,
       .stringLines = {2},
       .firstUnclosed = 1,
       .after = ""},
      {.text = "\"ab\n",
       .token = "\"ab\n",
       .line = 1,
       .column = 0,
       .endLine = 1,
       .closed = false,
       .stringLines = {},
       .firstUnclosed = 1,
       .after = ""},
      {.text = "\"ab\n\n",
       .token = "\"ab\n\n",
       .line = 1,
       .column = 0,
       .endLine = 2,
       .closed = false,
       .stringLines = {2},
       .firstUnclosed = 1,
       .after = ""},
      {.text = "1\n2\n3\n  \"four\nfive\nsix\"  w\n7",
       .token = "\"four\nfive\nsix\"",
       .line = 4,
       .column = 2,
       .endLine = 6,
       .closed = true,
       .stringLines = {5, 6},
       .firstUnclosed = 0,
       .after = "W:w@6:6 N:7@7:0"},
      {.text = "a\n\"b\" \"c\nd",
       .token = "\"b\"",
       .line = 2,
       .column = 0,
       .endLine = 2,
       .closed = true,
       .stringLines = {3},
       .firstUnclosed = 2,
       .after = "Q:\"c\nd@2:4"},
  };
  for (const Case& c : cases) {
    LexResult r = lex(c.text);
    std::size_t i = 0;
    while (i < r.tokens.size() && r.tokens[i].kind != TokKind::String) ++i;
    // Without a string token i equals the token count, and the access below would be out of range.
    ASSERT_LT(i, r.tokens.size()) << c.text;
    const Token& t = r.tokens[i];
    EXPECT_EQ(t.text, c.token) << c.text;
    EXPECT_EQ(t.line, c.line) << c.text;
    EXPECT_EQ(t.column, c.column) << c.text;
    EXPECT_EQ(t.endLine, c.endLine) << c.text;
    EXPECT_EQ(t.closed, c.closed) << c.text;
    // Builds the expected marks in the same size as stringLine, two more than the number of lines,
    // since the vectors are compared whole.
    std::vector<bool> marks(r.lines.size() + 2, false);
    for (int l : c.stringLines) marks[static_cast<std::size_t>(l)] = true;
    EXPECT_EQ(r.stringLine, marks) << c.text;
    EXPECT_EQ(r.firstUnclosedString, c.firstUnclosed) << c.text;
    std::string after;
    for (std::size_t k = i + 1; k < r.tokens.size(); ++k)
      after += (after.empty() ? "" : " ") + show(r.tokens[k]);
    EXPECT_EQ(after, c.after) << c.text;
  }
}

// Looks each token up again in the stored lines at its line and column. The sample mixes a tab,
// two-byte characters, a multi-line string and a lone carriage return, so a column counted in
// characters instead of bytes would miss.
TEST(Lex, EveryTokenStandsWhereItsPositionSays) {
  const std::string text =
      "CSC Pump VERSION 1.0\n"
      "  STATE level: Integer := -3 -- note\n"
      "\t\"multi\nline\" é-x x->y  \xC2\xAB\n"
      "\r\nGUARANTEE ALWAYS (a <= b) AND c <> d..e\n";
  LexResult r = lex(text);
  ASSERT_FALSE(r.tokens.empty());
  for (const Token& t : r.tokens) {
    // Both limits are asserted before the line number is used as an index, which is one less
    // because lines count from 1.
    ASSERT_GE(t.line, 1);
    ASSERT_LE(t.line, static_cast<int>(r.lines.size()));
    const std::string& l = r.lines[static_cast<std::size_t>(t.line - 1)];
    // A string over several lines can be compared only up to its first line feed, as a stored line
    // has none. Without a line feed, find returns npos and substr keeps the whole text.
    std::string firstLine = t.text.substr(0, t.text.find('\n'));
    EXPECT_EQ(l.substr(static_cast<std::size_t>(t.column), firstLine.size()), firstLine) << t.text;
  }
}

TEST(Lex, EveryReservedWordIsOneWord) {
  // A generic lambda, so each table may have its own type and size. A failed ASSERT leaves only
  // the lambda: the other words of that table are skipped, but the next tables are still checked.
  auto check = [](auto table) {
    for (std::string_view w : table) {
      LexResult r = lex(w);
      ASSERT_EQ(r.tokens.size(), 1u) << w;
      EXPECT_EQ(r.tokens[0].kind, TokKind::Word) << w;
      EXPECT_EQ(r.tokens[0].text, w);
    }
  };
  check(Keywords);
  check(ReservedLater);
  check(ReservedOut);
  check(ReservedLower);
}

// Removes one leading byte-order mark and turns CR LF into LF. It is not meant to be run twice: a,
// CR, CR, LF, b loses one carriage return and still contains a CR LF, which a second run would
// shorten again.
TEST(NormalizeSource, ByteOrderMarkAndCrLf) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {.in = "", .out = ""},
      {.in = "\xEF\xBB\xBF", .out = ""},
      {.in = "\xEF\xBB\xBF"
             "a\r\nb",
       .out = "a\nb"},
      {.in = "a\xEF\xBB\xBF", .out = "a\xEF\xBB\xBF"},              // only a leading mark goes
      {.in = "\xEF\xBB\xBF\xEF\xBB\xBFx", .out = "\xEF\xBB\xBFx"},  // and only one
      {.in = "a\rb\r", .out = "a\rb\r"},                            // a lone carriage return stays
      {.in = "a\r\r\nb", .out = "a\r\nb"},
      {.in = "\r\n\r\n", .out = "\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizeSource(c.in), c.out) << c.in;
}

// A line feed ends a line and does not separate two, so a single line feed gives one empty line
// and a final one adds nothing. Carriage returns stay in the line.
TEST(SplitLinesLf, Lines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {.text = "", .lines = {}},
      {.text = "a", .lines = {"a"}},
      {.text = "a\n", .lines = {"a"}},
      {.text = "a\n\nb", .lines = {"a", "", "b"}},
      {.text = "\n", .lines = {""}},
      {.text = "\n\n", .lines = {"", ""}},
      {.text = "a\r\nb", .lines = {"a\r", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitLinesLf(c.text), c.lines) << c.text;
}

TEST(RuneAt, Decoding) {
  struct Case {
    // A byte offset, which has to point at the first byte of a character to decode it as a whole.
    std::string text;
    std::size_t at;
    char32_t cp;
    int len;
  };
  // The first byte alone sets the length when the text ends early, so the length can reach past
  // the end: two bytes of a three-byte sequence still give 3, and a caller must limit its step. A
  // wrong second byte gives length 1 instead, so the a after 0xC3 is read next. In the second row,
  // 0xC3 0xA9 gives 3 times 64 plus 0x29, which is 0xE9.
  const Case cases[] = {
      {.text = "a", .at = 0, .cp = U'a', .len = 1},
      {.text = "x\xC3\xA9", .at = 1, .cp = 0xE9, .len = 2},
      {.text = "\xE2\x82\xAC", .at = 0, .cp = 0x20AC, .len = 3},
      {.text = "\xF0\x9F\x98\x80", .at = 0, .cp = 0x1F600, .len = 4},
      {.text = "\xE2\x82", .at = 0, .cp = 0xFFFD, .len = 3},  // cut off by the end
      {.text = "\xF0", .at = 0, .cp = 0xFFFD, .len = 4},
      {.text = "\x80", .at = 0, .cp = 0x80, .len = 1},  // cannot begin a sequence
      {.text = "\xFF", .at = 0, .cp = 0xFF, .len = 1},
      {.text = "\xC3"
               "a",
       .at = 0,
       .cp = 0xFFFD,
       .len = 1},
  };
  for (const Case& c : cases) {
    auto [cp, len] = runeAt(c.text, c.at);
    EXPECT_EQ(static_cast<std::uint32_t>(cp), static_cast<std::uint32_t>(c.cp)) << c.text;
    EXPECT_EQ(len, c.len) << c.text;
  }
}

TEST(PrevIsWordChar, StepsBackOverWholeCharacters) {
  struct Case {
    std::string text;
    std::size_t at;
    bool word;
  };
  // The character before the offset can take several bytes. For é the byte before offset 2 is only
  // a continuation byte, so the search goes back to offset 0 and decodes a letter there. At offset
  // 0 nothing comes before, which counts as no word character and lets a text begin with a
  // negative number.
  const Case cases[] = {
      {.text = "-1", .at = 0, .word = false},
      {.text = "a-1", .at = 1, .word = true},
      {.text = "1-", .at = 1, .word = true},
      {.text = "_-", .at = 1, .word = true},
      {.text = " -", .at = 1, .word = false},
      {.text = "\xC3\xA9-", .at = 2, .word = true},
      {.text = "\xC2\xAB-", .at = 2, .word = false},
      {.text = "\xCC\x81-", .at = 2, .word = true},  // combining mark
      {.text = "\xF0\xA0\x80\x80-", .at = 4, .word = true},
      {.text = "\xD9\xA1-", .at = 2, .word = false},  // Arabic-Indic digit
  };
  for (const Case& c : cases) EXPECT_EQ(prevIsWordChar(c.text, c.at), c.word) << c.text;
}

TEST(Letters, Unicode121GeneralCategories) {
  struct Case {
    char32_t cp;
    bool letter;
  };
  // Many rows come in pairs around the end of a range, such as 0x4DB5 and 0x4DB6, to catch a table
  // that is off by one. The last row lies beyond the highest Unicode code point and must give
  // false.
  const Case cases[] = {
      {.cp = U'A', .letter = true},      {.cp = U'z', .letter = true},
      {.cp = U'_', .letter = false},     {.cp = U'0', .letter = false},
      {.cp = 0x00AA, .letter = true},    {.cp = 0x00B5, .letter = true},
      {.cp = 0x00D6, .letter = true},    {.cp = 0x00D7, .letter = false},  // Lo, Ll, Lu, Sm
      {.cp = 0x00D8, .letter = true},    {.cp = 0x01C5, .letter = true},
      {.cp = 0x1F88, .letter = true},  // Lt
      {.cp = 0x02B0, .letter = true},    {.cp = 0x02C1, .letter = true},
      {.cp = 0x02C2, .letter = false},   {.cp = 0x3005, .letter = true},  // Lm, Sk
      {.cp = 0x05D0, .letter = true},    {.cp = 0x0300, .letter = false},
      {.cp = 0x0345, .letter = false},   {.cp = 0x2160, .letter = false},  // Lo, Mn, Nl
      {.cp = 0x0661, .letter = false},   {.cp = 0x00A0, .letter = false},
      {.cp = 0x1F600, .letter = false},  {.cp = 0xA7C6, .letter = true},
      {.cp = 0xA7C7, .letter = false},   {.cp = 0xA7F6, .letter = false},  // A7C7, A7F6: Unicode 13
      {.cp = 0x4DB5, .letter = true},    {.cp = 0x4DB6, .letter = false},
      {.cp = 0x9FEF, .letter = true},    {.cp = 0x9FF0, .letter = false},
      {.cp = 0x20000, .letter = true},   {.cp = 0x2A6D6, .letter = true},
      {.cp = 0x2A6D7, .letter = false},  {.cp = 0x30000, .letter = false},
      {.cp = 0x08BD, .letter = true},    {.cp = 0x08BE, .letter = false},
      {.cp = 0x10FFFF, .letter = false}, {.cp = 0x110000, .letter = false},
  };
  // The cast is needed for printing, as C++20 deletes the output of char32_t to a narrow stream.
  for (const Case& c : cases) EXPECT_EQ(isLetter(c.cp), c.letter) << std::hex << static_cast<std::uint32_t>(c.cp);
}

TEST(Letters, WordClasses) {
  EXPECT_TRUE(isWordStart(U'_'));
  EXPECT_FALSE(isWordStart(U'1'));
  // A combining mark may continue a word but not begin one, so a mark after a blank becomes a
  // token of its own kind in the lexer table above.
  EXPECT_FALSE(isWordStart(0x0301));
  EXPECT_TRUE(isWordCont(U'1'));
  // These are the first and last code points of the five blocks of combining marks, so a limit
  // that is off by one shows up. The second list has 0xFE1F and 0xFE30, the direct neighbours of
  // the last block.
  for (char32_t mark : {0x0300, 0x036F, 0x1AB0, 0x1AFF, 0x1DC0, 0x1DFF, 0x20D0, 0x20FF, 0xFE20,
                        0xFE2F})
    EXPECT_TRUE(isWordCont(mark)) << std::hex << static_cast<std::uint32_t>(mark);
  // Marks outside the five blocks do not continue a word.
  for (char32_t mark : {0x0483, 0x0591, 0x093C, 0x302A, 0xFE1F, 0xFE30})
    EXPECT_FALSE(isWordCont(mark)) << std::hex << static_cast<std::uint32_t>(mark);
}

}  // namespace
