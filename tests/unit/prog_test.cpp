#include <gtest/gtest.h>

#include "prog.h"

namespace {

TEST(Jstr, Escapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "\"\""},
      {"a\"b\\c\td", "\"a\\\"b\\\\c\\td\""},
      {std::string("\x01\x0b\x1f\x7f", 4), "\"\\u0001\\u000b\\u001f\\u007f\""},
      {std::string("\x08\x0c\x0a\x0d", 4), "\"\\b\\f\\n\\r\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"a/b\xC3\xA8", "\"a/b\xC3\xA8\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jstr(c.in), c.want) << c.in;
}

TEST(JsonWriters, Layout) {
  EXPECT_EQ(jarr({}), "[]");
  EXPECT_EQ(jarr({"x"}), "[\n    x\n  ]");
  EXPECT_EQ(jarr({"1", "2"}), "[\n    1,\n    2\n  ]");
  EXPECT_EQ(jarrInline({}), "[]");
  EXPECT_EQ(jarrInline({"1", "\"a\""}), "[1, \"a\"]");
  EXPECT_EQ(jobj({}), "{}");
  EXPECT_EQ(jobj({{"riga", "3"}, {"in", "null"}}), "{\"riga\": 3, \"in\": null}");
  std::string doc;
  field("a", "1", false, doc);
  field("b", "[]", true, doc);
  EXPECT_EQ(doc, "  \"a\": 1,\n  \"b\": []\n");
  EXPECT_EQ(jnum(-42), "-42");
  EXPECT_EQ(jlevel(-1), "null");
  EXPECT_EQ(jlevel(2), "2");
  EXPECT_EQ(jnullStr(""), "null");
  EXPECT_EQ(jnullStr("x"), "\"x\"");
  EXPECT_EQ(gradeJson(1), "non_riconosciuta");
  EXPECT_EQ(gradeJson(2), "formale");
  EXPECT_EQ(gradeJson(5), "estensione_dichiarata");
}

TEST(Fingerprint, Sha256OfTheBytesAsGiven) {
  EXPECT_EQ(fingerprint(""), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(fingerprint("abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NE(fingerprint("a\nb\n"), fingerprint("a\r\nb\r\n"));
}

}  // namespace
