/*
 * Pins the exact text of the JSON writers and report words, the form of a fingerprint, the cutting
 * of a line range and the detail level of contractual lines. Tables of cases compare whole
 * strings, so a changed blank or comma fails. Detail levels get an independent check:
 * DetailLevels, built once per list, and detailLevel, which takes the list at each call, have to
 * agree with walkedLevel, a plain search written here. Small named shapes are put to all three; on
 * lists of 150 lines DetailLevels is held against the walk.
 */
#include "prog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

namespace {

// Control bytes without a short escape become four lower-case hex digits, and 0x7F is treated as
// one of them; a slash and the bytes of a UTF-8 letter pass through. The zero byte gives its
// length of 1 explicitly, because a string built from that literal alone would stop at the zero
// and be empty.
TEST(Jstr, Escapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {.in = "", .want = "\"\""},
      {.in = "a\"b\\c\td", .want = "\"a\\\"b\\\\c\\td\""},
      {.in = std::string("\x01\x0b\x1f\x7f", 4), .want = "\"\\u0001\\u000b\\u001f\\u007f\""},
      {.in = std::string("\x08\x0c\x0a\x0d", 4), .want = "\"\\b\\f\\n\\r\""},
      {.in = std::string("\0", 1), .want = "\"\\u0000\""},
      {.in = "a/b\xC3\xA8", .want = "\"a/b\xC3\xA8\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jstr(c.in), c.want) << c.in;
}

// Long texts are scanned several bytes at a time: a byte to escape is found wherever it
// stands, and every other byte passes as it is.
TEST(Jstr, LongTexts) {
  for (char special : {'"', '\\', '\x01', '\x0a', '\x1f', '\x7f'}) {
    // The expected escape comes from jstr itself on a one-byte text, with the two outer quotes cut
    // off: a quote gives four bytes, of which the middle two remain. The escapes as such are
    // pinned by the Escapes test, so what is checked here is where they land.
    const std::string one = jstr(std::string(1, special));
    const std::string escaped = one.substr(1, one.size() - 2);
    // The special byte visits each of the 20 places; at place 3 the result has to be 3 letters,
    // the escape, then 19 - 3 = 16 letters.
    for (std::size_t at = 0; at < 20; ++at) {
      std::string in(20, 'a');
      in[at] = special;
      EXPECT_EQ(jstr(in), "\"" + std::string(at, 'a') + escaped + std::string(19 - at, 'a') + "\"")
          << int(special) << " at " << at;
    }
  }
  std::string plain;
  // The counter is an int because an eight-bit one could not exceed 0xFF and the loop would not
  // end. It gathers 221 bytes, the 224 from 0x20 to 0xFF less the quote, the backslash and 0x7F.
  // Together they are not valid UTF-8, and they still have to come back unchanged.
  for (int c = 0x20; c <= 0xFF; ++c)
    if (c != '"' && c != '\\' && c != 0x7F) plain += static_cast<char>(c);
  EXPECT_EQ(jstr(plain), "\"" + plain + "\"");
}

TEST(JsonWriters, Layout) {
  // Items and values are JSON text already and are written as given: x stays bare, and a string
  // has to arrive with its quotes. Items stand four blanks in and the closing bracket two, which
  // fits an array that is the value of a field() line.
  EXPECT_EQ(jarr({}), "[]");
  EXPECT_EQ(jarr({"x"}), "[\n    x\n  ]");
  EXPECT_EQ(jarr({"1", "2"}), "[\n    1,\n    2\n  ]");
  EXPECT_EQ(jarrInline({}), "[]");
  EXPECT_EQ(jarrInline({"1", "\"a\""}), "[1, \"a\"]");
  EXPECT_EQ(jobj({}), "{}");
  EXPECT_EQ(jobj({{"riga", "3"}, {"in", "null"}}), "{\"riga\": 3, \"in\": null}");
  std::string doc;
  // The third argument marks the last field: false writes a comma before the line end, true leaves
  // it out. Both calls append to the same text.
  field("a", "1", false, doc);
  field("b", "[]", true, doc);
  EXPECT_EQ(doc, "  \"a\": 1,\n  \"b\": []\n");
  EXPECT_EQ(jnum(-42), "-42");
  // A level of -1, the answer for a line whose chain has no root, is written as null rather than
  // as a number.
  EXPECT_EQ(jlevel(-1), "null");
  EXPECT_EQ(jlevel(2), "2");
  EXPECT_EQ(jnullStr(""), "null");
  EXPECT_EQ(jnullStr("x"), "\"x\"");
  EXPECT_EQ(gradeReportWord(Grade::Unrecognised), "non_riconosciuta");
  EXPECT_EQ(gradeReportWord(Grade::Formal), "formale");
  EXPECT_EQ(gradeReportWord(static_cast<Grade>(5)), "estensione_dichiarata");
}

TEST(Fingerprint, Sha256OfTheBytesAsGiven) {
  EXPECT_EQ(fingerprint(""),
            "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(fingerprint("abc"),
            "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Line ends are not normalised before hashing, so the same lines saved with LF and with CR LF
  // have different fingerprints.
  EXPECT_NE(fingerprint("a\nb\n"), fingerprint("a\r\nb\r\n"));
}

// The form of a fingerprint, as fingerprint() writes it, and nothing else.
TEST(Fingerprint, ItsForm) {
  // Exactly 64 lower-case hex digits have to follow the prefix. The case with a leading blank
  // drops one digit to keep the valid length of 71 bytes, so a check of the length alone would not
  // catch it.
  const std::string digits = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  struct Case {
    std::string value;
    bool is;
  } cases[] = {
      {.value = fingerprint("anything"), .is = true},
      {.value = "sha256:" + digits, .is = true},
      {.value = digits, .is = false},
      {.value = "sha256:" + digits.substr(1), .is = false},
      {.value = "sha256:" + digits + "0", .is = false},
      {.value = "sha256:E3B0" + digits.substr(4), .is = false},
      {.value = "sha256:g3b0" + digits.substr(4), .is = false},
      {.value = "SHA256:" + digits, .is = false},
      {.value = " sha256:" + digits.substr(1), .is = false},
      {.value = "", .is = false},
      {.value = "nuovo", .is = false},
  };
  for (const Case& c : cases) EXPECT_EQ(isFingerprint(c.value), c.is) << c.value;
}

TEST(BlockState, WordsAndTheFoundVerification) {
  struct Case {
    std::uint8_t status;
    std::string_view word;
  } cases[] = {{.status = 0, .word = "senza_stato"},
               {.status = 1, .word = "ipotesi"},
               {.status = 2, .word = "contratto"},
               {.status = 3, .word = "non_valido"},
               {.status = 9, .word = "non_valido"}};
  for (const Case& c : cases) {
    BlockInfo b;
    // The cast lets the table hold 9 as well, which has to read the same as 3, non_valido.
    b.status = static_cast<Status>(c.status);
    EXPECT_EQ(statusReportWord(b.status), c.word) << int(c.status);
  }
  // A found block reports its status word in quotes, except a Verification, which gives null even
  // though its status and word are filled in just like the others.
  for (BlockKind kind : {BlockKind::Csc, BlockKind::Verification, BlockKind::Binding}) {
    auto block = std::make_shared<BlockInfo>();
    block->kind = kind;
    block->status = Status::Ratified;
    FoundBlock f;
    f.found = true;
    f.statusWord = "contratto";
    f.block = block;
    EXPECT_EQ(jstatoBlocco(f), kind == BlockKind::Verification ? "null" : "\"contratto\"")
        << blockKindWord(kind);
  }
}

// Lines count from 1 and both ends are included. A range is clipped to the document, so -5 to 1
// gives the first line and 1 to 99 stops at the third, while a reversed range or one past the end
// gives an empty text. Lines are joined by LF with none after the last.
TEST(LineText, RangesInsideAndOutsideTheDocument) {
  FileResult r;
  r.lines = {"a", "b", "c"};
  struct Case {
    std::int64_t from, to;
    std::string want;
  } cases[] = {{.from = 0, .to = 0, .want = ""},         {.from = 1, .to = 1, .want = "a"},
               {.from = 1, .to = 99, .want = "a\nb\nc"}, {.from = 2, .to = 3, .want = "b\nc"},
               {.from = 3, .to = 2, .want = ""},         {.from = 4, .to = 9, .want = ""},
               {.from = -5, .to = 1, .want = "a"},       {.from = 0, .to = 2, .want = "a\nb"}};
  for (const Case& c : cases) EXPECT_EQ(lineText(r, c.from, c.to), c.want) << c.from << c.to;
}

TEST(Jvariante, NoneInvalidAndValid) {
  BlockInfo b;
  b.variants.push_back({3, 2, true, "mode", "fast", 1});
  b.variants.push_back({5, 2, false, "", "", 0});
  // The number counts variants from 1, so 0 stands for no variant and gives a bare null. The
  // second variant, without names, still gives an object, with both values null.
  EXPECT_EQ(jvariante(b, 0), "null");
  EXPECT_EQ(jvariante(b, 1), "{\"dimensione\": \"mode\", \"scelta\": \"fast\"}");
  EXPECT_EQ(jvariante(b, 2), "{\"dimensione\": null, \"scelta\": null}");
}

TEST(DetailLevel, ChainsCyclesAndOtherBlocks) {
  auto line = [](std::int64_t block, std::string id, std::string details) {
    ContractLine c;
    c.block = block;
    c.id = std::move(id);
    c.details = std::move(details);
    return c;
  };
  const std::vector<ContractLine> lines = {
      line(0, "A", ""),  line(0, "B", "A"), line(0, "C", "B"),  // a chain of three
      line(0, "X", "Y"), line(0, "Y", "X"),                     // two that detail each other
      line(0, "S", "S"),                                        // a line detailing itself
      line(1, "Z", ""),  line(0, "W", "Z"),                     // Z only in another block
      line(0, "Q", "A"), line(0, "A", "C"),                     // only the first A is followed
      line(0, "M", "N"),                                        // no N anywhere
  };
  // One level per line above, in the same order. The second A details C, and C leads through B to
  // the first A, hence 3; Q details the first A, hence 1. W gets -1 because the only Z is in block
  // 1.
  const std::int64_t want[] = {0, 1, 2, -1, -1, -1, 0, -1, 1, 3, -1};
  DetailLevels levels(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(levels.level(lines[i].block, lines[i]), want[i]) << lines[i].id;
    EXPECT_EQ(detailLevel(lines, lines[i].block, lines[i]), want[i]) << lines[i].id;
  }
}

// A contractual line as the level needs it: its block, its id and the id it details.
struct Link {
  std::int32_t block;
  std::string id, details;
};

// Keeps the order of the links, which matters because, of several lines with one id in a block,
// the first is the one followed.
std::vector<ContractLine> contractLines(const std::vector<Link>& links) {
  std::vector<ContractLine> lines;
  for (const Link& l : links) {
    ContractLine c;
    c.block = l.block;
    c.id = l.id;
    c.details = l.details;
    lines.push_back(std::move(c));
  }
  return lines;
}

// The level as defined, step by step: each step searches the list from the start, and a walk
// longer than the list goes round.
std::int64_t walkedLevel(const std::vector<ContractLine>& lines, std::int64_t block,
                         const ContractLine& line) {
  if (line.details.empty()) return 0;
  const ContractLine* current = &line;
  for (std::int64_t level = 1;; ++level) {
    // Searching from the start makes the first line with the id win, and the block asked about is
    // the one searched, whatever block the line itself has.
    auto it = std::find_if(lines.begin(), lines.end(), [&](const ContractLine& c) {
      return c.block == block && c.id == current->details;
    });
    if (it == lines.end()) return -1;
    current = &*it;
    // The level is the number of steps taken to reach a line that details nothing: from C to B is
    // 1, from B to A is 2, so C has level 2.
    if (current->details.empty()) return level;
    // A walk without repeats visits at most as many lines as the list has. One step more means
    // some line came up twice, and from there the walk would repeat for ever.
    if (level > static_cast<std::int64_t>(lines.size())) return -1;
  }
}

TEST(DetailLevels, EveryShapeOfChain) {
  struct Case {
    const char* shape;
    std::vector<Link> lines;
    std::vector<std::int64_t> want;
  } cases[] = {
      {"chain", {{0, "A", ""}, {0, "B", "A"}, {0, "C", "B"}, {0, "D", "C"}}, {0, 1, 2, 3}},
      {"chain written backwards", {{0, "D", "C"}, {0, "C", "B"}, {0, "B", "A"}, {0, "A", ""}},
       {3, 2, 1, 0}},
      {"cycle", {{0, "X", "Y"}, {0, "Y", "Z"}, {0, "Z", "X"}}, {-1, -1, -1}},
      {"chain into a cycle", {{0, "T", "U"}, {0, "U", "X"}, {0, "X", "Y"}, {0, "Y", "X"}},
       {-1, -1, -1, -1}},
      {"self-detail", {{0, "S", "S"}, {0, "U", "S"}}, {-1, -1}},
      {"branch",
       {{0, "R", ""}, {0, "L", "R"}, {0, "M", "R"}, {0, "L1", "L"}, {0, "M1", "M"}, {0, "M2", "M1"}},
       {0, 1, 1, 2, 2, 3}},
      {"missing target", {{0, "K", "M"}, {0, "M", "N"}, {0, "P", "K"}}, {-1, -1, -1}},
      {"only the first line of an id is followed",
       {{0, "A", ""}, {0, "B", "A"}, {0, "A", "B"}, {0, "C", "A"}}, {0, 1, 2, 1}},
      {"a repeated id that goes round", {{0, "A", "B"}, {0, "B", "A"}, {0, "A", ""}},
       {-1, -1, 0}},
      {"across blocks",
       {{1, "Z", ""}, {0, "W", "Z"}, {1, "V", "Z"}, {0, "Z", "Q"}, {2, "Q", ""}, {1, "Y", "V"}},
       {0, -1, 1, -1, 0, 2}},
  };
  for (const Case& c : cases) {
    const std::vector<ContractLine> lines = contractLines(c.lines);
    const DetailLevels levels(lines);
    // Stops the test before want is indexed below, since a table row with too few levels would be
    // read past its end.
    ASSERT_EQ(lines.size(), c.want.size()) << c.shape;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(levels.level(lines[i].block, lines[i]), c.want[i]) << c.shape << " " << i;
      EXPECT_EQ(detailLevel(lines, lines[i].block, lines[i]), c.want[i]) << c.shape << " " << i;
      EXPECT_EQ(walkedLevel(lines, lines[i].block, lines[i]), c.want[i]) << c.shape << " " << i;
    }
  }
}

// Long chains and loops, and lines asked about in any block, against the step-by-step walk.
TEST(DetailLevels, AsTheStepByStepWalk) {
  // The fixed seed makes the random lists repeat from run to run with the same library.
  std::mt19937 random(56);
  // The bounds are inclusive, hence n - 1; n has to be at least 1, or the subtraction wraps round.
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  struct Case {
    const char* shape;
    std::function<Link(std::size_t, std::size_t)> line;  // the i-th of n lines
  } cases[] = {
      {"a chain down", [](std::size_t i, std::size_t) {
         return Link{0, "G" + std::to_string(i), i ? "G" + std::to_string(i - 1) : ""}; }},
      {"a chain up", [](std::size_t i, std::size_t n) {
         return Link{0, "G" + std::to_string(i), i + 1 < n ? "G" + std::to_string(i + 1) : ""}; }},
      {"a cycle", [](std::size_t i, std::size_t n) {
         // Adding n before taking 1 keeps the unsigned sum from wrapping at i = 0, where (0 + 150
         // - 1) % 150 makes the first line detail G149.
         return Link{0, "G" + std::to_string(i), "G" + std::to_string((i + n - 1) % n)}; }},
      {"a tree", [](std::size_t i, std::size_t) {
         // Each line details its parent in a binary tree: G5 details G2, and G2 details G0, so G5
         // has level 2.
         return Link{0, "G" + std::to_string(i), i ? "G" + std::to_string((i - 1) / 2) : ""}; }},
      {"chains into a cycle", [](std::size_t i, std::size_t n) {
         // The first 75 lines step up to G75, which details itself, and the later ones point
         // straight at it, so no line reaches a root.
         return Link{0, "G" + std::to_string(i), "G" + std::to_string(i < n / 2 ? i + 1 : n / 2)}; }},
      {"three blocks at random", [&](std::size_t, std::size_t) {
         const std::size_t to = pick(40);
         // Of the 40 values, 0 to 7 give a line without details, 8 to 35 detail G0 to G27, and 36
         // to 39 name an id that no line has. With 150 lines over 3 blocks and 30 ids, repeated
         // ids are certain.
         return Link{static_cast<std::int32_t>(pick(3)), "G" + std::to_string(pick(30)),
                     to < 8 ? "" : to < 36 ? "G" + std::to_string(to - 8) : "N" + std::to_string(to)};
       }},
  };
  for (const Case& c : cases) {
    std::vector<Link> links;
    for (std::size_t i = 0; i < 150; ++i) links.push_back(c.line(i, 150));
    const std::vector<ContractLine> lines = contractLines(links);
    const DetailLevels levels(lines);
    for (const ContractLine& line : lines)
      for (std::int64_t block = 0; block < 3; ++block)
        EXPECT_EQ(levels.level(block, line), walkedLevel(lines, block, line))
            << c.shape << " " << line.id << " in block " << block;
  }
}

TEST(LineOrder, ByLineKeepingTheListOrderOnTies) {
  EXPECT_EQ(lineOrder({}), std::vector<std::size_t>{});
  // The result holds positions, not line numbers: the 1 stands at position 4, the two 3s at 1 and
  // 3, the two 10s at 0 and 2, equal ones in list order.
  EXPECT_EQ(lineOrder({10, 3, 10, 3, 1}), (std::vector<std::size_t>{4, 1, 3, 0, 2}));
}

}  // namespace
