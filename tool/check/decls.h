// How a name enters a block: one declaration procedure for every kind, so a name is declared
// once per block, known to the block's formula environment and listed for the reports. Also
// the readers of a written type and of a parameter list, and `commit`, which accepts what
// one statement gathered.
#pragma once

#include <string>
#include <vector>

#include "check/records.h"
#include "check/values.h"
#include "formula/frame.h"

/// The formula symbol kind a declaration of `kind` receives.
SymKind symKindOf(DeclKind kind);

/// Declares `name` in the block: declaration table, formula symbol (Unknown type), list.
/// A name the block already has is E01 nameAlreadyUsed and changes nothing.
void declare(FileResult& result, BlockState& state, const Token& name, DeclKind kind,
             const std::vector<std::string>& names);
/// Declares one value of a TYPE enumeration; the value joins the block's value names even
/// when the name is repeated.
void declareValue(FileResult& result, BlockState& state, const Token& name);

/// Reads one type expression at the cursor; its type names go to the sink. On false the
/// cursor has not moved and the sink is unchanged.
bool parseTypeTy(TokenCursor& c, StatementSink& sink, TyPtr& out);
/// Reads "(" name ":" Type {"," name ":" Type} ")" or "()". A repeated parameter name is E01
/// in the sink and is still listed.
bool parseParams(TokenCursor& c, StatementSink& sink, std::vector<std::string>& names,
                 std::vector<PendingParam>& params);
/// The parameters as a formula symbol keeps them.
std::vector<std::pair<std::string, TyPtr>> symbolParams(const std::vector<PendingParam>& params);

/// Moves the statement's errors into the result (fresh ordinals) and its type names into
/// the block's type references.
void commit(FileResult& result, BlockState& state, const StatementSink& sink);
/// Appends, in pre-order, the names of the types that `ty` refers to by name.
void collect(const TyPtr& ty, std::vector<std::string>& names);
