// The entries of BINDING blocks (a connector's concrete forms) and VERIFICATION blocks (its
// verification plan).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "edazioni/rapporto.h"
#include "edmodello/caricati.h"
#include "edmodello/colori.h"
#include "edmodello/datifile.h"
#include "edmodello/folderindex.h"

/// The entry of a BINDING or VERIFICATION block of the file `file` (whose data is `dati`).
/// Throws ReportError when a member it must read is missing or of another kind; a fault
/// in the connector's own report is thrown as a BancoError naming that report's file.
Json voceBlocco(const std::string& file, const DatiFile& dati, const Json& block,
                const FolderIndex& folder, const ColoriDocumento& colori);

/// What line `n` (text `text`) of a block of kind `tipo` says: a concrete form of a
/// BINDING ("BIND ..."), a recording instrument of a VERIFICATION ("MEANS ..."), or null.
Json rigaForma(std::string_view tipo, std::int64_t n, std::string_view text);
