// A new version of an approved block, prepared in its own file: the header's number
// changes, a comment line above the header says what changes, and the lines chosen (and,
// for a CSC, the header) go back to STATUS HYPOTHESIS so that they can be changed. The
// lines not chosen stay approved, so the tool's save accepts the new text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "edazioni/esito.h"
#include "edazioni/rapporto.h"

/// The block `name` of kind `kind` ("CSC" or "ENTITY") at version `version`, with the
/// comment "-- VERSION version: sentence" above its header and the guarantees and
/// assumptions `ids` (approved with a decision of their own) back to hypothesis.
EditResult nuovaVersione(std::string_view text, const Json& report, std::string_view kind,
                         std::string_view name, std::string_view version, std::string_view sentence,
                         const std::vector<std::string>& ids);

/// The sentence of a new version's comment: not blank, at most 200 characters, on one
/// line (double quotes are allowed).
std::string validaCommento(std::string_view sentence);

/// `line` with the token after the first whole word `key` replaced by `replacement`; the
/// token ends at a blank, a line end, or also a colon when `stopAtColon`. "" when the key,
/// or a token after it, is missing.
std::string sostituisciDopo(std::string_view line, std::string_view key,
                            std::string_view replacement, bool stopAtColon);
