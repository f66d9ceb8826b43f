#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lex.h"
#include "words.h"

namespace {

// One token as "K:text@line:column", K one of W N S O; strings are checked apart.
std::string show(const Token& t) {
  static constexpr char kinds[] = {'W', 'N', 'Q', 'S', 'O'};
  return std::string(1, kinds[static_cast<int>(t.kind)]) + ":" + t.text + "@" +
         std::to_string(t.line) + ":" + std::to_string(t.column);
}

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
  const Case cases[] = {
      {"", ""},
      {"a b", "W:a@1:0 W:b@1:2"},
      {"a b\n", "W:a@1:0 W:b@1:2"},
      {"x\ny\nA\t-- note\n", "W:x@1:0 W:y@2:0 W:A@3:0"},
      {"x:=-1", "W:x@1:0 S::=@1:1 N:-1@1:3"},
      {"a -- b", "W:a@1:0"},
      {"a--b", "W:a@1:0"},
      {"-- only a comment", ""},
      {"a --\nb", "W:a@1:0 W:b@2:0"},
      // The three meanings of '-' besides the comment.
      {"3-1", "N:3@1:0 S:-@1:1 N:1@1:2"},
      {"3 -1", "N:3@1:0 N:-1@1:2"},
      {"(-1)", "S:(@1:0 N:-1@1:1 S:)@1:3"},
      {"x - 1", "W:x@1:0 S:-@1:2 N:1@1:4"},
      {"x-1", "W:x-1@1:0"},
      {"level-1 level -1", "W:level-1@1:0 W:level@1:8 N:-1@1:14"},
      {"SCENARIO-FORM", "W:SCENARIO-FORM@1:0"},
      {"a-", "W:a@1:0 S:-@1:1"},
      {"a-\nb", "W:a@1:0 S:-@1:1 W:b@2:0"},
      {"a->b", "W:a@1:0 S:->@1:1 W:b@1:3"},
      {"a--->b", "W:a@1:0"},
      {"-", "S:-@1:0"},
      {"-x", "S:-@1:0 W:x@1:1"},
      {"\xC2\xAB-1", "O:\xC2\xAB@1:0 N:-1@1:2"},          // « is no word character
      {" \xCC\x81-1", "O:\xCC\x81@1:1 S:-@1:3 N:1@1:4"},  // a combining mark is
      // Numbers.
      {"1e5", "N:1@1:0 W:e5@1:1"},
      {"+5", "S:+@1:0 N:5@1:1"},
      {"1.2.3", "N:1.2.3@1:0"},
      {"1..2", "N:1@1:0 S:..@1:1 N:2@1:3"},
      {"1.", "N:1@1:0 S:.@1:1"},
      {"-2.5x", "N:-2.5@1:0 W:x@1:4"},
      {"007", "N:007@1:0"},
      // Words and letters.
      {"_", "W:_@1:0"},
      {"_x1 x_1", "W:_x1@1:0 W:x_1@1:4"},
      {"\xC3\xA9" "1", "W:\xC3\xA9" "1@1:0"},
      {"e\xCC\x81x", "W:e\xCC\x81x@1:0"},
      {"x-\xC3\xA9", "W:x-\xC3\xA9@1:0"},
      {"\xC3\xA9 x", "W:\xC3\xA9@1:0 W:x@1:3"},  // columns count bytes
      {"e x", "W:e@1:0 W:x@1:2"},
      {"\xF0\xA0\x80\x80x", "W:\xF0\xA0\x80\x80x@1:0"},  // U+20000, a letter outside the BMP
      {"a\xD9\xA1", "W:a@1:0 O:\xD9\xA1@1:1"},             // an Arabic-Indic digit
      {"A\xEA\x9F\x87", "W:A@1:0 O:\xEA\x9F\x87@1:1"},     // U+A7C7 came with Unicode 13
      {"\xC7\x85" "a", "W:\xC7\x85" "a@1:0"},              // U+01C5, titlecase
      {"a\xCA\xB0", "W:a\xCA\xB0@1:0"},                    // U+02B0, modifier letter
      {"1a", "N:1@1:0 W:a@1:1"},
      // Symbols and other characters.
      {"( ) * + , - . / : ; < = > @ [ ] ^ { }",
       "S:(@1:0 S:)@1:2 S:*@1:4 S:+@1:6 S:,@1:8 S:-@1:10 S:.@1:12 S:/@1:14 S::@1:16 "
       "S:;@1:18 S:<@1:20 S:=@1:22 S:>@1:24 S:@@1:26 S:[@1:28 S:]@1:30 S:^@1:32 S:{@1:34 "
       "S:}@1:36"},
      {"..:=-><=>=<>", "S:..@1:0 S::=@1:2 S:->@1:4 S:<=@1:6 S:>=@1:8 S:<>@1:10"},
      {"<>=", "S:<>@1:0 S:=@1:2"},
      {"!#$%&?|~", "O:!@1:0 O:#@1:1 O:$@1:2 O:%@1:3 O:&@1:4 O:?@1:5 O:|@1:6 O:~@1:7"},
      {"a\rb", "W:a@1:0 O:\r@1:1 W:b@1:2"},
      {"a\r\nb", "W:a@1:0 O:\r@1:1 W:b@2:0"},
      {"a\xC2\xA0" "b", "W:a@1:0 O:\xC2\xA0@1:1 W:b@1:3"},  // a no-break space is no blank
      {"a\fb", "W:a@1:0 O:\f@1:1 W:b@1:2"},
      {"\n\n  z", "W:z@3:2"},
  };
  for (const Case& c : cases) {
    LexResult r = lex(c.text);
    EXPECT_EQ(showAll(r), c.tokens) << "text: " << c.text;
    for (const Token& t : r.tokens) {
      EXPECT_EQ(t.endLine, t.line) << c.text;
      EXPECT_FALSE(t.closed) << c.text;
    }
    EXPECT_EQ(r.firstUnclosedString, 0) << c.text;
  }
}

