#include "prog.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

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
    const std::string one = jstr(std::string(1, special));
    const std::string escaped = one.substr(1, one.size() - 2);
    for (std::size_t at = 0; at < 20; ++at) {
      std::string in(20, 'a');
      in[at] = special;
      EXPECT_EQ(jstr(in), "\"" + std::string(at, 'a') + escaped + std::string(19 - at, 'a') + "\"")
          << int(special) << " at " << at;
    }
  }
  std::string plain;
  for (int c = 0x20; c <= 0xFF; ++c)
    if (c != '"' && c != '\\' && c != 0x7F) plain += static_cast<char>(c);
  EXPECT_EQ(jstr(plain), "\"" + plain + "\"");
}

TEST(JsonWriters, Layout) {
  EXPECT_EQ(jarr({}), "[]");
  EXPECT_EQ(jarr({"x"}), "[\n    x\n  ]");
  EXPECT_EQ(jarr({"1", "2"}), "[\n    1,\n    2\n  ]");
  EXPECT_EQ(jarrInline({}), "[]");
  EXPECT_EQ(jarrInline({"1", "\"a\""}), "[1, \"a\"]");
  EXPECT_EQ(jobj({}), "{}");
  EXPECT_EQ(jobj({{"riga", "3"}, {"in", "null"}}), "{\"riga\": 3, \"in\": null}");
  std::string doc;
  field("a", "1", false, doc);
  field("b", "[]", true, doc);
  EXPECT_EQ(doc, "  \"a\": 1,\n  \"b\": []\n");
  EXPECT_EQ(jnum(-42), "-42");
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
  EXPECT_NE(fingerprint("a\nb\n"), fingerprint("a\r\nb\r\n"));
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
    b.status = static_cast<Status>(c.status);
    EXPECT_EQ(statusReportWord(b.status), c.word) << int(c.status);
  }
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
  const std::int64_t want[] = {0, 1, 2, -1, -1, -1, 0, -1, 1, 3, -1};
  DetailLevels levels(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(levels.level(lines[i].block, lines[i]), want[i]) << lines[i].id;
    EXPECT_EQ(detailLevel(lines, lines[i].block, lines[i]), want[i]) << lines[i].id;
  }
}

TEST(LineOrder, ByLineKeepingTheListOrderOnTies) {
  EXPECT_EQ(lineOrder({}), std::vector<std::size_t>{});
  EXPECT_EQ(lineOrder({10, 3, 10, 3, 1}), (std::vector<std::size_t>{4, 1, 3, 0, 2}));
}

}  // namespace
