// Every structural edit and the text box, saved by the built vorn exactly as the editor
// saves: the fixture's real report, the edit, then `vorn save FILE --expect FINGERPRINT`
// with the new text. The tool's guards (the fingerprint, contract protection) accept each
// result, and the file then holds exactly the edit's bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ed_test_util.h"
#include "edazioni/edazioni.h"
#include "edit_expect.h"
#include "fixture.h"

namespace {

using Edit = std::function<EditResult(const std::string& text, const Json& report)>;

// One edit to be saved. Unlike a card, a structural edit is judged by its bytes alone, so there is
// nothing here to read back.
struct SaveRow {
  const char* folder;
  const char* file;
  const char* what;
  Edit edit;
};

// The lines `da`..`a` as the box shows them: the report's texts joined by "\n".
std::string shown(const Json& report, std::int64_t da, std::int64_t a) {
  const std::vector<std::string_view> texts = righeTesto(report);
  std::string prima;
  // The separator goes in front of each line except the first, which is what keeps the end free of
  // a line feed. The texts are only views, so they are copied into `prima` before being returned.
  for (std::int64_t n = da; n <= a; ++n) prima.append(n > da ? "\n" : "").append(riga(n, texts));
  return prima;
}

Edit box(std::int64_t da, std::int64_t a, std::string testo) {
  // The text shown can be worked out only when the edit runs, because it depends on the report
  // handed over then. Everything else is copied into the closure, which outlives the call to
  // `box`.
  return [=](const std::string& text, const Json& report) {
    // The edit is given both the lines as the box displayed them and the text typed in their
    // place. Taking the first from the same report keeps it in step with `text`.
    return sostituisciTesto(text, da, a, shown(report, da, a), testo);
  };
}

TEST(SalvaEdits, TheToolSavesEveryEditAsWritten) {
  using S = const std::string&;
  using J = const Json&;
  // The rows cross each kind of edit with the shapes of file that can spoil it: CR LF endings, a
  // byte-order mark, a last line without an ending, variants, and an approved line below the
  // change. The boxes hold plain line feeds whatever the file uses, may end with one or not, and
  // may be empty, which removes the lines.
  const SaveRow rows[] = {
      {.folder = "structure",
       .file = "Pair",
       .what = "new OFFERS",
       .edit = [](S t, J r) { return aggiungiPubblico(t, r, "Pair", "Bell", "OFFERS"); }},
      {.folder = "structure",
       .file = "House",
       .what = "new USES, CR LF",
       .edit = [](S t, J r) { return aggiungiPubblico(t, r, "House", "Bell", "USES"); }},
      {.folder = "endings",
       .file = "Bom",
       .what = "new USES, byte-order mark",
       .edit = [](S t, J r) { return aggiungiPubblico(t, r, "Bom", "Bell", "USES"); }},
      {.folder = "structure",
       .file = "Late",
       .what = "new OFFERS after a late STATUS",
       .edit = [](S t, J r) { return aggiungiPubblico(t, r, "Late", "Flow", "OFFERS"); }},
      {.folder = "structure",
       .file = "Car",
       .what = "new OFFERS with variants",
       .edit = [](S t, J r) { return aggiungiPubblico(t, r, "Car", "Horn", "OFFERS"); }},
      {.folder = "structure",
       .file = "Approved",
       .what = "new OFFERS above an approved line",
       .edit = [](S t, J r) { return aggiungiPubblico(t, r, "Approved", "Bell", "OFFERS"); }},
      {.folder = "structure",
       .file = "Pair",
       .what = "new section",
       .edit = [](S t, J r) { return aggiungiParte(t, r, "Pair", "pump", "Pump", ""); }},
      {.folder = "structure",
       .file = "House",
       .what = "new place, CR LF",
       .edit = [](S t, J r) { return aggiungiParte(t, r, "House", "porch", "Room", "1..3"); }},
      {.folder = "endings",
       .file = "Open",
       .what = "new place, unterminated END",
       .edit = [](S t, J r) { return aggiungiParte(t, r, "Open", "pond", "Pond", ""); }},
      {.folder = "structure",
       .file = "Approved",
       .what = "new place above an approved line",
       .edit = [](S t, J r) { return aggiungiParte(t, r, "Approved", "attic", "Room", "0 .. 1"); }},
      {.folder = "structure",
       .file = "Car",
       .what = "new common section with variants",
       .edit = [](S t, J r) { return aggiungiParte(t, r, "Car", "trunk", "Wheel", ""); }},
      {.folder = "structure",
       .file = "Sides",
       .what = "OFFERS removed",
       .edit = [](S t, J r) { return togliPubblico(t, r, "Sides", "Spaced", "OFFERS"); }},
      {.folder = "structure",
       .file = "House",
       .what = "USES removed, CR LF",
       .edit = [](S t, J r) { return togliPubblico(t, r, "House", "Power", "USES"); }},
      {.folder = "endings",
       .file = "Bom",
       .what = "OFFERS removed, byte-order mark",
       .edit = [](S t, J r) { return togliPubblico(t, r, "Bom", "Signal", "OFFERS"); }},
      {.folder = "structure",
       .file = "Approved",
       .what = "OFFERS removed above an approved line",
       .edit = [](S t, J r) { return togliPubblico(t, r, "Approved", "Flow", "OFFERS"); }},
      {.folder = "structure",
       .file = "House",
       .what = "every part removed, CR LF",
       .edit =
           [](S t, J r) {
             // Both names go in one call because each edit works from a report of the text it is
             // given. Removing them one at a time would need a fresh report after the first
             // removal.
             return togliParti(t, r, "House", {"kitchen", "hall"});
           }},
      {.folder = "structure",
       .file = "Approved",
       .what = "one part removed above an approved line",
       .edit = [](S t, J r) { return togliParte(t, r, "Approved", "room"); }},
      {.folder = "garden",
       .file = "Garden",
       .what = "two parts removed",
       .edit =
           [](S t, J r) {
             return togliParti(t, r, "Garden", {"tap", "bed"});
           }},
      {.folder = "structure",
       .file = "Pair",
       .what = "box",
       .edit = box(4, 6, "OFFERS Flow\n  USES Power\n  USES Bell\n")},
      {.folder = "endings",
       .file = "Crlf",
       .what = "box, CR LF",
       .edit = box(2, 3, "  PURPOSE \"Rewritten\"")},
      {.folder = "endings",
       .file = "Bom",
       .what = "box on line 1, byte-order mark",
       .edit = box(1, 1, "ENTITY Bom VERSION 0.2")},
      {.folder = "endings",
       .file = "Open",
       .what = "box on the unterminated last line",
       .edit = box(8, 8, "  USES Bell\nEND")},
      {.folder = "structure",
       .file = "Approved",
       .what = "box removes lines above an approved line",
       .edit = box(3, 3, "")},
      {.folder = "structure",
       .file = "Approved",
       .what = "box rewrites the approved line's neighbours",
       .edit = box(
           6, 9,
           "    spare : Room [0 .. 1]\n  GUARANTEE g1 STATUS RATIFIED BY D-1: VERBAL \"it stays "
           "whole\"\n"
           "                VERIFY BY JUDGEMENT \"the owner\"\nEND\n\n-- rooms follow")},
  };
  for (const SaveRow& r : rows) {
    // A fresh copy of text and report for each row, so the line numbers in the boxes are those of
    // the untouched fixture even where several rows use the same file.
    const auto f = edtest::loadFixture(r.folder, r.file);
    edtest::expectSavedAsWritten(r.folder, r.file, f, r.edit(f.text, f.report), r.what);
  }
}

// The box writes what the person typed; an approved line stays as it is because the
// tool's save refuses to change it.
TEST(SalvaEdits, TheToolRefusesABoxThatChangesAnApprovedLine) {
  const auto f = edtest::loadFixture("structure", "Approved");
  const EditResult edit =
      sostituisciTesto(f.text, 7, 7, shown(f.report, 7, 7),
                       "  GUARANTEE g1 STATUS RATIFIED BY D-1: VERBAL \"it stays in one piece\"");
  // The edit has to succeed: the point is that the refusal comes from the tool, and with an error
  // here there would be no text to save.
  ASSERT_TRUE(edit.ok()) << edit.error;
  edtest::Scratch dir;
  edtest::copyFixtureFolder("structure", dir);
  // Sent with the fixture's own fingerprint, so the file counts as unchanged since it was read and
  // the approved line is the one reason left to refuse.
  const edtest::Saved saved =
      edtest::saveWithVorn(dir, "Approved.csc", str(f.report, "impronta"), edit.text);
  EXPECT_EQ(saved.run.code, 1);
  EXPECT_NE(saved.run.err.find("the line GUARANTEE g1 of Approved is part of the contract"),
            std::string::npos)
      << saved.run.err;
  // The refusal must come before anything is written, so the file still holds the fixture's bytes.
  EXPECT_EQ(saved.bytes, f.text);
}

TEST(SalvaEdits, ANewEntityIsSavedAsANewFile) {
  edtest::Scratch dir;
  const std::string text = nuovaEntita("Pump", "Moves water from the tank");
  // There is no earlier text and so no fingerprint: the word "nuovo" takes its place. The scratch
  // folder starts without any fixture in it.
  const edtest::Saved saved = edtest::saveWithVorn(dir, "Pump.csc", "nuovo", text);
  EXPECT_EQ(saved.run.code, 0) << saved.run.err;
  EXPECT_EQ(saved.bytes, text);
  // A successful save shows that the bytes arrived. The check run afterwards in the same folder
  // shows that the generated entity also stands on its own, with no other file beside it.
  const edtest::RunResult check =
      edtest::runProgram(VORN_BINARY, {"--lang", "en", "check", "--json", "--dir", ".", "Pump.csc"},
                         {}, dir.path().string());
  // The check was asked for JSON, so its findings are in the standard output, and that is what is
  // printed on failure.
  EXPECT_EQ(check.code, 0) << check.out;
}

}  // namespace
