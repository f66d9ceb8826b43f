// Removals from an entity: public connector lines and place lines, on the fixtures' real
// reports; a line written otherwise is refused and points the text box at it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ed_test_util.h"
#include "edazioni/rimozioni.h"
#include "edit_expect.h"
#include "fixture.h"

namespace {

using edtest::loadFixture;
using edtest::without;

struct RemovalCase {
  const char* folder;
  const char* file;
  const char* entity;
  std::vector<std::string> gone;  // the lines removed, endings included
  std::string message{};          // the refusal; "" when the edit works
  std::int64_t casella = 0;       // the line the text box opens on after the refusal
};

void expectRemoval(const EditResult& got, const std::string& text, const RemovalCase& c) {
  if (!c.message.empty()) {
    EXPECT_EQ(got.error, c.message) << c.file;
    EXPECT_EQ(got.text, "") << c.file;
  } else {
    EXPECT_EQ(got.error, "") << c.file;
    EXPECT_EQ(got.text, without(text, c.gone)) << c.file;
  }
  EXPECT_EQ(got.casella.da, c.casella) << c.file;
  EXPECT_EQ(got.casella.a, c.casella) << c.file;
  if (c.casella > 0) {
    EXPECT_EQ(got.casella.tipo, "entita");
    EXPECT_EQ(got.casella.nome, c.entity);
  }
}

TEST(Rimozioni, PublicConnector) {
  edtest::LangGuard english(Lang::English);
  struct Row {
    RemovalCase c;
    const char* connector;
    const char* side;
  };
  auto refusedAt = [](int line) {
    return "the line " + std::to_string(line) +
           " of Sides is written in a way that I cannot remove here: change it in the text box";
  };
  const Row rows[] = {
      {.c = {"structure", "Pair", "Pair", {"  OFFERS Flow\n"}},
       .connector = "Flow",
       .side = "OFFERS"},
      // Extra blanks and a CR LF ending are still the two words.
      {.c = {"structure", "Sides", "Sides", {"  OFFERS   Spaced   \n"}},
       .connector = "Spaced",
       .side = "OFFERS"},
      {.c = {"structure", "House", "House", {"  USES Power\r\n"}},
       .connector = "Power",
       .side = "USES"},
      // The same connector in two VARIANT segments: both lines go.
      {.c = {"structure", "Car", "Car", {"    USES Fuel\n", "    USES Fuel\n"}},
       .connector = "Fuel",
       .side = "USES"},
      // A line whose connector the report could not check is the entity's line too.
      {.c = {"endings", "Bom", "Bom", {"  OFFERS Signal\n"}},
       .connector = "Signal",
       .side = "OFFERS"},
      {.c = {"endings", "Crlf", "Crlf", {"  OFFERS Signal\r\n"}},
       .connector = "Signal",
       .side = "OFFERS"},
      // A comment, or a version after the name: the person edits it by hand.
      {.c = {"structure", "Sides", "Sides", {}, refusedAt(6), 6},
       .connector = "Bell",
       .side = "OFFERS"},
      {.c = {"structure", "Sides", "Sides", {}, refusedAt(7), 7},
       .connector = "Meter",
       .side = "USES"},
      {.c = {"structure", "Sides", "Sides", {}, "Sides does not use Flow"},
       .connector = "Flow",
       .side = "USES"},
      {.c = {"structure", "Sides", "Sides", {}, "Sides does not provide Power"},
       .connector = "Power",
       .side = "OFFERS"},
      {.c = {"structure", "Sides", "Nobody", {}, "I cannot find the entity Nobody in its file"},
       .connector = "Flow",
       .side = "OFFERS"},
  };
  for (const Row& r : rows) {
    const auto f = loadFixture(r.c.folder, r.c.file);
    expectRemoval(togliPubblico(f.text, f.report, r.c.entity, r.connector, r.side), f.text, r.c);
  }
}

TEST(Rimozioni, Parts) {
  edtest::LangGuard english(Lang::English);
  struct Row {
    RemovalCase c;
    std::vector<std::string> places;
  };
  const Row rows[] = {
      // The last parts go with their section line; one of two leaves it.
      {.c = {"structure",
             "House",
             "House",
             {"    kitchen : Room\r\n", "    hall : Room [1 .. 2]\r\n", "  COMPOSED OF\r\n"}},
       .places = {"kitchen", "hall"}},
      {.c = {"structure", "House", "House", {"    hall : Room [1 .. 2]\r\n"}}, .places = {"hall"}},
      {.c = {"structure", "Noted", "Noted", {"    room : Noted\n", "  COMPOSED OF -- the parts\n"}},
       .places = {"room"}},
      {.c = {"structure",
             "Approved",
             "Approved",
             {"    room : Room\n", "    spare : Room [0 .. 1]\n", "  COMPOSED OF\n"}},
       .places = {"spare", "room"}},
      // Places whose entity was not checked still count as parts that remain.
      {.c = {"garden", "Garden", "Garden", {"    bed : Bed\n", "    tap : Tap [0 .. 1]\n"}},
       .places = {"bed", "tap"}},
      // One place in two VARIANT segments: both lines go.
      {.c = {"structure", "Car", "Car", {"    motor : Wheel\n", "    motor : Wheel\n"}},
       .places = {"motor"}},
      // A place whose entity has no document in the folder has no PART citation: the report
      // lists it among the unchecked citations, and it goes like any other place.
      {.c = {"garden", "Garden", "Garden", {"    lost : Shed\n"}}, .places = {"lost"}},
      {.c = {"garden",
             "Garden",
             "Garden",
             {"    bed : Bed\n", "    lost : Shed\n", "    tap : Tap [0 .. 1]\n", "    shelf:Shed[1..2]\n",
              "  COMPOSED OF\n"}},
       .places = {"shelf", "tap", "lost", "bed"}},
      // A place the entity does not have at all.
      {.c = {"garden", "Garden", "Garden", {}, "Garden does not have a part nowhere"},
       .places = {"lost", "nowhere"}},
      {.c = {"structure", "House", "House", {}, "House does not have a part attic"},
       .places = {"kitchen", "attic"}},
      {.c = {"garden", "Shed", "Shed", {}, "I cannot find the entity Shed in its file"},
       .places = {"x"}},
      {.c = {"structure", "House", "Nobody", {}, "I cannot find the entity Nobody in its file"},
       .places = {"kitchen"}},
  };
  for (const Row& r : rows) {
    const auto f = loadFixture(r.c.folder, r.c.file);
    expectRemoval(togliParti(f.text, f.report, r.c.entity, r.places), f.text, r.c);
    if (r.places.size() == 1)
      expectRemoval(togliParte(f.text, f.report, r.c.entity, r.places[0]), f.text, r.c);
  }
}

// The report names the lines; the text must still say the same on each of them.
TEST(Rimozioni, LinesChangedSinceTheCheckAreRefused) {
  edtest::LangGuard english(Lang::English);
  const auto f = loadFixture("structure", "House");
  const std::string notHere =
      " of House is written in a way that I cannot remove here: change it in the text box";
  struct Row {
    std::string text;
    std::vector<std::string> places;
    std::int64_t line;
  };
  const Row rows[] = {
      {.text = without(f.text, {"    kitchen : Room\r\n"}), .places = {"hall"}, .line = 6},
      {.text = edtest::insertedAfter(without(f.text, {"    kitchen : Room\r\n"}),
                                     "  COMPOSED OF\r\n", "    pantry : Room\r\n"),
       .places = {"kitchen"},
       .line = 5},
      {.text = edtest::insertedAfter(f.text, "    kitchen : Room", " -- where we cook"),
       .places = {"kitchen", "hall"},
       .line = 5},
      {.text = without(f.text, {"    hall : Room [1 .. 2]\r\nEND\r\n\r\nENTITY Room VERSION 1\r\n  "
                                "PURPOSE \"A room\"\r\nEND\r\n"}),
       .places = {"hall"},
       .line = 6},
  };
  for (const Row& r : rows) {
    const EditResult got = togliParti(r.text, f.report, "House", r.places);
    EXPECT_EQ(got.error, "the line " + std::to_string(r.line) + notHere) << r.text;
    EXPECT_EQ(got.casella.da, r.line);
    EXPECT_EQ(got.casella.a, r.line);
  }
  const auto s = loadFixture("structure", "Pair");
  const EditResult got = togliPubblico(edtest::insertedAfter(s.text, "  OFFERS Flow", " -- new"),
                                       s.report, "Pair", "Flow", "OFFERS");
  EXPECT_EQ(got.error,
            "the line 4 of Pair is written in a way that I cannot remove here: change it in the "
            "text box");
}

TEST(Rimozioni, MessagesInItalian) {
  edtest::LangGuard italian(Lang::Italian);
  const auto f = loadFixture("structure", "Sides", "it");
  EXPECT_EQ(togliPubblico(f.text, f.report, "Sides", "Flow", "USES").error, "Sides non usa Flow");
  EXPECT_EQ(togliPubblico(f.text, f.report, "Sides", "Power", "OFFERS").error,
            "Sides non offre Power");
  EXPECT_EQ(togliPubblico(f.text, f.report, "Sides", "Bell", "OFFERS").error,
            "la riga 6 di Sides è scritta in un modo che qui non so togliere: cambiala nella "
            "casella di testo");
  EXPECT_EQ(togliParte(f.text, f.report, "Sides", "x").error, "Sides non ha una parte x");
  EXPECT_EQ(togliParte(f.text, f.report, "Nessuno", "x").error,
            "non trovo l'entità Nessuno nel suo file");
}

}  // namespace
