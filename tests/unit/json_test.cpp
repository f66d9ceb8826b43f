#include <gtest/gtest.h>

#include <string>

#include "json.h"

namespace {

std::string nested(int depth, std::string_view inner = "") {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(ParseStrict, ValidityOfWholeTexts) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"", false},
      {" \t\r\n", false},
      {"\xEF\xBB\xBF{}", false},  // a byte-order mark is no white space
      {"\f1", false},
      {"\xC2\xA0" "1", false},
      {"{\"a\":1}\n", true},
      {" \t\r\n[ ]\r\n", true},
      {"{\"a\":1} x", false},
      {"{}{}", false},
      {"1 2", false},
      // Literals.
      {"true", true}, {"false", true}, {"null", true},
      {"True", false}, {"nul", false}, {"falsey", false}, {"true1", false}, {"NULL", false},
      // Numbers.
      {"0", true}, {"-0", true}, {"12.50", true}, {"1E+2", true}, {"-0.50e+3", true},
      {"123456789012345678901234567890", true}, {"1e-7", true}, {"0.0", true},
      {"01", false}, {"1.", false}, {".5", false}, {"+1", false}, {"-", false},
      {"1e", false}, {"1e+", false}, {"0x1F", false}, {"-a", false}, {"--1", false},
      {"1.e5", false}, {"Infinity", false}, {"NaN", false}, {"-01", false},
      // Arrays and objects.
      {"[1,]", false}, {"[,1]", false}, {"[1 2]", false}, {"[", false}, {"[1", false},
      {"{\"a\":1,}", false}, {"{a:1}", false}, {"{'a':1}", false}, {"{\"a\" 1}", false},
      {"{\"a\":}", false}, {"{\"a\":1", false}, {"{\"a\"", false}, {"{,}", false},
      {"{\"a\":[1,{\"b\":null}]}", true},
      // Strings.
      {"\"a\tb\"", false}, {"\"a\\tb\"", true}, {"\"a\nb\"", false}, {"\"\x7F\"", true},
      {"\"abc", false}, {"\"\\", false}, {"\"\\x\"", false}, {"\"\\'\"", false},
      {"\"\\u12\"", false}, {"\"\\u12G4\"", false},
      {"\"\\ud83d\"", false}, {"\"\\ude00\"", false}, {"\"\\ud83dx\"", false},
      {"\"\\ud83d\\u0041\"", false}, {"\"\\ud83d\\ud83d\"", false}, {"\"\\ud83d\\", false},
  };
  for (const Case& c : cases) {
    StrictResult r = parseStrict(c.text);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    EXPECT_EQ(r.node != nullptr, c.ok) << c.text;
    if (!r.ok) {
      EXPECT_TRUE(r.repeatedKey.empty()) << c.text;
    }
  }
}

TEST(ParseStrict, NestingLimit) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {nested(65), true},       // the innermost, empty array is at depth 64
      {nested(66), false},
      {nested(64, "1"), true},  // a value at depth 64
      {nested(65, "1"), false},  // and one at depth 65
      {nested(64, "{}"), true},
      {nested(64, "{\"a\":1}"), false},
      {nested(100000), false},  // fails early, without deep recursion
  };
  for (const Case& c : cases) EXPECT_EQ(parseStrict(c.text).ok, c.ok) << c.text.size();
}

