// The workbench model "vorn-editor-banco" version 1: everything the page draws of the open
// folder, built from the loaded check reports alone.
#pragma once

#include <string>
#include <vector>

#include "edazioni/rapporto.h"
#include "edmodello/caricati.h"

/// The model of the folder shown as `titoloCartella` whose documents are `caricati` (in
/// ascending file-name order). The same inputs in the same editor language always give the
/// same model. Throws BancoError, naming the file and the member, when a report lacks a
/// member the model must read or holds it with another kind.
Json buildBanco(const std::string& titoloCartella, const std::vector<LoadedFile>& caricati);
