// Version numbers, place lines, and the place lines whose entity the tool did not check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edazioni/blocchi.h"
#include "edazioni/posti.h"
#include "edazioni/versioni.h"
#include "fixture.h"

namespace {

using edtest::loadFixture;

// The two lists meet at the limits: 24 characters pass ("123456.1.2.3.4.5.6.7.8.9") and 25 do not
// (the same ending in ".90"); a group of six digits passes and one of seven does not. Leading
// zeros are accepted, while empty groups are not.
TEST(Versioni, Valid) {
  for (const char* ok : {"0.1", "2", "1.10.3", "000001.0", "123456.1.2.3.4.5.6.7.8.9", "1.1.1.1.1.1.1.1.1.1.1.1"})
    EXPECT_TRUE(versioneValida(ok)) << ok;
  for (const char* bad : {"", "1.", ".1", "1..2", "x1", "1.2.a", "1234567.0", "0,2", " 1", "1.1.1.1.1.1.1.1.1.1.1.1.",
                          "123456.1.2.3.4.5.6.7.8.90"})
    EXPECT_FALSE(versioneValida(bad)) << bad;
}

// The last group counts up as a number, not as a decimal fraction, so 1.9 becomes 1.10. Its
// leading zeros go when it is rewritten: 1.2.000999 gives 1.2.1000. A text that is no version,
// such as "1.", gives the empty string.
TEST(Versioni, Next) {
  struct Row {
    const char* now = "";
    const char* next = "";
  };
  const Row rows[] = {{.now = "0.1", .next = "0.2"},
                      {.now = "1.9", .next = "1.10"},
                      {.now = "0.09", .next = "0.10"},
                      {.now = "3", .next = "4"},
                      {.now = "999999", .next = "1000000"},
                      {.now = "1.2.000999", .next = "1.2.1000"},
                      {.now = "1.", .next = ""},
                      {.now = "", .next = ""}};
  for (const Row& r : rows) EXPECT_EQ(versioneSuccessiva(r.now), r.next) << r.now;
  // The successor is not checked against the limits of a valid version: 999999 becomes 1000000,
  // whose seven digits are too many. A caller has to validate the result before using it.
  EXPECT_FALSE(versioneValida(versioneSuccessiva("999999")));
}

// Blanks around the colon and the brackets are optional, and a line end or trailing blanks are
// ignored. A multiplicity needs both bounds and comes back in one spelling: "[2..4]" and "[ 2 .. 4
// ]" would both read "2 .. 4".
TEST(Posti, PlaceLines) {
  struct Row {
    const char* line = "";
    bool ok = false;
    const char* posto = "";
    const char* entita = "";
    const char* molteplicita = "";
  };
  const Row rows[] = {
      {.line = "    pump : Pump",
       .ok = true,
       .posto = "pump",
       .entita = "Pump",
       .molteplicita = ""},
      {.line = "    pump:Pump\r\n",
       .ok = true,
       .posto = "pump",
       .entita = "Pump",
       .molteplicita = ""},
      {.line = "    meter : Meter [2..4]",
       .ok = true,
       .posto = "meter",
       .entita = "Meter",
       .molteplicita = "2 .. 4"},
      {.line = "    meter : Meter [ 0 .. * ]  \t",
       .ok = true,
       .posto = "meter",
       .entita = "Meter",
       .molteplicita = "0 .. *"},
      {.line = "    shelf:Shed[1..2]",
       .ok = true,
       .posto = "shelf",
       .entita = "Shed",
       .molteplicita = "1 .. 2"},
      {.line = "  COMPOSED OF", .ok = false},
      {.line = "    pump : Pump extra", .ok = false},
      {.line = "    pump Pump", .ok = false},
      {.line = "    pump : : Pump", .ok = false},
      {.line = "    meter : Meter [2]", .ok = false},
      {.line = "    meter : Meter [1..2] x", .ok = false},
      {.line = "    meter : Meter [1..2] [3..4]", .ok = false},
      {.line = "    meter : Meter [1 2..3]", .ok = false},
      {.line = "    meter : Meter [..3]", .ok = false},
      {.line = "    meter : Meter 1..2]", .ok = false},
      {.line = "", .ok = false},
  };
  for (const Row& r : rows) {
    const PlaceLine p = postoDiRiga(r.line);
    EXPECT_EQ(p.ok, r.ok) << r.line;
    // A refused line must leave its three texts empty, even when its start could be read, as in
    // "pump : Pump extra".
    EXPECT_EQ(p.posto, r.ok ? r.posto : "") << r.line;
    EXPECT_EQ(p.entita, r.ok ? r.entita : "") << r.line;
    EXPECT_EQ(p.molteplicita, r.ok ? r.molteplicita : "") << r.line;
  }
}

TEST(Posti, PlacesOfUncheckedEntities) {
  struct Row {
    const char* folder = "";
    const char* file = "";
    const char* entity = "";
    std::vector<std::int64_t> lines;
  };
  const Row rows[] = {
      // Lines 9 and 11 hold a Shed, which the tool found no entity for; line 5 is an
      // OFFERS of a missing connector, line 17 a place of the next entity.
      {.folder = "garden", .file = "Garden", .entity = "Garden", .lines = {9, 11}},
      {.folder = "garden", .file = "Garden", .entity = "Porch", .lines = {17}},
      {.folder = "garden", .file = "Bed", .entity = "Bed", .lines = {}},
      {.folder = "endings", .file = "Lf", .entity = "Lf", .lines = {7}},
      {.folder = "endings", .file = "Crlf", .entity = "Crlf", .lines = {7}},
      {.folder = "endings", .file = "Bom", .entity = "Bom", .lines = {7}},
      {.folder = "endings", .file = "Open", .entity = "Open", .lines = {7}},
      {.folder = "endings", .file = "LoneCr", .entity = "LoneCr", .lines = {7}},
  };
  for (const Row& r : rows) {
    const auto f = loadFixture(r.folder, r.file);
    EXPECT_EQ(righePartiMancanti(f.text, f.report, *bloccoEntita(f.report, r.entity)), r.lines) << r.entity;
  }
}

TEST(Posti, UncheckedPlacesFollowTheTextsLines) {
  auto garden = loadFixture("garden", "Garden");
  const Json block = *bloccoEntita(garden.report, "Garden");
  // The text changed since the check: line 9 no longer names a Shed.
  std::string changed = garden.text;
  // Both texts are 11 characters long, so no other line moves. The searched text must be in the
  // fixture: otherwise find gives npos and replace throws.
  changed.replace(changed.find("lost : Shed"), 11, "lost : Barn");
  EXPECT_EQ(righePartiMancanti(changed, garden.report, block), (std::vector<std::int64_t>{11}));
  // A report without "non_controllate", or without "rapporto": none.
  Json bare = garden.report;
  bare["rapporto"].erase("non_controllate");
  EXPECT_TRUE(righePartiMancanti(garden.text, bare, block).empty());
  bare.erase("rapporto");
  EXPECT_TRUE(righePartiMancanti(garden.text, bare, block).empty());
}

}  // namespace
