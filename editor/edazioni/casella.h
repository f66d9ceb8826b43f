// The text box's edit: the person rewrites a range of lines freely.
#pragma once

#include <cstdint>
#include <string_view>

#include "edazioni/esito.h"
#include "edazioni/rapporto.h"

/// `line` without every carriage return and line feed at its end.
std::string_view senzaFine(std::string_view line);

/// `text` with lines `da`..`a` (at most 200) replaced by the lines of `testo`, each ended
/// like line `da`; a blank `testo` removes them. `prima` is what the box showed, its lines
/// joined by "\n": when the text's lines differ from it, they changed under the box and
/// the edit refuses. A carriage return in `testo` stands only just before a line feed.
EditResult sostituisciTesto(std::string_view text, std::int64_t da, std::int64_t a,
                            std::string_view prima, std::string_view testo);

/// `sostituisciTesto` on lines `da`..`a` of the block `block` (its report entry, whose lines
/// run from its "da" to its "a") named `name`: a range reaching outside the block is refused
/// before anything else, whatever those lines hold, and so is a block that is not there.
EditResult sostituisciNelBlocco(std::string_view text, const Json* block, std::string_view name,
                                std::int64_t da, std::int64_t a, std::string_view prima,
                                std::string_view testo);
