// The grammar rules the entry points start from.
#pragma once

#include "formula/frame.h"

/// expression := the full operator grammar
Typed parseEspr(Parser& p);
/// property := [scope ":"] body
void parseProperty(Parser& p);
