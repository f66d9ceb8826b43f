// SEAM: services that other parts of the tool provide. The real ones now live in their own
// files; this header only gathers them for the second phase.
#pragma once

#include "check/closure.h"
#include "check/decls.h"
#include "check/valuechecks.h"
#include "formula/reduction.h"
