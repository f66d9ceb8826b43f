// The undo file's forms, and the record in force beside the document as a kill left it.
#include <gtest/gtest.h>

#include <vector>

#include "prog.h"
#include "refine/round.h"
#include "safe.h"
#include "save/record.h"
#include "sys.h"

namespace {

const std::string kOlder = "older\n", kOld = "old\n", kNew = "new\n";

UndoEntry saved(const std::string& text, const std::string& before) {
  return {fingerprint(text), before, false};
}

TEST(UndoFile, EachFormReadsBack) {
  const UndoEntry save = saved(kOld, kOlder), removal{"tolto", kOld, false};
  UndoEntry underWay = save, gone = save, goneNew = saved(kNew, kOld);
  underWay.underWay = true;
  gone.gone = goneNew.gone = true;
  struct Case {
    const char* name;
    std::string bytes;
    bool pending;
    std::optional<UndoEntry> earlier;
    UndoEntry own;
  } cases[] = {
      {"a save", save.bytes(), false, std::nullopt, save},
      {"a removal", "tolto\n" + kOld, false, std::nullopt, removal},
      {"an undo under way", "rimettendo " + fingerprint(kOld) + "\n" + kOlder, false, std::nullopt,
       underWay},
      {"a save not completed", pendingBytes(save, saved(kNew, kOld)), true, save,
       saved(kNew, kOld)},
      {"a first save not completed", pendingBytes(std::nullopt, saved(kNew, kOld)), true,
       std::nullopt, saved(kNew, kOld)},
      {"a removal not completed", pendingBytes(save, removal), true, save, removal},
      {"an empty text kept", fingerprint("") + "\n", false, std::nullopt, saved("", "")},
      {"a save whose document went", "sparito " + fingerprint(kOld) + "\n" + kOlder, false,
       std::nullopt, gone},
      {"a save not completed whose document went", pendingBytes(gone, goneNew), true, gone,
       goneNew},
  };
  for (const Case& c : cases) {
    const auto got = parseUndoFile(c.bytes);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->pending, c.pending) << c.name;
    EXPECT_EQ(got->own.bytes(), c.own.bytes()) << c.name;
    EXPECT_EQ(got->own.gone, c.own.gone) << c.name;
    EXPECT_EQ(got->earlier.has_value(), c.earlier.has_value()) << c.name;
    if (got->earlier && c.earlier) {
      EXPECT_EQ(got->earlier->bytes(), c.earlier->bytes()) << c.name;
    }
  }
  // A completed save's record is the plain form, byte for byte.
  EXPECT_EQ(save.bytes(), fingerprint(kOld) + "\n" + kOlder);
  EXPECT_EQ(pendingBytes(save, removal), "scrivendo " + std::to_string(save.bytes().size()) + "\n" +
                                             save.bytes() + "tolto\n" + kOld);
}

TEST(UndoFile, BrokenFormsAreNotRead) {
  const std::string save = saved(kOld, kOlder).bytes();
  for (const std::string& bytes :
       {std::string("no line feed"), std::string("tolto\n\xff"), "scrivendo \n" + save,
        "scrivendo x\n" + save, "scrivendo 9999\n" + save, "scrivendo -1\n" + save,
        std::string("scrivendo 3\nabcdef\n"),
        // The mark of a record not completed, over lines no save or removal writes.
        "scrivendo 0\nmy shopping list\n" + kOld,
        "scrivendo " + std::to_string(save.size()) + "\n" + save + "tolto\r\n" + kOld})
    EXPECT_FALSE(parseUndoFile(bytes).has_value()) << bytes;
}

// A first line no save or removal writes (a list kept at that name, a line edited to end in CR,
// a fingerprint cut short) is read as it is, marks and all: it is no removal's, and no undo finds
// in it the fingerprint it expects, so each undo answers as for a record of another text.
TEST(UndoFile, AFirstLineNoSaveWroteIsNoneOfVorns) {
  const std::string fp = fingerprint(kOld);
  for (const std::string& first : std::vector<std::string>{
           "my shopping list", fp + "\r", "tolto\r", "Tolto", "rimettendo my shopping list",
           "rimettendo " + fp + "\r", "sparito sha256:abc", "sha256:" + std::string(64, 'A'),
           "sparito tolto\r", fp + " ", " tolto"}) {
    const auto got = parseUndoFile(first + "\n" + kOld);
    ASSERT_TRUE(got.has_value()) << first;
    EXPECT_FALSE(got->writtenByVorn()) << first;
    EXPECT_EQ(got->own.first, first);
    EXPECT_FALSE(got->own.removal()) << first;
    EXPECT_FALSE(got->own.underWay) << first;
    EXPECT_FALSE(got->own.gone) << first;
    EXPECT_EQ(got->own.bytes(), first + "\n" + kOld);
  }
  for (const std::string& bytes : std::vector<std::string>{
           saved(kOld, kOlder).bytes(), "tolto\n" + kOld,
           "rimettendo sparito " + fingerprint(kOld) + "\n" + kOlder})
    EXPECT_TRUE(parseUndoFile(bytes)->writtenByVorn()) << bytes;
}

