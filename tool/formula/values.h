// Whether a written value belongs to a type, and exact comparison of decimal texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formula/types.h"
#include "lex.h"

struct Env;

/// A decimal text split for comparison.
struct DecimalParts {
  bool negative = false;
  std::string intDigits;   // before the first ".", leading zeros removed
  std::string fracDigits;  // after the first ".", trailing zeros removed
};

DecimalParts parts(std::string_view text);
/// Negative, zero or positive as the decimal text `a` is smaller, equal or greater than `b`;
/// exact at any length, no conversion to binary numbers.
int cmpNum(std::string_view a, std::string_view b);
/// The value written as `tokens` (a literal, or a number and its unit) is a value of `ty`.
/// An empty value is accepted: a value not written is not checked here.
bool valueOk(const Env& env, const TyPtr& ty, TokenSpan tokens);