TEST(ParseStrict, RepeatedKeyPaths) {
  struct Case {
    std::string text;
    std::string path;
  };
  const Case cases[] = {
      {"{\"a\":1,\"b\":2}", ""},
      {"{\"a\":1,\"a\":2}", "a"},
      {"{\"b\":{\"x\":1,\"x\":2},\"b\":3}", "b.x"},
      {"[{\"k\":1},{\"k\":1,\"k\":2}]", "[2].k"},
      {"{\"a\":{\"b\":[0,{\"c\":1,\"c\":1}]}}", "a.b[2].c"},
      {"{\"x.y\":{\"[1]\":0,\"[1]\":0}}", "x.y.[1]"},  // names are written unchanged
      {"{\"\\u0061\":1,\"a\":2}", "a"},                   // compared after decoding
      {"{\"a\":1,\"A\":2}", ""},
      {"[[{\"q\":0,\"q\":0}]]", "[1][1].q"},
      // Thirty distinct names, then a repeat of the first: past the linear look-up.
      {"{\"k0\":0,\"k1\":0,\"k2\":0,\"k3\":0,\"k4\":0,\"k5\":0,\"k6\":0,\"k7\":0,\"k8\":0,"
       "\"k9\":0,\"k10\":0,\"k11\":0,\"k12\":{\"z\":0,\"z\":0},\"k0\":0}",
       "k12.z"},
      {"{\"k0\":0,\"k1\":0,\"k2\":0,\"k3\":0,\"k4\":0,\"k5\":0,\"k6\":0,\"k7\":0,\"k8\":0,"
       "\"k9\":0,\"k10\":0,\"k11\":0,\"k0\":0,\"k1\":0}",
       "k0"},
  };
  for (const Case& c : cases) {
    StrictResult r = parseStrict(c.text);
    ASSERT_TRUE(r.ok) << c.text;
    EXPECT_EQ(r.repeatedKey, c.path) << c.text;
  }
  // A repeat in a text that fails later reports nothing.
  EXPECT_TRUE(parseStrict("{\"a\":1,\"a\":2,}").repeatedKey.empty());
}

TEST(ParseStrict, RepeatedMembersAreAllKept) {
  StrictResult r = parseStrict("{\"a\":1,\"b\":\"x\",\"a\":2}");
  ASSERT_TRUE(r.ok);
  const StrictNode& o = *r.node;
  EXPECT_EQ(o.kind, StrictKind::Object);
  EXPECT_EQ(o.keys, (std::vector<std::string>{"a", "b", "a"}));
  ASSERT_EQ(o.values.size(), 3u);
  EXPECT_EQ(o.values[0]->text, "1");
  EXPECT_EQ(o.values[1]->kind, StrictKind::String);
  EXPECT_EQ(o.values[1]->text, "x");
  EXPECT_EQ(o.values[2]->text, "2");
}

TEST(ParseStrict, ValuesAsRead) {
  struct Case {
    std::string text;
    StrictKind kind;
    std::string value;
  };
  const Case cases[] = {
      {"\"\\ud83d\\ude00\"", StrictKind::String, "\xF0\x9F\x98\x80"},
      {"\"\\u00e9\"", StrictKind::String, "\xC3\xA9"},
      {"\"\\u20AC\"", StrictKind::String, "\xE2\x82\xAC"},
      {"\"\\uFFFF\"", StrictKind::String, "\xEF\xBF\xBF"},
      {"\"\\udbff\\udfff\"", StrictKind::String, "\xF4\x8F\xBF\xBF"},
      {"\"a\\u0000b\"", StrictKind::String, std::string("a\0b", 3)},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", StrictKind::String, "\"\\/\b\f\n\r\t"},
      {"\"\xC3\xA9\xFF\"", StrictKind::String, "\xC3\xA9\xFF"},  // bytes pass unchecked
      {"-0.50e+3", StrictKind::Number, "-0.50e+3"},
      {" 1E+2 ", StrictKind::Number, "1E+2"},
      {"123456789012345678901234567890", StrictKind::Number, "123456789012345678901234567890"},
      {"true", StrictKind::Boolean, ""},
      {"false", StrictKind::Boolean, ""},
      {"null", StrictKind::Null, ""},
  };
  for (const Case& c : cases) {
    StrictResult r = parseStrict(c.text);
    ASSERT_TRUE(r.ok) << c.text;
    EXPECT_EQ(r.node->kind, c.kind) << c.text;
    EXPECT_EQ(r.node->text, c.value) << c.text;
  }
}

TEST(ParseStrict, ArrayItemsInOrder) {
  StrictResult r = parseStrict("[1, \"two\", [], {}, null]");
  ASSERT_TRUE(r.ok);
  const auto& items = r.node->items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0]->text, "1");
  EXPECT_EQ(items[1]->text, "two");
  EXPECT_EQ(items[2]->kind, StrictKind::Array);
  EXPECT_TRUE(items[2]->items.empty());
  EXPECT_EQ(items[3]->kind, StrictKind::Object);
  EXPECT_EQ(items[4]->kind, StrictKind::Null);
}

}  // namespace
