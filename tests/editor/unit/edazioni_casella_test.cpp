// The text box's replacement of a line range: the guards against a text that changed
// under the box and against bytes a document cannot hold, and the line ends it writes.
#include <gtest/gtest.h>

#include <string>

#include "ed_test_util.h"
#include "edazioni/casella.h"
#include "fixture.h"

namespace {

const std::string kOrderMark = "\xEF\xBB\xBF";

std::string numbered(int from, int to, const char* end) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "l" + std::to_string(i) + end;
  return text;
}

TEST(Casella, WithoutItsEnd) {
  EXPECT_EQ(senzaFine("a\r\n"), "a");
  EXPECT_EQ(senzaFine("a\n\r\r\n"), "a");
  EXPECT_EQ(senzaFine("a\rb\n"), "a\rb");
  EXPECT_EQ(senzaFine("\r\n"), "");
  EXPECT_EQ(senzaFine("a"), "a");
}

TEST(Casella, Replace) {
  struct Row {
    std::string text;
    std::int64_t da, a;
    std::string prima, testo, want;
  };
  const Row rows[] = {
      {.text = "a\nb\nc\n", .da = 2, .a = 2, .prima = "b", .testo = "X\nY", .want = "a\nX\nY\nc\n"},
      // CR LF: the box shows the lines without CR, and the new lines get CR LF again.
      {.text = "a\r\nb\r\nc\r\n",
       .da = 1,
       .a = 2,
       .prima = "a\nb",
       .testo = "X",
       .want = "X\r\nc\r\n"},
      {.text = "a\r\nb\r\nc\r\n",
       .da = 2,
       .a = 3,
       .prima = "b\r\nc",
       .testo = "X\r\nY\r\n",
       .want = "a\r\nX\r\nY\r\n"},
      // One final line feed adds no line; two add one empty line.
      {.text = "a\nb\nc\n", .da = 2, .a = 2, .prima = "b", .testo = "X\n", .want = "a\nX\nc\n"},
      {.text = "a\nb\nc\n", .da = 2, .a = 2, .prima = "b", .testo = "X\n\n", .want = "a\nX\n\nc\n"},
      // Blanks and line feeds alone remove the range.
      {.text = "a\nb\nc\n", .da = 1, .a = 2, .prima = "a\nb", .testo = "  \n\t\n", .want = "c\n"},
      {.text = "a\nb\nc\n", .da = 1, .a = 3, .prima = "a\nb\nc", .testo = "", .want = ""},
      {.text = "a\nb\nc\n",
       .da = 2,
       .a = 2,
       .prima = "b",
       .testo = "\tX\tY",
       .want = "a\n\tX\tY\nc\n"},
      // The unterminated last line: both new lines end with LF.
      {.text = "a\nb", .da = 2, .a = 2, .prima = "b", .testo = "X\nY", .want = "a\nX\nY\n"},
      // An empty line shows as an empty piece.
      {.text = "a\n\nc\n", .da = 2, .a = 2, .prima = "", .testo = "X", .want = "a\nX\nc\n"},
      {.text = "a\n\n\n", .da = 2, .a = 3, .prima = "\n", .testo = "X", .want = "a\nX\n"},
      // The byte-order mark belongs to no line: line 1 compares without it and keeps it.
      {.text = kOrderMark + "a\r\nb\r\n",
       .da = 1,
       .a = 1,
       .prima = "a",
       .testo = "X",
       .want = kOrderMark + "X\r\nb\r\n"},
      {.text = kOrderMark + "a\nb\n", .da = 1, .a = 1, .prima = "a", .testo = " ", .want = kOrderMark + "b\n"},
      // A carriage return inside a line stays where the tool sees it.
      {.text = "a\rb\nc\n", .da = 1, .a = 1, .prima = "a\rb", .testo = "X", .want = "X\nc\n"},
      {.text = numbered(1, 205, "\n"),
       .da = 3,
       .a = 202,
       .prima = numbered(3, 201, "\n") + "l202",
       .testo = "X",
       .want = "l1\nl2\nX\nl203\nl204\nl205\n"},
  };
  for (const Row& r : rows) {
    const EditResult got = sostituisciTesto(r.text, r.da, r.a, r.prima, r.testo);
    EXPECT_EQ(got.error, "") << r.text << " " << r.testo;
    EXPECT_EQ(got.text, r.want) << r.text << " " << r.testo;
  }
}

