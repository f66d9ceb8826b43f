/*
 * Stores a run of tokens as a byte offset, a line and a count, and gets the tokens back by lexing
 * the text again from that offset. keep has to come first, because it sets the text and line count
 * that the readers hand to their Lexer. Asking for one token lexes from the start of its run, so a
 * whole run is cheaper to read through unpack.
 */
#include "formula/packed.h"

#include <limits>
#include <stdexcept>

namespace {

std::uint32_t narrow(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long");
  return static_cast<std::uint32_t>(n);
}

}  // namespace

PackedTokens::Run PackedTokens::keep(TokenSpan tokens, const TextLines& lines) {
  text_ = lines.text();
  lineCount_ = lines.size();
  Run run;
  run.count = narrow(tokens.size());
  // There is no first token to locate, so at and line stay 0, and unpack gives an empty vector.
  if (tokens.empty()) return run;
  const Token& first = tokens.front();
  const std::string_view line = lines[static_cast<std::size_t>(first.line - 1)];
  // The line is a view into text_, so the pointer difference is its byte offset: a line starting
  // at byte 40 and a column of 3 give 43.
  const auto at = static_cast<std::size_t>(line.data() - text_.data()) +
                  static_cast<std::size_t>(first.column);
  // Reading the run again gives other tokens if these were not read from this text.
  if (text_.compare(at, first.text.size(), first.text) != 0)
    throw std::logic_error("kept tokens are not the text's");
  run.at = narrow(at);
  run.line = narrow(static_cast<std::size_t>(first.line));
  return run;
}

Token PackedTokens::at(Run run, std::uint32_t i) const {
  Lexer lexer(text_, lineCount_, run.at, static_cast<int>(run.line));
  Token t;
  // The bound is inclusive: i = 0 still reads one token.
  for (std::uint32_t k = 0; k <= i; ++k) lexer.next(t);
  return t;
}

std::vector<Token> PackedTokens::unpack(Run run) const {
  std::vector<Token> out(run.count);
  Lexer lexer(text_, lineCount_, run.at, static_cast<int>(run.line));
  for (Token& t : out) lexer.next(t);
  return out;
}

std::string_view PackedTokens::text(Run run, std::uint32_t i) const {
  Lexer lexer(text_, lineCount_, run.at, static_cast<int>(run.line));
  Token t;
  lexer.next(t);
  // The first token's line begins `column` bytes before it; a later token's line after as
  // many line feeds as lie between their lines.
  std::size_t from = run.at - static_cast<std::size_t>(t.column);
  for (std::uint32_t k = 0; k < i; ++k) lexer.next(t);
  for (auto l = static_cast<int>(run.line); l < t.line; ++l) from = text_.find('\n', from) + 1;
  return text_.substr(from + static_cast<std::size_t>(t.column), t.text.size());
}

int PackedTokens::line(Run run, std::uint32_t i) const {
  return i == 0 ? static_cast<int>(run.line) : at(run, i).line;
}

int PackedTokens::column(Run run, std::uint32_t i) const { return at(run, i).column; }

TokKind PackedTokens::kind(Run run, std::uint32_t i) const { return at(run, i).kind; }
