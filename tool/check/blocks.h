// Opening and closing blocks. A block opens at its header and closes at its END, at the next
// header or at the end of the text; closing runs the checks that need the whole block and
// keeps its working state for the second phase.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "check/records.h"

/// Block names (and BINDING keys) of one document to the header line that first used them.
using BlockNames = std::unordered_map<std::string, std::int64_t>;

/// Checks the header statement, appends its `BlockInfo` to the result and starts `state`
/// for it with a new formula environment (see `lateEnv`). The block opens even when the header is invalid.
void openBlock(FileResult& result, BlockState& state, BlockNames& blockNames,
               const Statement& statement);
/// Whether the block's formula environment is made only in the second phase.
bool lateEnv(const BlockInfo& block);
/// A new formula environment for the block: its level, name and the built-in types.
std::shared_ptr<Env> blockEnv(const BlockInfo& block);
/// Closes the open block (nothing when none is open). `implicit`: closed by the next header
/// or the end of the text rather than by its END.
void closeBlock(FileResult& result, BlockState& state, bool implicit, std::int64_t lastLine);
/// Records the type names the block uses but does not declare, with their lines.
void flushTypes(FileResult& result, const BlockState& state);
