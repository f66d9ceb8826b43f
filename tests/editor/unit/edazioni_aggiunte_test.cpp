// Additions to an entity: a new entity's text, the purpose check, public connectors and
// parts, on the fixtures' real reports. Expected texts are the fixture's bytes with the
// new lines placed after a named line.
#include <gtest/gtest.h>

#include <string>

#include "ed_test_util.h"
#include "edazioni/aggiunte.h"
#include "edit_expect.h"
#include "fixture.h"

namespace {

using edtest::insertedAfter;
using edtest::loadFixture;

TEST(Aggiunte, PurposeCheck) {
  struct Row {
    std::string sentence;
    bool ok;
  };
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += "\xC3\xA0";  // 200 code points, 400 bytes
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\xF0\x9F\x8C\xB1";  // 200 four-byte code points
  const Row rows[] = {
      {.sentence = "Moves water from the tank", .ok = true},
      {.sentence = "  padded  ", .ok = true},
      {.sentence = std::string(200, 'a'), .ok = true},
      {.sentence = std::string(201, 'a'), .ok = false},
      {.sentence = accented, .ok = true},
      {.sentence = accented + "a", .ok = false},
      {.sentence = wide, .ok = true},
      {.sentence = wide + "\xF0\x9F\x8C\xB1", .ok = false},
      {.sentence = "", .ok = false},
      {.sentence = "   ", .ok = false},
      {.sentence = "a\tb", .ok = false},
      {.sentence = "a\"b", .ok = false},
      {.sentence = "a\x7F", .ok = false},
      {.sentence = "a\nb", .ok = false},
      {.sentence = std::string("a\0b", 3), .ok = false},
  };
  for (const Row& r : rows) EXPECT_EQ(scopoValido(r.sentence), r.ok) << r.sentence;
}

TEST(Aggiunte, NewEntityText) {
  EXPECT_EQ(nuovaEntita("Pump", "Moves water"),
            "ENTITY Pump VERSION 0.1\n  PURPOSE \"Moves water\"\nEND\n");
  EXPECT_EQ(nuovaEntita("Pump", ""), "ENTITY Pump VERSION 0.1\n  PURPOSE \"\"\nEND\n");
}

struct AdditionCase {
  const char* folder;
  const char* file;
  const char* entity;
  std::string anchor;   // the line after which the new lines go
  std::string added;    // the new lines, endings included
  std::string message{};  // the refusal; "" when the edit works
};

void expectResult(const EditResult& got, const std::string& text, const AdditionCase& c) {
  if (!c.message.empty()) {
    EXPECT_EQ(got.error, c.message) << c.file;
    EXPECT_EQ(got.text, "") << c.file;
  } else {
    EXPECT_EQ(got.error, "") << c.file;
    EXPECT_EQ(got.text, insertedAfter(text, c.anchor, c.added)) << c.file;
  }
  EXPECT_EQ(got.casella.da, 0) << c.file;
}

TEST(Aggiunte, PublicConnector) {
  edtest::LangGuard english(Lang::English);
  struct Row {
    AdditionCase c;
    const char* connector;
    const char* side;
  };
  const Row rows[] = {
      // No OFFERS or USES yet: right after the purpose, or after the header without one.
      {.c = {"heading", "Purposed", "Purposed", "  PURPOSE \"Holds nothing yet\"\n",
             "  OFFERS Flow\n"},
       .connector = "Flow",
       .side = "OFFERS"},
      {.c = {"heading", "Bare", "Bare", "ENTITY Bare VERSION 0.1\n", "  USES Flow\n"},
       .connector = "Flow",
       .side = "USES"},
      // After the last OFFERS or USES line.
      {.c = {"structure", "Pair", "Pair", "  USES Power\n", "  OFFERS Bell\n"},
       .connector = "Bell",
       .side = "OFFERS"},
      // A connector the entity has on the other side is no obstacle.
      {.c = {"structure", "Pair", "Pair", "  USES Power\n", "  USES Flow\n"},
       .connector = "Flow",
       .side = "USES"},
      {.c = {"structure", "Pair", "Pair", "", "", "Pair already provides Flow"},
       .connector = "Flow",
       .side = "OFFERS"},
      {.c = {"structure", "Pair", "Pair", "", "", "Pair already uses Power"},
       .connector = "Power",
       .side = "USES"},
      {.c = {"structure", "Pair", "Pair", "", "", "invalid side: offers"},
       .connector = "Bell",
       .side = "offers"},
      {.c = {"structure", "Pair", "Nobody", "", "", "I cannot find the entity Nobody in its file"},
       .connector = "Bell",
       .side = "nope"},
      {.c = {"structure", "Flow", "Flow", "", "", "I cannot find the entity Flow in its file"},
       .connector = "Bell",
       .side = "USES"},
      // The first entity of that name whose header is valid.
      {.c = {"heading", "Twins", "Twins",
             "  PURPOSE \"The second of two, the only one with a valid header\"\n",
             "  OFFERS Flow\n"},
       .connector = "Flow",
       .side = "OFFERS"},
      // A STATUS after the purpose still belongs to the heading.
      {.c = {"structure", "Late", "Late", "  STATUS HYPOTHESIS\n", "  OFFERS Flow\n"},
       .connector = "Flow",
       .side = "OFFERS"},
      // Line ends and the byte-order mark are the file's own; an OFFERS line whose connector
      // the report could not check is a line of the entity all the same.
      {.c = {"endings", "Crlf", "Crlf", "  OFFERS Signal\r\n", "  OFFERS Bell\r\n"},
       .connector = "Bell",
       .side = "OFFERS"},
      {.c = {"endings", "Bom", "Bom", "  OFFERS Signal\n", "  USES Bell\n"},
       .connector = "Bell",
       .side = "USES"},
      {.c = {"endings", "Open", "Open", "  OFFERS Signal\n", "  USES Bell\n"},
       .connector = "Bell",
       .side = "USES"},
      {.c = {"endings", "Crlf", "Crlf", "", "", "Crlf already provides Signal"},
       .connector = "Signal",
       .side = "OFFERS"},
      // Lines in a VARIANT segment: the new line stays common to every choice.
      {.c = {"structure", "Car", "Car", "  OFFERS Drive\n", "  OFFERS Horn\n"},
       .connector = "Horn",
       .side = "OFFERS"},
      {.c = {"structure", "Car", "Car", "", "", "Car already uses Fuel"},
       .connector = "Fuel",
       .side = "USES"},
  };
  for (const Row& r : rows) {
    const auto f = loadFixture(r.c.folder, r.c.file);
    expectResult(aggiungiPubblico(f.text, f.report, r.c.entity, r.connector, r.side), f.text, r.c);
  }
}

TEST(Aggiunte, Part) {
  edtest::LangGuard english(Lang::English);
  struct Row {
    AdditionCase c;
    const char* place;
    const char* type;
    const char* multiplicity;
  };
  const Row rows[] = {
      // No section: it is written after the heading and the OFFERS and USES lines.
      {.c = {"structure", "Pair", "Pair", "  USES Power\n", "  COMPOSED OF\n    pump : Pump\n"},
       .place = "pump",
       .type = "Pump",
       .multiplicity = ""},
      {.c = {"heading", "Purposed", "Purposed", "  PURPOSE \"Holds nothing yet\"\n",
             "  COMPOSED OF\n    pump : Pump\n"},
       .place = "pump",
       .type = "Pump",
       .multiplicity = ""},
      {.c = {"structure", "Late", "Late", "  STATUS HYPOTHESIS\n",
             "  COMPOSED OF\n    pump : Pump [1..3]\n"},
       .place = "pump",
       .type = "Pump",
       .multiplicity = "1..3"},
      {.c = {"heading", "Statused", "Statused", "  OFFERS Tick\n",
             "  COMPOSED OF\n    pump : Pump\n"},
       .place = "pump",
       .type = "Pump",
       .multiplicity = ""},
      // A section without places: right after its line.
      {.c = {"structure", "Hollow", "Hollow", "  COMPOSED OF\n", "    room : Room\n"},
       .place = "room",
       .type = "Room",
       .multiplicity = ""},
      // After the last place, also when its entity was not checked.
      {.c = {"garden", "Garden", "Garden", "    shelf:Shed[1..2]\n", "    pond : Pond [0 .. 1]\n"},
       .place = "pond",
       .type = "Pond",
       .multiplicity = "0 .. 1"},
      {.c = {"endings", "Crlf", "Crlf", "    gone : Missing\r\n", "    pond : Pond\r\n"},
       .place = "pond",
       .type = "Pond",
       .multiplicity = ""},
      {.c = {"endings", "Bom", "Bom", "    gone : Missing\n", "    pond : Pond\n"},
       .place = "pond",
       .type = "Pond",
       .multiplicity = ""},
      {.c = {"structure", "House", "House", "    hall : Room [1 .. 2]\r\n",
             "    porch : Room [1..3]\r\n"},
       .place = "porch",
       .type = "Room",
       .multiplicity = "1..3"},
      // A section line with a comment is the section.
      {.c = {"structure", "Noted", "Noted", "    room : Noted\n", "    hall : Room\n"},
       .place = "hall",
       .type = "Room",
       .multiplicity = ""},
      // The section and places inside a VARIANT segment belong to one choice: a common
      // section is written before the first VARIANT.
      {.c = {"structure", "Car", "Car", "  OFFERS Drive\n", "  COMPOSED OF\n    trunk : Wheel\n"},
       .place = "trunk",
       .type = "Wheel",
       .multiplicity = ""},
      {.c = {"garden", "Garden", "Garden", "", "", "Garden already has a part bed"},
       .place = "bed",
       .type = "Tap",
       .multiplicity = ""},
      {.c = {"structure", "Car", "Car", "", "", "Car already has a part motor"},
       .place = "motor",
       .type = "Wheel",
       .multiplicity = ""},
      {.c = {"garden", "Garden", "Garden", "", "", "Garden already has a part lost"},
       .place = "lost",
       .type = "Bed",
       .multiplicity = ""},
      {.c = {"garden", "Garden", "Porch", "", "", "Porch already has a part swing"},
       .place = "swing",
       .type = "Bed",
       .multiplicity = ""},
      {.c = {"garden", "Garden", "Shed", "", "", "I cannot find the entity Shed in its file"},
       .place = "bed",
       .type = "Bed",
       .multiplicity = ""},
  };
  for (const Row& r : rows) {
    const auto f = loadFixture(r.c.folder, r.c.file);
    expectResult(aggiungiParte(f.text, f.report, r.c.entity, r.place, r.type, r.multiplicity),
                 f.text, r.c);
  }
}

TEST(Aggiunte, OnlyARecognisedSectionLineCounts) {
  auto f = loadFixture("structure", "Hollow");
  for (Json& line : f.report["righe"])
    if (line["n"] == 4) line["tipo"] = "non_riconosciuta";
  const EditResult got = aggiungiParte(f.text, f.report, "Hollow", "room", "Room", "");
  EXPECT_EQ(got.text, insertedAfter(f.text, "  OFFERS Flow\n", "  COMPOSED OF\n    room : Room\n"));
}

TEST(Aggiunte, MessagesInItalian) {
  edtest::LangGuard italian(Lang::Italian);
  const auto f = loadFixture("structure", "Pair", "it");
  EXPECT_EQ(aggiungiPubblico(f.text, f.report, "Pair", "Flow", "OFFERS").error,
            "Pair offre già Flow");
  EXPECT_EQ(aggiungiPubblico(f.text, f.report, "Pair", "Power", "USES").error,
            "Pair usa già Power");
  EXPECT_EQ(aggiungiPubblico(f.text, f.report, "Pair", "Flow", "X").error, "lato non valido: X");
  EXPECT_EQ(aggiungiParte(f.text, f.report, "Nessuno", "a", "B", "").error,
            "non trovo l'entità Nessuno nel suo file");
  const auto g = loadFixture("garden", "Garden", "it");
  EXPECT_EQ(aggiungiParte(g.text, g.report, "Garden", "tap", "Tap", "").error,
            "Garden ha già una parte tap");
}

}  // namespace
