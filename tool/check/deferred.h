// The checks that wait until a whole document has been read: formulas and DEFINE bodies,
// circles among TYPE and DEFINE definitions, STATE initial values, indexes and FOLLOWS.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "check/records.h"

/// Runs the deferred checks of one closed block's state, once its environment holds what
/// the imported profiles bring. Writes errors, grades, reasons and the block's formula
/// records into `result`; reads no file.
void runPending(FileResult& result, BlockState& state);

/// Reports each circle among `names` once, from its name that comes first in `names`, at
/// that name's token: circularDeclaration ($1 `what`, $2 the path, $3 the name). Only edges
/// to names of the list count. Linear in names and edges.
void cycleErrs(FileResult& result, const std::vector<std::string>& names,
               const std::unordered_map<std::string, std::vector<std::string>>& edges,
               const std::unordered_map<std::string, Token>& tokens, const std::string& what);
