// The card of a block: everything the page's card panel needs about one block.
#pragma once

#include <vector>

#include "edazioni/rapporto.h"

#include "edmodello/colori.h"
#include "edmodello/datifile.h"

/// The card of `block` (an element of the report's "blocchi"). `errors` are the errors the
/// caller gives the block (its lines turn red); `segments` are the document's colours.
/// Throws ReportError when a list it walks is missing or not an array.
Json scheda(const Json& report, const Json& block,
                              const std::vector<ErroreBlocco>& errors, const ColoriDocumento& segments);

/// The same card, from the file's data gathered once for all its cards.
Json scheda(const DatiFile& file, const Json& block,
                              const std::vector<ErroreBlocco>& errors, const ColoriDocumento& segments);
