// Token runs kept for a later check in little room: a run is where its first token begins in
// the document's text and how many tokens it has. Its tokens are read again from the text
// when asked for, instead of keeping a copy of each.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lex.h"
#include "textlines.h"

class PackedTokens {
 public:
  /// A run of tokens kept: where its first token begins, on which line, and how many.
  struct Run {
    std::uint32_t at = 0;  // byte offset in the text
    std::uint32_t line = 0;
    std::uint32_t count = 0;
  };

  /// Keeps `tokens`, which a lexer read from `lines`' text; every run of a store comes from
  /// one text, which must outlive the store's reading.
  Run keep(TokenSpan tokens, const TextLines& lines);
  /// The tokens of `run`, as they were kept.
  std::vector<Token> unpack(Run run) const;
  /// The text of the `i`-th token of `run`: a view into the document's text.
  std::string_view text(Run run, std::uint32_t i = 0) const;
  /// The position of the `i`-th token of `run`: (line, column).
  int line(Run run, std::uint32_t i = 0) const;
  int column(Run run, std::uint32_t i = 0) const;
  TokKind kind(Run run, std::uint32_t i = 0) const;

 private:
  Token at(Run run, std::uint32_t i) const;
  std::string_view text_;
  std::size_t lineCount_ = 0;
};
