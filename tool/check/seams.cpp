// SEAM: see seams.h.
#include "check/seams.h"

void closeEntity(FileResult&, std::size_t) {}
