// Checks of extensions as a whole: the REDUCES TO text of an extension, and the statements of
// a block that use a DECLARATION extension.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "formula/extension.h"
#include "formula/frame.h"
#include "lex.h"

/// A statement that begins with the name of an extension.
struct DeclUse {
  bool isExt = false;     // the statement uses a DECLARATION, PATTERN, SCOPE or FUNCTION
  bool declares = false;  // the use names a new declaration
  Token declName;         // that name's token, when `declares`
  std::vector<FormulaDiag> diags;
};

/// Whether `reducesTo` is an acceptable REDUCES TO text for an extension of `kind` and
/// `level` with `params`, checked against the PROFILE's own `extensions`. `plain` tells that
/// the text only applies the one form `shape` to every parameter once.
bool readReduction(const ExtensionTable& extensions, ExtKind kind, std::optional<BlockKind> level,
                   const std::vector<ExtParam>& params, TokenSpan reducesTo, std::string& shape,
                   bool& plain);

/// Checks one statement of a block (its `symbols` and `extensions` complete) that may use a
/// DECLARATION extension. Writes nothing to `env`.
DeclUse declUse(Env& env, TokenSpan tokens);
