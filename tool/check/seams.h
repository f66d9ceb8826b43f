// SEAM: services that other parts of the tool provide and that are not written yet. Each
// answers as plainly as possible until its own file replaces it; the file that brings the
// real one takes its declaration and definition out of here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "check/records.h"
#include "formula/frame.h"

/// A statement that begins with the name of an extension: whether it is a use of one,
/// whether it declares a name (and its token), and its diagnostics.
struct DeclUse {
  bool isExt = false;
  bool declares = false;
  Token declName;
  std::vector<FormulaDiag> diags;
};
DeclUse declUse(Env& env, const std::vector<Token>& tokens);

/// Declares a name in the block of `state` (E01 when it is already declared).
void declare(FileResult& result, BlockState& state, const Token& name, DeclKind kind,
             const std::vector<std::string>& names);
/// E25 when a written value does not fit the type.
void checkValue(FileResult& result, const Env& env, const TyPtr& ty,
                const std::vector<Token>& value);
/// How a type is named in messages: as written, else its formula text.
std::string tyShown(const Env& env, const TyPtr& ty);
/// The value's token texts joined by single blanks.
std::string valText(const std::vector<Token>& value);

/// Closes the compositions of the ENTITY at `blockIndex`.
void closeEntity(FileResult& result, std::size_t blockIndex);
