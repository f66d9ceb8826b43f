// SEAM: the expression and property grammars are not written yet. Until they are, every
// formula reads as malformed (a plain abort), never as a success.
#include "formula/grammar.h"

namespace {

[[noreturn]] void grammarNotBuilt() { failFormula(); }

}  // namespace

Typed parseEspr(Parser&) { grammarNotBuilt(); }

void parseProperty(Parser&) { grammarNotBuilt(); }
