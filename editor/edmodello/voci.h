// Approval items: the small objects that name one contractual line a person can approve,
// and the preview of approving a whole connector at once.
#pragma once

#include <string>
#include <string_view>

#include "edazioni/rapporto.h"

/// The approval item {"id", "genere", "riga", "frase", "suo"} of one "garanzie" element.
Json voceGaranzia(const Json& g);

/// The approval item of a detail declaration (a "dichiarazioni" element).
Json voceDettaglio(const Json& d);

/// The text between the first and the last double quote of the text's first line, or "".
std::string fraseDi(std::string_view text);

/// True when the declaration's third word is DETAILS.
bool eDettaglio(const Json& d);

/// What approving the whole CSC block would change: {"diventano", "restano"}, or null for
/// a block that is not a CSC or whose header is already approved. Throws ReportError when
/// the block's "dichiarazioni" or "garanzie" is not an array.
Json intero(const Json& block);
