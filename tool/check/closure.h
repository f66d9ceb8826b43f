// The closing of an ENTITY's compositions: every combination of its choices is checked for
// connectors that no part provides, uses or takes over, and the findings are merged across
// the compositions.
#pragma once

#include <cstddef>

#include "check/records.h"

/// Closes the compositions of the ENTITY at `blockIndex`: appends its composition row, use
/// rows, declared absences and errors to `result`. The block's `found` must hold one entry
/// per citation.
void closeEntity(FileResult& result, std::size_t blockIndex);
