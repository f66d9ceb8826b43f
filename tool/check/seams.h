// SEAM: the closing of an entity's compositions is not written yet. Until it is, an entity's
// compositions are neither listed nor checked; the file that brings it takes this out.
#pragma once

#include <cstddef>

#include "check/records.h"

/// Closes the compositions of the ENTITY at `blockIndex`.
void closeEntity(FileResult& result, std::size_t blockIndex);