TEST(Casella, Refusals) {
  edtest::LangGuard english(Lang::English);
  const std::string gone = " are no longer there: close the box and reopen it";
  const std::string changed = " have changed in the meantime: close the box and reopen it";
  const std::string bad =
      "the text has a character that cannot be written in the file: remove it and try again";
  struct Row {
    std::string text;
    std::int64_t da, a;
    std::string prima, testo, message;
  };
  const std::string abc = "a\nb\nc\n";
  const Row rows[] = {
      {.text = abc, .da = 0, .a = 1, .prima = "a", .testo = "X", .message = "the lines 0-1" + gone},
      {.text = abc, .da = 2, .a = 1, .prima = "", .testo = "X", .message = "the lines 2-1" + gone},
      {.text = abc,
       .da = 3,
       .a = 4,
       .prima = "c\n",
       .testo = "X",
       .message = "the lines 3-4" + gone},
      {.text = "", .da = 1, .a = 1, .prima = "", .testo = "X", .message = "the lines 1-1" + gone},
      {.text = numbered(1, 205, "\n"),
       .da = 3,
       .a = 203,
       .prima = numbered(3, 202, "\n") + "l203",
       .testo = "X",
       .message = "the lines 3-203" + gone},
      // One line more or less than the range, even with the common lines equal.
      {.text = abc,
       .da = 1,
       .a = 2,
       .prima = "a\nb\nc",
       .testo = "X",
       .message = "the lines 1-2" + changed},
      {.text = abc,
       .da = 1,
       .a = 2,
       .prima = "a",
       .testo = "X",
       .message = "the lines 1-2" + changed},
      {.text = abc,
       .da = 2,
       .a = 3,
       .prima = "b\nC",
       .testo = "X",
       .message = "the lines 2-3" + changed},
      {.text = kOrderMark + abc,
       .da = 1,
       .a = 1,
       .prima = kOrderMark + "a",
       .testo = "X",
       .message = "the lines 1-1" + changed},
      // Control characters, and a carriage return that is not part of a line end.
      {.text = abc, .da = 1, .a = 1, .prima = "a", .testo = "X\fY", .message = bad},
      {.text = abc, .da = 1, .a = 1, .prima = "a", .testo = std::string("X\0Y", 3), .message = bad},
      {.text = abc, .da = 1, .a = 1, .prima = "a", .testo = "X\x7F", .message = bad},
      {.text = abc, .da = 1, .a = 1, .prima = "a", .testo = "X\x1B[0m", .message = bad},
      {.text = abc, .da = 1, .a = 1, .prima = "a", .testo = "X\vY", .message = bad},
      {.text = abc, .da = 1, .a = 1, .prima = "a", .testo = "X\rY", .message = bad},
      {.text = abc, .da = 1, .a = 1, .prima = "a", .testo = "X\r", .message = bad},
      {.text = abc, .da = 1, .a = 1, .prima = "a", .testo = "X\r\r\nY", .message = bad},
      {.text = abc, .da = 1, .a = 1, .prima = "a", .testo = "\r \n", .message = bad},
  };
  for (const Row& r : rows) {
    const EditResult got = sostituisciTesto(r.text, r.da, r.a, r.prima, r.testo);
    EXPECT_EQ(got.error, r.message) << r.da << "-" << r.a << " " << r.testo;
    EXPECT_EQ(got.text, "");
    EXPECT_EQ(got.casella.da, 0);
  }
}

