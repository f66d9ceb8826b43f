// Token runs kept for a later check in little room: the texts and flags of all runs in one
// buffer and the positions beside it, instead of a vector of owning tokens per run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lex.h"

class PackedTokens {
 public:
  /// A run of tokens kept: its first token and how many.
  struct Run {
    std::uint32_t from = 0;
    std::uint32_t count = 0;
  };

  /// Keeps a copy of `tokens`.
  Run keep(TokenSpan tokens);
  /// The tokens of `run`, as they were kept.
  std::vector<Token> unpack(Run run) const;
  /// The text of the `i`-th token of `run`.
  std::string_view text(Run run, std::uint32_t i = 0) const;
  /// The position of the `i`-th token of `run`: (line, column).
  int line(Run run, std::uint32_t i = 0) const { return toks_[run.from + i].line; }
  int column(Run run, std::uint32_t i = 0) const { return toks_[run.from + i].column; }
  TokKind kind(Run run, std::uint32_t i = 0) const;
  /// Drops every run kept.
  void clear();

 private:
  // Each token's bytes in `bytes_`: a byte of flags (kind, closed, over several lines), the
  // end line when over several lines, then the text up to the next token's bytes.
  struct Packed {
    std::uint32_t at = 0;
    int line = 0;
    int column = 0;
  };
  Token at(std::uint32_t i) const;
  std::string_view textAt(std::uint32_t i, std::size_t& header) const;
  std::string bytes_;
  std::vector<Packed> toks_;
};
