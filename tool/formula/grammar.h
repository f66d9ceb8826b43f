// The grammar rules the entry points start from.
#pragma once

#include "formula/frame.h"

/// expression := the full operator grammar
Typed parseEspr(Parser& p);
/// property := [scope ":"] body
void parseProperty(Parser& p);
/// The use of the extension `name` (just consumed) matched against its FORM; `result` gets
/// the extension's result type.
void extUse(Parser& p, const Token& name, TyPtr& result);
