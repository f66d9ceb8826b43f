/*
 * Checks which texts are accepted as a block name and what starting text is produced for an
 * accepted one. The name table is judged case by case, while the starting text is pinned by its
 * size, its line count, its header and its last line in each language.
 */
#include "new.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_util.h"
#include "testi.h"

namespace {

// The whole text must be a name, so a trailing line feed, blank or note refuses it. Reserved words
// are compared whole: Record is refused and Recorder is not. The UTF-8 pair C3 A8 counts as a
// letter, but a lone C3 does not.
TEST(ValidName, Table) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {.text = "Pump", .valid = true},
      {.text = "_x", .valid = true},
      {.text = "Pompa_\xC3\xA8", .valid = true},
      {.text = "Pump2", .valid = true},
      {.text = "SCENARIO_X", .valid = true},
      {.text = "Recorder", .valid = true},
      {.text = "CON", .valid = true},
      {.text = "com7", .valid = true},
      {.text = "COM0", .valid = true},
      {.text = "CONSOLE", .valid = true},
      {.text = "\xC3\xA8tape", .valid = true},
      {.text = "", .valid = false},
      {.text = "END", .valid = false},
      {.text = "true", .valid = false},
      {.text = "Record", .valid = false},
      {.text = "Valve-2", .valid = false},
      {.text = "2Pump", .valid = false},
      {.text = "Pump.csc", .valid = false},
      {.text = "a b", .valid = false},
      {.text = "Pump\n", .valid = false},
      {.text = " Pump", .valid = false},
      {.text = "Pump\t", .valid = false},
      {.text = "Pump -- note", .valid = false},
      {.text = "Pump\xC3", .valid = false},
      {.text = "\xFF", .valid = false},
      {.text = "-", .valid = false},
      {.text = "Pump\r\n", .valid = false},
      {.text = "a/b", .valid = false},
      {.text = "\"Pump\"", .valid = false},
      {.text = "12", .valid = false},
      {.text = "P\xC3\xA8\xFFx", .valid = false},
  };
  for (const auto& c : cases) EXPECT_EQ(validName(c.text), c.valid) << "[" << c.text << "]";
}

TEST(Skeleton, BothLanguagesHaveTheTemplateSize) {
  // 17 lines ending in one line feed each; the sizes pin every byte of the catalogue text.
  struct Case {
    Lang lang;
    const char* name;
    // Pompa is one byte longer than Pump, yet the Italian text grows by two, from 767 to 769,
    // since the name stands in it twice.
    std::size_t bytes;
  } cases[] = {{.lang = Lang::English, .name = "Pump", .bytes = 777},
               {.lang = Lang::Italian, .name = "Pump", .bytes = 767},
               {.lang = Lang::Italian, .name = "Pompa", .bytes = 769}};
  for (const auto& c : cases) {
    // skeleton takes only the name, so the language has to be set before it is called.
    const testutil::LangGuard lang(c.lang);
    std::string s = skeleton(c.name);
    EXPECT_EQ(s.size(), c.bytes) << c.name;
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 17);
    EXPECT_NE(s.find(std::string("CSC ") + c.name + " VERSION 0.1\n"), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 5), "\nEND\n");
  }
}

}  // namespace
