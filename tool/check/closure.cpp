#include "check/closure.h"

void closeEntity(FileResult&, std::size_t) {}