TEST(Lex, EmptyText) {
  LexResult r = lex("");
  EXPECT_TRUE(r.lines.empty());
  EXPECT_TRUE(r.tokens.empty());
  EXPECT_EQ(r.stringLine, std::vector<bool>(2, false));
  EXPECT_EQ(r.firstUnclosedString, 0);
}

TEST(Lex, FinalLineFeedChangesNothing) {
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
    int firstUnclosed;
    const char* after;  // the tokens after the string
  };
  const Case cases[] = {
      {"x \"ab\" y", "\"ab\"", 1, 2, 1, true, {}, 0, "W:y@1:7"},
      {"\"\"", "\"\"", 1, 0, 1, true, {}, 0, ""},
      {"\"a -- b\"", "\"a -- b\"", 1, 0, 1, true, {}, 0, ""},
      {"\"a\\\" b\"", "\"a\\\"", 1, 0, 1, true, {}, 1, "W:b@1:5 Q:\"@1:6"},  // no escapes
      {"\"ab\ncd", "\"ab\ncd", 1, 0, 2, false, {2}, 1, ""},
      {"\"ab\n", "\"ab\n", 1, 0, 1, false, {}, 1, ""},
      {"\"ab\n\n", "\"ab\n\n", 1, 0, 2, false, {2}, 1, ""},
      {"1\n2\n3\n  \"four\nfive\nsix\"  w\n7", "\"four\nfive\nsix\"", 4, 2, 6, true, {5, 6}, 0,
       "W:w@6:6 N:7@7:0"},
      {"a\n\"b\" \"c\nd", "\"b\"", 2, 0, 2, true, {3}, 2, "Q:\"c\nd@2:4"},
  };
  for (const Case& c : cases) {
    LexResult r = lex(c.text);
    std::size_t i = 0;
    while (i < r.tokens.size() && r.tokens[i].kind != TokKind::String) ++i;
    ASSERT_LT(i, r.tokens.size()) << c.text;
    const Token& t = r.tokens[i];
    EXPECT_EQ(t.text, c.token) << c.text;
    EXPECT_EQ(t.line, c.line) << c.text;
    EXPECT_EQ(t.column, c.column) << c.text;
    EXPECT_EQ(t.endLine, c.endLine) << c.text;
    EXPECT_EQ(t.closed, c.closed) << c.text;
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

TEST(Lex, EveryTokenStandsWhereItsPositionSays) {
  const std::string text =
      "CSC Pump VERSION 1.0\n"
      "  STATE level: Integer := -3 -- note\n"
      "\t\"multi\nline\" é-x x->y  \xC2\xAB\n"
      "\r\nGUARANTEE ALWAYS (a <= b) AND c <> d..e\n";
  LexResult r = lex(text);
  ASSERT_FALSE(r.tokens.empty());
  for (const Token& t : r.tokens) {
    ASSERT_GE(t.line, 1);
    ASSERT_LE(t.line, static_cast<int>(r.lines.size()));
    const std::string& l = r.lines[static_cast<std::size_t>(t.line - 1)];
    std::string firstLine = t.text.substr(0, t.text.find('\n'));
    EXPECT_EQ(l.substr(static_cast<std::size_t>(t.column), firstLine.size()), firstLine) << t.text;
  }
}

TEST(Lex, EveryReservedWordIsOneWord) {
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

TEST(NormalizeSource, ByteOrderMarkAndCrLf) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBF" "a\r\nb", "a\nb"},
      {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},   // only a leading mark goes
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // and only one
      {"a\rb\r", "a\rb\r"},                // a lone carriage return stays
      {"a\r\r\nb", "a\r\nb"},
      {"\r\n\r\n", "\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizeSource(c.in), c.out) << c.in;
}

TEST(SplitLinesLf, Lines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"a\r\nb", {"a\r", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitLinesLf(c.text), c.lines) << c.text;
}

TEST(RuneAt, Decoding) {
  struct Case {
    std::string text;
    std::size_t at;
    char32_t cp;
    int len;
  };
  const Case cases[] = {
      {"a", 0, U'a', 1},
      {"x\xC3\xA9", 1, 0xE9, 2},
      {"\xE2\x82\xAC", 0, 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0, 0x1F600, 4},
      {"\xE2\x82", 0, 0xFFFD, 3},  // cut off by the end
      {"\xF0", 0, 0xFFFD, 4},
      {"\x80", 0, 0x80, 1},  // cannot begin a sequence
      {"\xFF", 0, 0xFF, 1},
      {"\xC3" "a", 0, 0xFFFD, 1},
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
  const Case cases[] = {
      {"-1", 0, false},  {"a-1", 1, true},       {"1-", 1, true},
      {"_-", 1, true},   {" -", 1, false},       {"\xC3\xA9-", 2, true},
      {"\xC2\xAB-", 2, false},                   {"\xCC\x81-", 2, true},  // combining mark
      {"\xF0\xA0\x80\x80-", 4, true},            {"\xD9\xA1-", 2, false},  // Arabic-Indic digit
  };
  for (const Case& c : cases) EXPECT_EQ(prevIsWordChar(c.text, c.at), c.word) << c.text;
}

TEST(Letters, Unicode121GeneralCategories) {
  struct Case {
    char32_t cp;
    bool letter;
  };
  const Case cases[] = {
      {U'A', true},     {U'z', true},     {U'_', false},    {U'0', false},
      {0x00AA, true},   {0x00B5, true},   {0x00D6, true},   {0x00D7, false},  // Lo, Ll, Lu, Sm
      {0x00D8, true},   {0x01C5, true},   {0x1F88, true},                     // Lt
      {0x02B0, true},   {0x02C1, true},   {0x02C2, false},  {0x3005, true},   // Lm, Sk
      {0x05D0, true},   {0x0300, false},  {0x0345, false},  {0x2160, false},  // Lo, Mn, Nl
      {0x0661, false},  {0x00A0, false},  {0x1F600, false},
      {0xA7C6, true},   {0xA7C7, false},  {0xA7F6, false},  // A7C7, A7F6: Unicode 13
      {0x4DB5, true},   {0x4DB6, false},  {0x9FEF, true},   {0x9FF0, false},
      {0x20000, true},  {0x2A6D6, true},  {0x2A6D7, false}, {0x30000, false},
      {0x08BD, true},   {0x08BE, false},  {0x10FFFF, false}, {0x110000, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isLetter(c.cp), c.letter) << std::hex << static_cast<std::uint32_t>(c.cp);
}

TEST(Letters, WordClasses) {
  EXPECT_TRUE(isWordStart(U'_'));
  EXPECT_FALSE(isWordStart(U'1'));
  EXPECT_FALSE(isWordStart(0x0301));
  EXPECT_TRUE(isWordCont(U'1'));
  for (char32_t mark : {0x0300, 0x036F, 0x1AB0, 0x1AFF, 0x1DC0, 0x1DFF, 0x20D0, 0x20FF, 0xFE20,
                        0xFE2F})
    EXPECT_TRUE(isWordCont(mark)) << std::hex << static_cast<std::uint32_t>(mark);
  // Marks outside the five blocks do not continue a word.
  for (char32_t mark : {0x0483, 0x0591, 0x093C, 0x302A, 0xFE1F, 0xFE30})
    EXPECT_FALSE(isWordCont(mark)) << std::hex << static_cast<std::uint32_t>(mark);
}

}  // namespace
