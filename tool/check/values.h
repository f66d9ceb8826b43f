// The cursor that every statement reader moves over one statement's tokens, and the small
// readers of the pieces several statements share: references, value literals, indexes,
// assignments, scenario step elements, decisions, numbers and durations. A reader answers
// whether its piece is there; judging a missing piece is its caller's business. The only
// error any of them records is a repeated argument name of an occurrence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/blockstate.h"
#include "check/errors.h"
#include "lex.h"

/// One statement being read: its tokens, the next position, and what `parseValue` saw.
struct TokenCursor {
  explicit TokenCursor(TokenSpan tokens, std::size_t start = 0) : toks(tokens), pos(start) {}

  TokenSpan toks;
  std::size_t pos = 0;
  std::vector<Token> names;  // every bare name accepted as a value, in reading order
  std::vector<Token> value;  // the tokens of the last value accepted
};

/// The errors and type names one statement gathers until `commit` accepts it.
struct StatementSink {
  std::vector<ErrorInfo> errors;
  std::vector<std::pair<std::string, std::int64_t>> typeRefs;  // (type name, line)
};

// Token tests.
/// There is a token at the cursor.
bool has(const TokenCursor& c);
/// The token at the cursor (test `has` first).
const Token& tk(const TokenCursor& c);
/// If the token at the cursor is the symbol `text`, step over it and answer true.
bool eatS(TokenCursor& c, std::string_view text);
/// If the token at the cursor is the word `word` (case matters), step over it.
bool eatW(TokenCursor& c, std::string_view word);
/// A number holding at most one ".".
bool isNumS(const Token& t);
/// A number without "-" and without ".".
bool isInt(const Token& t);
/// A number without "-" holding at most one ".".
bool isNum1(const Token& t);
/// A decision reference: the word "D-" followed by one or more ASCII digits.
bool isDec(const Token& t);

// Readers. On a false answer the cursor has not moved for `parseValue`, `eatS` and `eatW`;
// after the others it is unspecified and the caller drops the statement or the piece.
/// A name, or a qualifier, "." and a name.
bool parseRef(TokenCursor& c, Assignment& target);
/// One value literal: a number (with a unit "s" or "ms" on its line), a closed string,
/// true, false, ABSENT, or a bare name (which is also kept in the cursor's `names`).
bool parseValue(TokenCursor& c);
/// An optional index in square brackets.
bool parseIdx(TokenCursor& c, bool& hasIndex, std::vector<Token>& index);
/// `name[index] = value`, or `Qualifier.name = value`.
bool parseAssign(TokenCursor& c, Assignment& target);
/// One element of a scenario step, appended to `elements`; a VERBAL remark appends nothing.
bool parseElement(TokenCursor& c, StatementSink& sink, std::vector<StepElement>& elements);

/// The canonical form of a duration literal: milliseconds when the unit is "s", the number
/// as written otherwise; leading zeros dropped, trailing fraction zeros kept.
CanonTime normTime(std::string_view number, std::string_view unit);
/// Negative, zero or positive as `a` is shorter, equal or longer than `b`.
int cmpTime(const CanonTime& a, const CanonTime& b);
/// The repetitions "low..high" of a REPEAT, as written (digits only): the maximum is at
/// least 1 and not smaller than the minimum. Compared as digit texts, at any length.
bool repeatBoundsOk(std::string_view low, std::string_view high);
