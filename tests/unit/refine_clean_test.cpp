// Display cleaning of outside text: what reaches a terminal is valid UTF-8 without controls.
#include <gtest/gtest.h>

#include "refine/clean.h"

namespace {

// Checks how outside text is made fit for display. sanitize keeps tabs and newlines and puts one
// question mark for each byte of a bad or forbidden sequence, so U+0085, two bytes long, gives
// two. shown goes further: newlines become a visible mark, and the text is cut after 80 characters
// with an ellipsis. The later tests take the cutting and the set of control characters on their
// own.
TEST(RefineClean, SanitizeAndShorten) {
  const std::string ell = "\xE2\x80\xA6", ret = "\xE2\x86\xB5";
  struct Case {
    std::string in;
    std::string sanitized;
    std::string shown;
  } cases[] = {
      {.in = "", .sanitized = "", .shown = ""},
      {.in = "a\tb\nc", .sanitized = "a\tb\nc", .shown = "a\tb" + ret + "c"},
      {.in = "x\r\ny", .sanitized = "x?\ny", .shown = "x?" + ret + "y"},
      {.in = "\x1b[31mred\x7f", .sanitized = "?[31mred?", .shown = "?[31mred?"},
      {.in = "\xff", .sanitized = "?", .shown = "?"},
      {.in = "caff\xC3\xA9", .sanitized = "caff\xC3\xA9", .shown = "caff\xC3\xA9"},
      {.in = "end\xC3", .sanitized = "end?", .shown = "end?"},
      {.in = "\xC0\xAF", .sanitized = "??", .shown = "??"},        // overlong
      {.in = "\xED\xA0\x80", .sanitized = "???", .shown = "???"},  // surrogate
      {.in = "a\xC2\x85z", .sanitized = "a??z", .shown = "a??z"},  // U+0085
      {.in = "\xE2\x80\xAE"
             "evil",
       .sanitized = "???evil",
       .shown = "???evil"},                                        // U+202E
      {.in = "\xE2\x81\xA9", .sanitized = "???", .shown = "???"},  // U+2069
      {.in = "zero\xE2\x80\x8Bwidth",
       .sanitized = "zero\xE2\x80\x8Bwidth",
       .shown = "zero\xE2\x80\x8Bwidth"},
      {.in = "\xF0\x9F\x98\x80", .sanitized = "\xF0\x9F\x98\x80", .shown = "\xF0\x9F\x98\x80"},
      {.in = std::string(80, 'a'),
       .sanitized = std::string(80, 'a'),
       .shown = std::string(80, 'a')},
      {.in = std::string(81, 'a'),
       .sanitized = std::string(81, 'a'),
       .shown = std::string(80, 'a') + ell},
      {.in = std::string(79, 'a') + "\nb",
       .sanitized = std::string(79, 'a') + "\nb",
       .shown = std::string(79, 'a') + ret + ell},
  };
  // The newline mark counts towards the limit: 79 letters and the mark make 80, so the b after
  // them gives way to the ellipsis.
  for (const Case& c : cases) {
    EXPECT_EQ(sanitize(c.in), c.sanitized) << c.in;
    EXPECT_EQ(shown(c.in), c.shown) << c.in;
  }
}

// Each letter here takes two bytes, so a limit counted in bytes would keep 40 of them instead of
// 80.
TEST(RefineClean, CutsFallBetweenCodePoints) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "\xC3\xA8";  // è
  std::string cut = shown(text);
  std::string expected;
  for (int i = 0; i < 80; ++i) expected += "\xC3\xA8";
  EXPECT_EQ(cut, expected + "\xE2\x80\xA6");
  EXPECT_EQ(shorten("abcdef", 3), "abc\xE2\x80\xA6");
  // A text exactly at the limit gets no ellipsis.
  EXPECT_EQ(shorten("abc", 3), "abc");
}

TEST(RefineClean, ControlRunes) {
  // The ends of the forbidden ranges; carriage return is among them, tab and newline are not.
  for (char32_t c :
       {0x00, 0x08, 0x0B, 0x0D, 0x1F, 0x7F, 0x80, 0x9F, 0x202A, 0x202E, 0x2066, 0x2069})
    EXPECT_TRUE(isControlRune(c)) << static_cast<unsigned>(c);
  // Mostly the nearest neighbours outside those ranges, such as 0xA0 after 0x9F and 0x2065 before
  // 0x2066.
  for (char32_t c : {0x09, 0x0A, 0x20, 0x7E, 0xA0, 0x200B, 0x2029, 0x2065, 0x206A, 0x1F600})
    EXPECT_FALSE(isControlRune(c)) << static_cast<unsigned>(c);
}

}  // namespace
