// SEAM: the property grammar and extension uses are not written yet. Until they are, a
// formula that reaches them reads as malformed (a plain abort), never as a success.
#include "formula/grammar.h"

namespace {

[[noreturn]] void grammarNotBuilt() { failFormula(); }

}  // namespace

void parseProperty(Parser&) { grammarNotBuilt(); }

void extUse(Parser&, const Token&, TyPtr&) { grammarNotBuilt(); }
