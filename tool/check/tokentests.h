// Statement continuation and the small token tests of the statement readers. Pure
// functions; none records an error. (`isW`, `isS` and `isName` are in tokens.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/blockstate.h"
#include "lex.h"

/// Whether the statement is not finished at the end of its last line, so that the next
/// line belongs to it: a bracket left open, or a last token that asks for more.
bool declIsOpen(const Statement& statement);

/// The same answer as `declIsOpen`, kept up to date token by token as lines are appended,
/// so grouping a long statement stays linear.
class OpenTracker {
 public:
  void reset();
  void add(const Token& token);
  /// The same as adding each token of `tokens` in turn.
  void add(TokenSpan tokens);
  bool isOpen() const;

 private:
  std::int64_t depth_ = 0;
  bool lastOpens_ = false;  // the last token added asks for more
};

/// Whether a last token leaves its statement open (symbols such as "," ":=" "->", the
/// words AND OR NOT IN THEN WITHIN IMPLIES).
bool lastTokenLeavesOpen(const Token& token);

/// A word that is not a reserved word.
bool isIdTok(const Token& token);
bool isIdTok(std::string_view text);
/// A number that does not begin with "-".
bool isUnsigned(const Token& token);
bool isUnsigned(std::string_view text);
/// "CAPABILITY", "EVENT" or "STATE" for those declaration kinds; else empty.
std::string kindName(DeclKind kind);
/// The index of the first element equal to `text`, or -1.
std::int64_t find(const std::vector<std::string>& list, std::string_view text);
std::int64_t find(const std::string_view* table, std::size_t count, std::string_view text);
/// Appends a line and one line feed to a report being built.
void ln(std::string& report, std::string_view text);

/// Reads an element name at `pos`: a name, or a name, "." and a name. Moves `pos` past what
/// it read. False when there is no name at `pos` (pos unchanged) or a "." is not followed
/// by a name (pos after the point).
bool parseElem(TokenSpan tokens, std::size_t& pos, Token& first, Token& second,
               bool& qualified);
