/*
 * Checks a strict JSON parser, parseStrict, by feeding it whole texts and looking at the result it
 * returns. The result says whether the text is valid, holds the tree of nodes if it is, and gives
 * the path of the first repeated object key. A repeated key does not make a text invalid, so
 * validity and repetition are tested apart. The later tests look into the tree: decoded strings,
 * numbers kept as written, and members and items in reading order.
 */
#include <gtest/gtest.h>

#include <string>

#include "json.h"

namespace {

// Wraps inner in depth pairs of square brackets: nested(2, "1") is [[1]]. depth must not be
// negative, as the cast to an unsigned size would turn it into a huge length.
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
      {.text = "", .ok = false},
      {.text = " \t\r\n", .ok = false},
      {.text = "\xEF\xBB\xBF{}", .ok = false},  // a byte-order mark is no white space
      {.text = "\f1", .ok = false},
      {.text = "\xC2\xA0"
               "1",
       .ok = false},
      {.text = "{\"a\":1}\n", .ok = true},
      {.text = " \t\r\n[ ]\r\n", .ok = true},
      {.text = "{\"a\":1} x", .ok = false},
      {.text = "{}{}", .ok = false},
      {.text = "1 2", .ok = false},
      // Literals.
      {.text = "true", .ok = true},
      {.text = "false", .ok = true},
      {.text = "null", .ok = true},
      {.text = "True", .ok = false},
      {.text = "nul", .ok = false},
      {.text = "falsey", .ok = false},
      {.text = "true1", .ok = false},
      {.text = "NULL", .ok = false},
      // Numbers.
      {.text = "0", .ok = true},
      {.text = "-0", .ok = true},
      {.text = "12.50", .ok = true},
      {.text = "1E+2", .ok = true},
      {.text = "-0.50e+3", .ok = true},
      {.text = "123456789012345678901234567890", .ok = true},
      {.text = "1e-7", .ok = true},
      {.text = "0.0", .ok = true},
      {.text = "01", .ok = false},
      {.text = "1.", .ok = false},
      {.text = ".5", .ok = false},
      {.text = "+1", .ok = false},
      {.text = "-", .ok = false},
      {.text = "1e", .ok = false},
      {.text = "1e+", .ok = false},
      {.text = "0x1F", .ok = false},
      {.text = "-a", .ok = false},
      {.text = "--1", .ok = false},
      {.text = "1.e5", .ok = false},
      {.text = "Infinity", .ok = false},
      {.text = "NaN", .ok = false},
      {.text = "-01", .ok = false},
      // Arrays and objects.
      {.text = "[1,]", .ok = false},
      {.text = "[,1]", .ok = false},
      {.text = "[1 2]", .ok = false},
      {.text = "[", .ok = false},
      {.text = "[1", .ok = false},
      {.text = "{\"a\":1,}", .ok = false},
      {.text = "{a:1}", .ok = false},
      {.text = "{'a':1}", .ok = false},
      {.text = "{\"a\" 1}", .ok = false},
      {.text = "{\"a\":}", .ok = false},
      {.text = "{\"a\":1", .ok = false},
      {.text = "{\"a\"", .ok = false},
      {.text = "{,}", .ok = false},
      {.text = "{\"a\":[1,{\"b\":null}]}", .ok = true},
      // Strings.
      {.text = "\"a\tb\"", .ok = false},
      {.text = "\"a\\tb\"", .ok = true},
      {.text = "\"a\nb\"", .ok = false},
      {.text = "\"\x7F\"", .ok = true},
      {.text = "\"abc", .ok = false},
      {.text = "\"\\", .ok = false},
      {.text = "\"\\x\"", .ok = false},
      {.text = "\"\\'\"", .ok = false},
      {.text = "\"\\u12\"", .ok = false},
      {.text = "\"\\u12G4\"", .ok = false},
      {.text = "\"\\ud83d\"", .ok = false},
      {.text = "\"\\ude00\"", .ok = false},
      {.text = "\"\\ud83dx\"", .ok = false},
      {.text = "\"\\ud83d\\u0041\"", .ok = false},
      {.text = "\"\\ud83d\\ud83d\"", .ok = false},
      {.text = "\"\\ud83d\\", .ok = false},
  };
  for (const Case& c : cases) {
    StrictResult r = parseStrict(c.text);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    // The node is present exactly when the parse succeeds, so callers may dereference it after
    // testing ok alone.
    EXPECT_EQ(r.node != nullptr, c.ok) << c.text;
    if (!r.ok) {
      EXPECT_TRUE(r.repeatedKey.empty()) << c.text;
    }
  }
}

// Depth counts from 0 at the outermost value, and 64 is the deepest allowed. With 64 brackets
// around an object, the object itself sits at depth 64 and passes when empty; the member value 1
// inside it would be at 65 and fails.
TEST(ParseStrict, NestingLimit) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {.text = nested(65), .ok = true},  // the innermost, empty array is at depth 64
      {.text = nested(66), .ok = false},
      {.text = nested(64, "1"), .ok = true},   // a value at depth 64
      {.text = nested(65, "1"), .ok = false},  // and one at depth 65
      {.text = nested(64, "{}"), .ok = true},
      {.text = nested(64, "{\"a\":1}"), .ok = false},
      {.text = nested(100000), .ok = false},  // fails early, without deep recursion
  };
  // Prints the length and not the text, since the largest row is 200000 characters long.
  for (const Case& c : cases) EXPECT_EQ(parseStrict(c.text).ok, c.ok) << c.text.size();
}

