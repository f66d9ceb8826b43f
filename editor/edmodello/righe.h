// The line entries of a block's card: every document line of the block with its colour,
// its declaration, how it is changed, and what the report says about it.
#pragma once

#include <vector>

#include "edazioni/rapporto.h"

#include "edazioni/tipi.h"
#include "edmodello/colori.h"
#include "edmodello/datifile.h"

/// The card's "righe": one entry per report line from the block's "da" to its "a".
/// `dich` is the card's declaration list, which the entries' "g" indexes. Throws
/// ReportError when the block's "garanzie", "dichiarazioni" or "citazioni" is not an array.
Json righeScheda(const DatiFile& file, const Json& block,
                                   const std::vector<ErroreBlocco>& errors,
                                   const ColoriDocumento& segments,
                                   const std::vector<CardFields>& dich);
