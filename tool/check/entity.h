// Reading ENTITY blocks: connectors, parts, VARIANT segments. (`handleEntity` is declared
// with the other handlers in handlers.h.)
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lex.h"

/// The tail of an OFFERS or USES line from `index` on: nothing (the version stays as it
/// was), or exactly VERSION and a number that does not begin with "-" (the version becomes
/// its text). False for anything else.
bool parseVersionTail(TokenSpan tokens, std::size_t index, std::string& version);

/// Whether the digit text `a` is smaller than `b`, both without leading zeros ("0" for zero),
/// at any length.
bool digitsLess(const std::string& a, const std::string& b);
