// Finding a block in a check report, and where its heading ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "edazioni/rapporto.h"

/// The first ENTITY block named `name` whose header is valid; nullptr when there is none.
const Json* bloccoEntita(const Json& report, std::string_view name);

/// The first block of kind `kind` ("CSC", "ENTITY", "PROFILE", "BINDING", "VERIFICATION")
/// named `name` whose header is valid; nullptr when there is none.
const Json* bloccoDi(const Json& report, std::string_view kind, std::string_view name);

/// The last line of the block's heading: the header, then the run of STATUS, IMPORT and
/// PURPOSE statements right after it (blank and comment lines among them do not end the
/// run, nor extend it), and never before the end of the block's purpose. Lines added to
/// the block's body go after this line; the tool accepts STATUS and IMPORT only above it.
std::int64_t dopoIntestazione(const Json& report, const Json& block);
