// The entries of PROFILE blocks: their card, their extensions with the clause lines, and
// who imports them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "edazioni/rapporto.h"
#include "edmodello/caricati.h"
#include "edmodello/colori.h"
#include "edmodello/datifile.h"
#include "edmodello/folderindex.h"

/// The entry of a PROFILE block of the file `file` (whose data is `dati`).
Json voceProfilo(const std::string& file, const DatiFile& dati, const Json& block,
                 const FolderIndex& folder, const ColoriDocumento& colori);

/// One entry per element of the block's "estensioni", with its reach and clause lines;
/// `testi` are the document's line texts (line n at index n - 1).
Json estensioniDelProfilo(const std::vector<std::string_view>& testi, const Json& block);
