// Questions about two VARIANT indices of an ENTITY. An index is 0 outside every segment,
// else the 1-based position of its segment in the block's `variants`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/records.h"

/// Whether a line of segment a and a line of segment b can stand in one composition: only
/// two different choices of one group cannot. A badly written segment never prevents it.
bool canCoexist(const std::vector<VariantEntry>& segments, std::int64_t a, std::int64_t b);
/// Whether the two indices denote the same segment key (well formed, same group and choice),
/// so the two lines are present in exactly the same compositions.
bool samePieceKey(const std::vector<VariantEntry>& segments, std::int64_t a, std::int64_t b);
/// How an index is named in messages: "VARIANT group = choice", or the badly-written text.
std::string pieceWhere(const std::vector<VariantEntry>& segments, std::int64_t a);
