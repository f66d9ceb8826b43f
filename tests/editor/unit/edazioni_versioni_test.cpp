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

TEST(Versioni, Valid) {
  for (const char* ok : {"0.1", "2", "1.10.3", "000001.0", "123456.1.2.3.4.5.6.7.8.9", "1.1.1.1.1.1.1.1.1.1.1.1"})
    EXPECT_TRUE(versioneValida(ok)) << ok;
  for (const char* bad : {"", "1.", ".1", "1..2", "x1", "1.2.a", "1234567.0", "0,2", " 1", "1.1.1.1.1.1.1.1.1.1.1.1.",
                          "123456.1.2.3.4.5.6.7.8.90"})
    EXPECT_FALSE(versioneValida(bad)) << bad;
}

TEST(Versioni, Next) {
  struct Row {
    const char* now = "";
    const char* next = "";
  };
  const Row rows[] = {{"0.1", "0.2"}, {"1.9", "1.10"}, {"0.09", "0.10"}, {"3", "4"},
                      {"999999", "1000000"}, {"1.2.000999", "1.2.1000"}, {"1.", ""}, {"", ""}};
  for (const Row& r : rows) EXPECT_EQ(versioneSuccessiva(r.now), r.next) << r.now;
  EXPECT_FALSE(versioneValida(versioneSuccessiva("999999")));
}

TEST(Posti, PlaceLines) {
  struct Row {
    const char* line = "";
    bool ok = false;
    const char* posto = "";
    const char* entita = "";
    const char* molteplicita = "";
  };
  const Row rows[] = {
      {"    pump : Pump", true, "pump", "Pump", ""},
      {"    pump:Pump\r\n", true, "pump", "Pump", ""},
      {"    meter : Meter [2..4]", true, "meter", "Meter", "2 .. 4"},
      {"    meter : Meter [ 0 .. * ]  \t", true, "meter", "Meter", "0 .. *"},
      {"    shelf:Shed[1..2]", true, "shelf", "Shed", "1 .. 2"},
      {"  COMPOSED OF", false},
      {"    pump : Pump extra", false},
      {"    pump Pump", false},
      {"    pump : : Pump", false},
      {"    meter : Meter [2]", false},
      {"    meter : Meter [1..2] x", false},
      {"    meter : Meter [1..2] [3..4]", false},
      {"    meter : Meter [1 2..3]", false},
      {"    meter : Meter [..3]", false},
      {"    meter : Meter 1..2]", false},
      {"", false},
  };
  for (const Row& r : rows) {
    const PlaceLine p = postoDiRiga(r.line);
    EXPECT_EQ(p.ok, r.ok) << r.line;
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
      {"garden", "Garden", "Garden", {9, 11}},
      {"garden", "Garden", "Porch", {17}},
      {"garden", "Bed", "Bed", {}},
      {"endings", "Lf", "Lf", {7}},
      {"endings", "Crlf", "Crlf", {7}},
      {"endings", "Bom", "Bom", {7}},
      {"endings", "Open", "Open", {7}},
      {"endings", "LoneCr", "LoneCr", {7}},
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