// The range must lie within the lines of the block the message names, whatever the lines hold.
TEST(Casella, WithinTheNamedBlock) {
  edtest::LangGuard english(Lang::English);
  const std::string duo = "CSC Pump\nEND\nCSC Tank\n  PURPOSE \"x\"\nEND\n";
  const Json tank = {{"da", 3}, {"a", 5}};
  struct Row {
    std::int64_t da, a;
    std::string prima, message;
  };
  const std::string outside = " are not part of Tank: close the box and reopen it";
  const Row rows[] = {
      {.da = 1, .a = 2, .prima = "CSC Pump\nEND", .message = "the lines 1-2" + outside},
      {.da = 2, .a = 3, .prima = "END\nCSC Tank", .message = "the lines 2-3" + outside},
      {.da = 5, .a = 6, .prima = "END\n", .message = "the lines 5-6" + outside},
      {.da = 4, .a = 5, .prima = "  PURPOSE \"x\"\nEND", .message = ""},
  };
  for (const Row& r : rows) {
    const EditResult got = sostituisciNelBlocco(duo, &tank, "Tank", r.da, r.a, r.prima, "");
    EXPECT_EQ(got.error, r.message) << r.da << "-" << r.a;
    EXPECT_EQ(got.text, r.message.empty() ? "CSC Pump\nEND\nCSC Tank\n" : "") << r.da << "-" << r.a;
  }
  EXPECT_EQ(sostituisciNelBlocco(duo, nullptr, "Tank", 3, 3, "CSC Tank", "").error,
            "I cannot find Tank in its file");
}

// The box opened on a fixture's lines as the page shows them: the report's texts.
TEST(Casella, ShownLinesOfTheReport) {
  struct Row {
    const char* file;
    std::int64_t da, a;
    std::string testo;
    std::string from, to;  // the fixture's bytes `from` become `to`
  };
  const Row rows[] = {
      {.file = "Crlf",
       .da = 1,
       .a = 2,
       .testo = "ENTITY Crlf VERSION 0.2\n  PURPOSE \"Rewritten\"",
       .from = "ENTITY Crlf VERSION 0.1\r\n  PURPOSE \"Written with its own line ends\"\r\n",
       .to = "ENTITY Crlf VERSION 0.2\r\n  PURPOSE \"Rewritten\"\r\n"},
      {.file = "Bom",
       .da = 1,
       .a = 1,
       .testo = "ENTITY Bom VERSION 0.2",
       .from = kOrderMark + "ENTITY Bom VERSION 0.1\n",
       .to = kOrderMark + "ENTITY Bom VERSION 0.2\n"},
      {.file = "Open",
       .da = 7,
       .a = 8,
       .testo = "END",
       .from = "    gone : Missing\nEND",
       .to = "END\n"},
      {.file = "LoneCr",
       .da = 3,
       .a = 3,
       .testo = "",
       .from = "  -- a note\rwith a lone carriage return\n",
       .to = ""},
  };
  for (const Row& r : rows) {
    const auto f = edtest::loadFixture("endings", r.file);
    const std::vector<std::string_view> texts = righeTesto(f.report);
    std::string prima;
    for (std::int64_t n = r.da; n <= r.a; ++n)
      prima.append(n > r.da ? "\n" : "").append(riga(n, texts));
    const EditResult got = sostituisciTesto(f.text, r.da, r.a, prima, r.testo);
    ASSERT_EQ(got.error, "") << r.file;
    std::string want = f.text;
    ASSERT_NE(want.find(r.from), std::string::npos) << r.file;
    want.replace(want.find(r.from), r.from.size(), r.to);
    EXPECT_EQ(got.text, want) << r.file;
  }
}

TEST(Casella, MessagesInItalian) {
  edtest::LangGuard italian(Lang::Italian);
  EXPECT_EQ(sostituisciTesto("a\n", 1, 2, "a", "X").error,
            "le righe 1-2 non ci sono più: chiudi la casella e riaprila");
  EXPECT_EQ(sostituisciTesto("a\n", 1, 1, "b", "X").error,
            "le righe 1-1 sono cambiate nel frattempo: chiudi la casella e riaprila");
  EXPECT_EQ(sostituisciTesto("a\n", 1, 1, "a", "X\rY").error,
            "il testo ha un carattere che non si può scrivere nel file: toglilo e riprova");
}

}  // namespace
