#include "new.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_util.h"
#include "testi.h"

namespace {

TEST(ValidName, Table) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"Pump", true},         {"_x", true},           {"Pompa_\xC3\xA8", true},  {"Pump2", true},
      {"SCENARIO_X", true},   {"Recorder", true},     {"CON", true},             {"com7", true},
      {"COM0", true},         {"CONSOLE", true},      {"\xC3\xA8tape", true},
      {"", false},            {"END", false},         {"true", false},           {"Record", false},
      {"Valve-2", false},     {"2Pump", false},       {"Pump.csc", false},       {"a b", false},
      {"Pump\n", false},      {" Pump", false},       {"Pump\t", false},         {"Pump -- note", false},
      {"Pump\xC3", false},    {"\xFF", false},        {"-", false},              {"Pump\r\n", false},
      {"a/b", false},         {"\"Pump\"", false},    {"12", false},             {"P\xC3\xA8\xFFx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validName(c.text), c.valid) << "[" << c.text << "]";
}

TEST(Skeleton, BothLanguagesHaveTheTemplateSize) {
  // 17 lines ending in one line feed each; the sizes pin every byte of the catalogue text.
  struct Case {
    Lang lang;
    const char* name;
    std::size_t bytes;
  } cases[] = {{Lang::English, "Pump", 777}, {Lang::Italian, "Pump", 767}, {Lang::Italian, "Pompa", 769}};
  for (const auto& c : cases) {
    const testutil::LangGuard lang(c.lang);
    std::string s = skeleton(c.name);
    EXPECT_EQ(s.size(), c.bytes) << c.name;
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 17);
    EXPECT_NE(s.find(std::string("CSC ") + c.name + " VERSION 0.1\n"), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 5), "\nEND\n");
  }
}

}  // namespace
