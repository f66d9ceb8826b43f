// The expression side of the formula grammar: operator levels and quantifiers, postfixes,
// primaries, names and DEFINE calls, and events. Every rule reads at the parser's cursor,
// type-checks what it reads and returns its `Typed`; faults that stop the parse abort with
// `Fail` (see frame.h).
#pragma once

#include <string>

#include "formula/frame.h"
#include "formula/grammar.h"

/// A result of type `ty` that stands at `tok`, with no name.
Typed typedAt(TyPtr ty, const Token& tok);

// ---- Operators and quantifiers

/// header := "FOR" "ALL" name "IN" domain ":" ; binds the name in a new scope (left pushed)
/// and answers the domain type.
TyPtr parseQuant(Parser& p);
/// The type of left `op` right for "+", "-", "*", "/"; reports operands of the wrong kind.
TyPtr arithTy(Parser& p, const std::string& op, const Typed& left, const Typed& right);
/// Reports when the two sides of the comparison `op` cannot be compared.
void cmpCompat(Parser& p, const std::string& op, const Typed& left, const Typed& right);

// ---- Postfixes and primaries

/// postfix := primary { "[" expr "]" | "." field }
Typed parsePostfix(Parser& p, Typed primary);
/// One primary: a literal, a group, a built-in, a temporal form, a phase, a call or a name.
Typed parsePrimary(Parser& p);
/// ifterm := "(" "IF" cond "THEN" expr "ELSE" expr ")" ; called just after IF.
Typed parseIfTerm(Parser& p, const Token& open);

// ---- Names and DEFINEs

/// What the name just consumed means as a value.
Typed nameValue(Parser& p, const Token& name);
/// As nameValue, with the name's scope lookup (`findScope`) already done.
Typed nameValueBound(Parser& p, const Token& name, const TyPtr* bound);
/// call := name "(" param ":" expr { "," param ":" expr } ")" ; called on the "(".
Typed parseCall(Parser& p, const Token& name);
/// The type of the DEFINE `name`, computed once per environment; Unknown for a DEFINE that
/// reaches itself, is UNDECIDED, has no body, or whose body does not read.
TyPtr defTy(Parser& p, const std::string& name);
/// As defTy, with the name's number in the symbols' table (`idOf`) already known.
TyPtr defTyOf(Parser& p, const std::string& name, NameId id);
/// c "." x in an entity, the three tokens still ahead.
Typed connectorName(Parser& p);

// ---- Events

/// event := "(" event ")" | phase "(" cap ")" | name [ "." name ] , then [ "WITH" cond ]
/// when `withAllowed`. Answers the event's parameters as a record named after the event.
TyPtr parseEvent(Parser& p, bool withAllowed);
