// The EXTENSIONs of a PROFILE: their field statements, and the checks of their REDUCES TO
// reductions when the profile closes. (`handleExtField` and `profileChecks` are declared
// with the other handlers in handlers.h.)
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/records.h"
#include "testi.h"

/// Records an error against the open extension: appended to the result, and the extension
/// is marked as having errors.
void extErr(FileResult& result, BlockState& state, std::int64_t line, std::int64_t column,
            std::string_view code, std::string message);
void extErr(FileResult& result, BlockState& state, std::int64_t line, std::int64_t column, Msg m,
            std::initializer_list<std::string_view> args = {});

/// One circle of REDUCES TO: the path from its start back to just before the start.
struct ReductionCircle {
  std::size_t start = 0;          // index in the order
  std::vector<std::string> path;  // begins with the start's name
};

/// The circles among extensions that reduce to each other, at most one per start, each found
/// from the member that comes first in `order`. Among the simple paths from a start, through
/// members not before it, back to it, the one found first when successors are tried in
/// edge-list order is reported. `order` holds distinct names; `edges` maps a name to the
/// extensions its reduction names, in token order. Linear in the graph for chains and
/// single circles.
std::vector<ReductionCircle> reductionCircles(
    const std::vector<std::string>& order,
    const std::unordered_map<std::string, std::vector<std::string>>& edges);