// Which record stands beside the document as it is: a save or removal that did not complete
// leaves the one before it in force.
TEST(UndoFile, TheRecordInForce) {
  const UndoEntry before = saved(kOld, kOlder), save = saved(kNew, kOld),
                  removal{"tolto", kOld, false};
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> doc;  // none: no document
    std::optional<UndoEntry> want;
    bool notCompleted;
  } cases[] = {
      {"a save, moved", pendingBytes(before, save), kNew, save, false},
      {"a save, not moved", pendingBytes(before, save), kOld, before, true},
      {"a save, not moved, no record before", pendingBytes(std::nullopt, save), kOld, std::nullopt,
       true},
      {"a save, the document changed by hand", pendingBytes(before, save), "hand\n", before, true},
      {"a removal, done", pendingBytes(before, removal), std::nullopt, removal, false},
      {"a removal, not done", pendingBytes(before, removal), kOld, before, true},
      {"a plain record stands whatever the document", save.bytes(), kOld, save, false},
  };
  for (const Case& c : cases) {
    const auto file = parseUndoFile(c.bytes);
    ASSERT_TRUE(file.has_value()) << c.name;
    const Standing got = standing(*file, c.doc ? &*c.doc : nullptr);
    EXPECT_EQ(got.notCompleted, c.notCompleted) << c.name;
    ASSERT_EQ(got.entry.has_value(), c.want.has_value()) << c.name;
    if (got.entry) {
      EXPECT_EQ(got.entry->bytes(), c.want->bytes()) << c.name;
    }
  }
}

// Every companion of the longest name, and the temporary files that write them, fit whole.
TEST(LongestCompanionedName, EveryCompanionAndItsTemporaryFileFit) {
  for (std::size_t limit : {std::size_t{255}, std::size_t{143}, std::size_t{30}}) {
    const std::size_t longest = longestCompanionedName(limit);
    for (const char* companion : {".prima", ".dialogo", ".giro"}) {
      const std::size_t temp = longest + std::string_view(companion).size() + kTempNameExtra;
      EXPECT_LE(temp, limit) << companion;
    }
    // One more byte and the dialogue file's temporary name would not fit.
    EXPECT_EQ(longest + 1 + std::string_view(".dialogo").size() + kTempNameExtra, limit + 1);
  }
  EXPECT_EQ(longestCompanionedName(255), 229u);
  EXPECT_EQ(longestCompanionedName(20), 0u);
}

// A file kept for a record by a write killed between its moves goes only where what stands at
// the record's name now is a record of the same document that carries its text, or a later one
// of its owner's: never for a file that is no record (the person's notes), whoever owns it.
TEST(KeptRecords, OnlyARecordThatCarriesItMakesAKeptFileNeedless) {
  const UndoEntry removal{"tolto", kOld, false}, save = saved(kOld, kOlder);
  UndoEntry mark = removal, gone = save;
  mark.underWay = true;
  gone.gone = true;
  RefineRound round;
  round.data = "2026-01-02T03:04:05+01:00";
  RefineRound written = round, other = round;
  written.scrittura = WriteIntent{.pid = 4, .impronta_csc = fingerprint(kNew)};
  other.data = "2026-02-03T04:05:06+01:00";
  const std::string notes = "my notes\n", giro = giroText(round, "Pump.csc");
  struct Case {
    const char* name;
    const char* record;
    std::string kept, named;
    bool sameOwner;
    std::optional<bool> needless;
  } cases[] = {
      {"her later record", "Pump.csc.prima", removal.bytes(), save.bytes(), true, true},
      {"her notes", "Pump.csc.prima", removal.bytes(), notes, true, false},
      {"another's notes", "Pump.csc.prima", removal.bytes(), notes, false, false},
      {"another's undo under way of it", "Pump.csc.prima", removal.bytes(), mark.bytes(), false,
       true},
      {"another's save that carries it", "Pump.csc.prima", save.bytes(),
       pendingBytes(save, saved(kNew, kOld)), false, true},
      {"another's save that carries it, its document gone since", "Pump.csc.prima", save.bytes(),
       gone.bytes(), false, true},
      {"another's record that carries what it was writing", "Pump.csc.prima",
       pendingBytes(removal, save), save.bytes(), false, true},
      {"another's record that does not carry it", "Pump.csc.prima", removal.bytes(),
       pendingBytes(std::nullopt, saved(kNew, kOld)), false, false},
      {"a dialogue's undo record", "Pump.csc.dialogo.prima", removal.bytes(), mark.bytes(), false,
       true},
      {"a dialogue grown from it", "Pump.csc.dialogo", "Q1\n", "Q1\nA1\n", false, true},
      {"a dialogue that does not begin with it", "Pump.csc.dialogo", "Q1\n", "A1\n", true, false},
      {"her later round", "Pump.csc.giro", giro, giroText(other, "Pump.csc"), true, true},
      {"her notes at the round's name", "Pump.csc.giro", giro, notes, true, false},
      {"another's accept record of the round", "Pump.csc.giro", giro, giroText(written, "Pump.csc"),
       false, true},
      {"another's round", "Pump.csc.giro", giro, giroText(other, "Pump.csc"), false, false},
      {"a document", "Pump.csc", kOld, kOld, true, std::nullopt},
  };
  for (const Case& c : cases) {
    const KeptBeside beside{c.record, c.kept, c.named, c.sameOwner};
    const std::optional<bool> undo = keptRecordNeedless(beside), kept = keptRoundNeedless(beside);
    // Each judge knows its own records only.
    EXPECT_FALSE(undo && kept) << c.name;
    EXPECT_EQ(undo ? undo : kept, c.needless) << c.name;
  }
}

}  // namespace