// A path joins member names with dots and writes array positions in brackets, counted from 1: the
// second item's k is [2].k. An empty path means that no key was repeated.
TEST(ParseStrict, RepeatedKeyPaths) {
  struct Case {
    std::string text;
    std::string path;
  };
  // The first repeat in reading order wins. In the third row the inner x is repeated before the
  // second b is reached, so the path is b.x and not b; in the last row k0 is reported and the
  // later k1 is not. Objects are checked one by one, so k in two different array items is no
  // repeat.
  const Case cases[] = {
      {.text = "{\"a\":1,\"b\":2}", .path = ""},
      {.text = "{\"a\":1,\"a\":2}", .path = "a"},
      {.text = "{\"b\":{\"x\":1,\"x\":2},\"b\":3}", .path = "b.x"},
      {.text = "[{\"k\":1},{\"k\":1,\"k\":2}]", .path = "[2].k"},
      {.text = "{\"a\":{\"b\":[0,{\"c\":1,\"c\":1}]}}", .path = "a.b[2].c"},
      {.text = "{\"x.y\":{\"[1]\":0,\"[1]\":0}}",
       .path = "x.y.[1]"},                               // names are written unchanged
      {.text = "{\"\\u0061\":1,\"a\":2}", .path = "a"},  // compared after decoding
      {.text = "{\"a\":1,\"A\":2}", .path = ""},
      {.text = "[[{\"q\":0,\"q\":0}]]", .path = "[1][1].q"},
      // Thirty distinct names, then a repeat of the first: past the linear look-up.
      {.text = "{\"k0\":0,\"k1\":0,\"k2\":0,\"k3\":0,\"k4\":0,\"k5\":0,\"k6\":0,\"k7\":0,\"k8\":0,"
               "\"k9\":0,\"k10\":0,\"k11\":0,\"k12\":{\"z\":0,\"z\":0},\"k0\":0}",
       .path = "k12.z"},
      {.text = "{\"k0\":0,\"k1\":0,\"k2\":0,\"k3\":0,\"k4\":0,\"k5\":0,\"k6\":0,\"k7\":0,\"k8\":0,"
               "\"k9\":0,\"k10\":0,\"k11\":0,\"k0\":0,\"k1\":0}",
       .path = "k0"},
  };
  for (const Case& c : cases) {
    StrictResult r = parseStrict(c.text);
    ASSERT_TRUE(r.ok) << c.text;
    EXPECT_EQ(r.repeatedKey, c.path) << c.text;
  }
  // A repeat in a text that fails later reports nothing.
  EXPECT_TRUE(parseStrict("{\"a\":1,\"a\":2,}").repeatedKey.empty());
}

// keys and values run in parallel: the name at an index belongs to the value at the same index.
// Both members called a survive in their original places, so a look-up by name has to decide which
// one it wants.
TEST(ParseStrict, RepeatedMembersAreAllKept) {
  StrictResult r = parseStrict("{\"a\":1,\"b\":\"x\",\"a\":2}");
  ASSERT_TRUE(r.ok);
  const StrictNode& o = *r.node;
  EXPECT_EQ(o.kind, StrictKind::Object);
  EXPECT_EQ(o.keys, (std::vector<std::string>{"a", "b", "a"}));
  // Stops the test here on a wrong count, because the lines below index the vector directly.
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
  // The first row joins a surrogate pair: 0x10000 plus 0x3D times 0x400 plus 0x200 gives U+1F600,
  // stored as four UTF-8 bytes. The row with a zero character passes the length 3 to std::string,
  // which would otherwise stop at the zero and hold only the a. Numbers keep their spelling,
  // without the blanks around them, so no precision is lost.
  const Case cases[] = {
      {.text = "\"\\ud83d\\ude00\"", .kind = StrictKind::String, .value = "\xF0\x9F\x98\x80"},
      {.text = "\"\\u00e9\"", .kind = StrictKind::String, .value = "\xC3\xA9"},
      {.text = "\"\\u20AC\"", .kind = StrictKind::String, .value = "\xE2\x82\xAC"},
      {.text = "\"\\uFFFF\"", .kind = StrictKind::String, .value = "\xEF\xBF\xBF"},
      {.text = "\"\\udbff\\udfff\"", .kind = StrictKind::String, .value = "\xF4\x8F\xBF\xBF"},
      {.text = "\"a\\u0000b\"", .kind = StrictKind::String, .value = std::string("a\0b", 3)},
      {.text = "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"",
       .kind = StrictKind::String,
       .value = "\"\\/\b\f\n\r\t"},
      {.text = "\"\xC3\xA9\xFF\"",
       .kind = StrictKind::String,
       .value = "\xC3\xA9\xFF"},  // bytes pass unchecked
      {.text = "-0.50e+3", .kind = StrictKind::Number, .value = "-0.50e+3"},
      {.text = " 1E+2 ", .kind = StrictKind::Number, .value = "1E+2"},
      {.text = "123456789012345678901234567890",
       .kind = StrictKind::Number,
       .value = "123456789012345678901234567890"},
      {.text = "true", .kind = StrictKind::Boolean, .value = ""},
      {.text = "false", .kind = StrictKind::Boolean, .value = ""},
      {.text = "null", .kind = StrictKind::Null, .value = ""},
  };
  for (const Case& c : cases) {
    StrictResult r = parseStrict(c.text);
    // A failed parse has no node, so the test must end before the dereferences below.
    ASSERT_TRUE(r.ok) << c.text;
    EXPECT_EQ(r.node->kind, c.kind) << c.text;
    EXPECT_EQ(r.node->text, c.value) << c.text;
  }
}

TEST(ParseStrict, ArrayItemsInOrder) {
  StrictResult r = parseStrict("[1, \"two\", [], {}, null]");
  ASSERT_TRUE(r.ok);
  // A reference into the tree held by r, so r has to stay alive while items is used.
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
