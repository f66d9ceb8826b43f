// The property side of the formula grammar: scopes, pattern bodies, transitions, and the
// uses of a PROFILE's extensions inside formulas.
#pragma once

#include <cstddef>
#include <string>

#include "formula/frame.h"
#include "formula/grammar.h"

/// scope := "WHILE" cond ":" | "AFTER" event ["UNTIL" event] ":" | "BEFORE" event ":"
///        | "BETWEEN" event "AND" event ":" ; false, consuming nothing, at any other token.
bool parseScope(Parser& p);
/// transitions := state ":" end "->" end "ON" event ["WHEN" cond] { "," ... } ; called just
/// after the word TRANSITION.
void parseTransition(Parser& p);

/// Where the extension argument that starts at the cursor ends (exclusive): at `stop` or a
/// closing bracket outside brackets; with no `stop`, at THEN, "," or ":" instead.
std::size_t sliceEnd(const Parser& p, const std::string& stop);
/// Checks tokens [from, to) as one argument of the parameter category (and type) given; true
/// when they form one whole argument, whose findings then join the caller's.
bool subCheck(Parser& p, std::size_t from, std::size_t to,
              std::optional<ParamCategory> category, const TyPtr& ty);
/// Reports a use of the extension `name` that does not respect its FORM `form`.
void errForm(Parser& p, const Token& name, const std::string& form);
