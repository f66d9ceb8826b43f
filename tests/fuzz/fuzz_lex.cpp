// Lexes any bytes and checks that every byte is accounted for: each token stands where its
// line and column say, and what lies between tokens is only blanks, line feeds and comments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lex.h"
#include "words.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Blanks, line feeds and comments only, between two tokens.
void checkGap(std::string_view gap, bool atEnd) {
  std::size_t i = 0;
  while (i < gap.size()) {
    char c = gap[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      ++i;
    } else if (c == '-' && i + 1 < gap.size() && gap[i + 1] == '-') {
      std::size_t lf = gap.find('\n', i);
      require(lf != std::string_view::npos || atEnd);
      i = lf == std::string_view::npos ? gap.size() : lf;
    } else {
      std::abort();
    }
  }
}

void checkLex(std::string_view text) {
  LexResult r = lex(text);
  require(r.lines == splitLinesLf(text));
  require(r.stringLine.size() == r.lines.size() + 2);
  require(!r.stringLine.front() && !r.stringLine.back());
  std::vector<std::size_t> lineStart{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') lineStart.push_back(i + 1);

  std::size_t pos = 0;
  int unclosed = 0;
  for (const Token& t : r.tokens) {
    require(t.line >= 1 && t.line <= static_cast<int>(r.lines.size()));
    require(t.endLine >= t.line && t.endLine <= static_cast<int>(r.lines.size()));
    require(!t.text.empty());
    std::size_t at = lineStart[static_cast<std::size_t>(t.line - 1)] + static_cast<std::size_t>(t.column);
    require(at >= pos && text.substr(at, t.text.size()) == t.text);
    checkGap(text.substr(pos, at - pos), false);
    pos = at + t.text.size();
    if (t.kind == TokKind::String) {
      require(t.text.front() == '"');
      if (!t.closed) unclosed = t.line;
    } else {
      require(!t.closed && t.endLine == t.line);
      if (t.kind == TokKind::Word) isReservedWord(t.text);
    }
  }
  checkGap(text.substr(pos), true);
  require(r.firstUnclosedString == unclosed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  checkLex(text);
  checkLex(normalizeSource(text));
  return 0;
}
