#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formula/packed.h"
#include "lex.h"
#include "textlines.h"

namespace {

void expectSame(const std::vector<Token>& want, const std::vector<Token>& got) {
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].text);
    EXPECT_EQ(want[i].text, got[i].text);
    EXPECT_EQ(want[i].line, got[i].line);
    EXPECT_EQ(want[i].column, got[i].column);
    EXPECT_EQ(want[i].endLine, got[i].endLine);
    EXPECT_EQ(want[i].kind, got[i].kind);
    EXPECT_EQ(want[i].closed, got[i].closed);
  }
}

// Every run comes back as it was kept, whatever was kept before and after it: every kind of
// token, strings over several lines, an empty run, and a last token that ends the text.
TEST(PackedTokens, RunsComeBackAsKept) {
  const std::vector<std::string> texts = {
      "DEFINE d1 := d0 OR level > -3 .. 4.5",
      "GUARANTEE g: ALWAYS \"one\ntwo\nthree\" = x -- comment\n  AND y <= 2",
      "",
      "é_ü ∀ € \"\"",
      "\"unclosed\nto the end",
  };
  // The texts one after another in one document; a run is the tokens of one text.
  std::string document;
  std::vector<int> lastLine;
  for (const std::string& text : texts) {
    if (!lastLine.empty()) document +=  '\n';
    document += text;
    lastLine.push_back(static_cast<int>(std::count(document.begin(), document.end(), '\n')) + 1);
  }
  const TextLines lines(document);
  const std::vector<Token> all = lex(document).tokens;
  PackedTokens store;
  std::vector<PackedTokens::Run> runs;
  std::vector<std::vector<Token>> kept(texts.size());
  for (const Token& t : all)
    kept[static_cast<std::size_t>(std::lower_bound(lastLine.begin(), lastLine.end(), t.line) -
                                  lastLine.begin())]
        .push_back(t);
  for (const std::vector<Token>& run : kept) runs.push_back(store.keep(run, lines));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    expectSame(kept[i], store.unpack(runs[i]));
    for (std::uint32_t k = 0; k < runs[i].count; ++k) {
      EXPECT_EQ(store.text(runs[i], k), kept[i][k].text);
      EXPECT_EQ(store.kind(runs[i], k), kept[i][k].kind);
      EXPECT_EQ(store.line(runs[i], k), kept[i][k].line);
      EXPECT_EQ(store.column(runs[i], k), kept[i][k].column);
    }
  }
  EXPECT_FALSE(kept[4].back().closed);
  EXPECT_NE(kept[1][4].endLine, kept[1][4].line);
}

}  // namespace
