// A language extension as a PROFILE declares it and as formula environments hold it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/kinds.h"
#include "formula/types.h"
#include "lex.h"

struct ExtParam {
  std::string name;
  std::optional<ParamCategory> category;  // none when a type was written
  TyPtr ty;  // Duration for the category Duration, the written type, else null
};

// Filled by the EXTENSION statements of a PROFILE and its block checks; the second phase
// copies it into the `Env` of every block that imports the profile, setting `ratified`.
struct ExtensionDef {
  std::string name;  // empty when the header was invalid
  std::optional<ExtKind> kind;  // none when no valid KIND was read
  std::optional<BlockKind> level;  // CSC, ENTITY, BINDING or VERIFICATION; none when not read
  std::string profile;         // the declaring PROFILE block
  std::string profileVersion;  // its version
  std::vector<ExtParam> params;
  std::vector<Token> form;  // the FORM text lexed, its lines counted from 1
  std::string formText;     // the FORM text without its quotes
  bool reduced = false;     // a REDUCES TO was read and the PROFILE checks kept it
  TyPtr result;             // the result type written after PARAMS, or null
  bool invalid = false;     // the extension had errors when its block closed
  std::vector<std::string> verifyChecks;  // the check names after V1, repeats kept
  bool ratified = false;  // the declaring PROFILE is RATIFIED with a valid header (second phase)
};
