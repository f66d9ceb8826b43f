// Refine settings from the environment and the command line, edge values first.
#include <gtest/gtest.h>

#include "refine/settings.h"
#include "standin.h"

namespace {

using testutil::EnvGuard;

// Each row sets both variables and asks envLimit() for the result. VORN_ORA adds nothing to the
// limit, yet a badly formed one refuses the call even when the wait is good or unset.
TEST(RefineSettings, CallLimitFromTheEnvironment) {
  // "$1" marks where the refused value goes. The text ends in a newline that the refusal's own
  // message lacks, so the comparison below adds one.
  const std::string waitRefused =
      "vorn refine: VORN_ATTESA_LLM not valid: $1 (a whole number of seconds from 1 to 3600 is "
      "needed)\n";
  const std::string oraRefused =
      "vorn refine: VORN_ORA not valid: $1 (YYYY-MM-DDTHH:MM:SS+HH:MM is needed)\n";
  struct Case {
    const char* wait = nullptr;  // nullptr: unset
    const char* ora = nullptr;
    std::int64_t seconds = 0;  // 0: refused
    std::string label = {};
    std::string refusal = {};
  } cases[] = {
      {.seconds = 120, .label = "ATTESA_MAX_LLM"},
      {.wait = "3600", .seconds = 3600, .label = "from VORN_ATTESA_LLM"},
      {.wait = "0060", .seconds = 60, .label = "from VORN_ATTESA_LLM"},
      {.wait = "1",
       .ora = "2026-02-31T23:59:59-12:30",
       .seconds = 1,
       .label = "from VORN_ATTESA_LLM"},
      {.wait = "3601", .refusal = waitRefused},
      {.wait = "0", .refusal = waitRefused},
      {.wait = "00060", .refusal = waitRefused},
      {.wait = " 60", .refusal = waitRefused},
      {.wait = "6O", .refusal = waitRefused},
      {.wait = "+60", .refusal = waitRefused},
      {.wait = "", .refusal = waitRefused},
      {.wait = "60", .ora = "", .refusal = oraRefused},
      {.ora = "2026-03-07T09:05:00Z", .refusal = oraRefused},
  };
  for (const Case& c : cases) {
    EnvGuard env;
    // Both variables are set for every row, null included, so no value carries over from the row
    // before.
    env.set("VORN_ATTESA_LLM", c.wait);
    env.set("VORN_ORA", c.ora);
    const Refusable<CallLimit> limit = envLimit();
    // Zero can mark a refusal because the smallest accepted wait is 1.
    if (c.seconds) {
      ASSERT_TRUE(limit) << c.wait;
      EXPECT_EQ(limit->seconds, c.seconds) << c.wait;
      EXPECT_EQ(limit->label, c.label) << c.wait;
    } else {
      std::string message = c.refusal;
      // The expected template tells which variable was refused. An empty wait leaves two spaces:
      // "not valid:  (a whole number". A refused row must give a template, since without "$1" the
      // replace throws.
      message.replace(message.find("$1"), 2, c.refusal == waitRefused ? c.wait : c.ora);
      ASSERT_FALSE(limit) << message;
      EXPECT_EQ(limit.refusal().code, 2) << message;
      EXPECT_EQ(limit.refusal().message + "\n", message);
    }
  }
}

// The check covers the shape and the range of each field, not the calendar: 31 February and the
// year 0000 pass, month 13 does not.
TEST(RefineSettings, FixedTimeFormat) {
  for (const char* good :
       {"2026-02-31T23:59:59-12:30", "0000-01-01T00:00:00+00:00", "9999-12-31T23:59:59+23:59"})
    EXPECT_TRUE(validOra(good)) << good;
  for (const char* bad :
       {"2026-13-07T09:05:00+01:00", "2026-00-07T09:05:00+01:00", "2026-03-00T09:05:00+01:00",
        "2026-03-32T09:05:00+01:00", "2026-03-07T24:05:00+01:00", "2026-03-07T09:60:00+01:00",
        "2026-03-07T09:05:60+01:00", "2026-03-07t09:05:00+01:00", "2026-03-07T09:05:00+24:00",
        "2026-03-07T09:05:00+01:60", "2026-03-07T09:05:00Z", "2026-03-07T09:05:00+0100",
        "2026-03-07T09:05:00+01:000", "2026-03-07 09:05:00+01:00", "2026/03/07T09:05:00+01:00",
        "2026-03-07T09:05:00 01:00", "２026-03-07T09:05:00+01:00", ""})
    EXPECT_FALSE(validOra(bad)) << bad;
}

TEST(RefineSettings, CurrentTimeIsTheFixedOneOrTheLocalOneWithItsOffset) {
  EnvGuard env;
  env.set("VORN_ORA", "2026-03-07T09:05:00+01:00");
  EXPECT_EQ(isoNow(), "2026-03-07T09:05:00+01:00");
  // Empty, not unset: isoNow() then gives the local time, while envLimit() refuses the same value.
  env.set("VORN_ORA", "");
  struct Case {
    // POSIX counts the offset in TZ westwards, so its sign is the reverse of the ISO one: "-5:30"
    // is expected as "+05:30".
    const char* tz;
    const char* offset;
  } zones[] = {{.tz = "UTC0", .offset = "+00:00"},
               {.tz = "<+0530>-5:30", .offset = "+05:30"},
               {.tz = "<-0330>3:30", .offset = "-03:30"}};
  for (const Case& z : zones) {
    env.set("TZ", z.tz);
    std::string now = isoNow();
    EXPECT_TRUE(validOra(now)) << now;
    // The date and time take 19 characters, YYYY-MM-DDTHH:MM:SS, so the offset starts at index 19.
    EXPECT_EQ(now.substr(19), z.offset) << z.tz;
  }
  env.set("TZ", nullptr);
}

TEST(RefineSettings, ModelWord) {
  EXPECT_EQ(*checkModello("veloce"), ModelChoice::Fast);
  EXPECT_EQ(*checkModello("accurato"), ModelChoice::Accurate);
  // The first pair names its type and the braced ones take it from there. The escape byte must be
  // shown as "?", with the rest of the word unchanged.
  for (auto [word, shownAs] :
       {std::pair{"Veloce", "Veloce"}, {"bad\x1b[2J", "bad?[2J"}, {"", ""}}) {
    const Refusable<ModelChoice> model = checkModello(word);
    ASSERT_FALSE(model) << word;
    EXPECT_EQ(model.refusal().code, 2);
    EXPECT_EQ(model.refusal().message,
              "vorn refine: invalid model: " + std::string(shownAs) + " (veloce or accurato)");
  }
}

}  // namespace
