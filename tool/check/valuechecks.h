// Checks of the names and values written in scenarios, run when a block closes, and the
// value helpers the second phase shares: a written value against a type, and how values and
// types are shown in messages.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/records.h"
#include "formula/frame.h"

/// E25 valueNotOfType when a written value does not fit `ty`. An empty value, and a bare name
/// that is no enumeration value, are not judged here.
void checkValue(FileResult& result, const Env& env, const TyPtr& ty,
                TokenSpan value);
/// The value's token texts joined by one blank.
std::string valText(TokenSpan value);
/// A type as written in the document, else its display name.
std::string tyShown(const Env& env, const TyPtr& ty);
/// One word that is neither true, false, ABSENT nor an enumeration value of the block.
bool valNameSkipped(const Env& env, TokenSpan value);

/// E03 nameNotDeclaredAs unless the block declares `name` with exactly `kind` (0 CAPABILITY,
/// 1 EVENT, 2 STATE).
void needKind(FileResult& result, const BlockState& state, const Token& name, DeclKind kind);
/// The index and value of an assignment to a STATE.
void checkAssignVal(FileResult& result, const BlockState& state, const Token& name, bool hasIndex,
                    TokenSpan index, TokenSpan value);
/// The argument values of an occurrence of an EVENT against its parameter types.
void checkOccArgs(FileResult& result, const BlockState& state, const StepElement& occurrence);

/// The OFFERS and USES lines of an ENTITY by cited name, ready for `qualified`.
struct ConnectorIndex {
  std::unordered_map<std::string, std::vector<std::size_t>> byName;  // positions in citations
};
ConnectorIndex indexConnectors(const BlockInfo& block);

/// A name written Connector.Name: refused in a CSC; in an ENTITY it must name a connector
/// the entity offers or uses in a composition the scenario can be in, and is then kept for
/// the second phase.
void qualified(FileResult& result, const BlockState& state, const ConnectorIndex& connectors,
               const Token& qualifier, const Token& name, DeclKind kind,
               TokenSpan argNames, std::int64_t variant,
               const std::vector<std::vector<Token>>& argValues, TokenSpan value);
