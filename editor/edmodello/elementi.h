// The elements of a connector (a CSC block) that its concrete forms and verification plans
// talk about, and the search for that connector among the loaded reports.
#pragma once

#include <string>
#include <vector>

#include "edazioni/rapporto.h"
#include "edmodello/caricati.h"

/// One element of a connector.
struct ConnectorElement {
  std::string chiave;  // how the report's "forme_mancanti" names it; "" when it never gets a form
  std::string nome;
  std::string genere;  // "stato", "evento", "parametro", "richiesta" or "costante"
};

/// Where a connector's CSC block was found: the file's name and the block, or "" and nullptr.
struct CscTrovata {
  std::string file;
  const Json* block = nullptr;
};

/// The first CSC block with a valid header named `nome` (and, when `versione` is not empty,
/// of that version) over the loaded files in order. Throws ReportError when a report's
/// "blocchi" or the header flag of a CSC block is missing or of another kind. A model looks
/// connectors up through one FolderIndex instead (indice.h).
CscTrovata bloccoCsc(const std::vector<LoadedFile>& caricati, const std::string& nome,
                     const std::string& versione);

/// The connector elements of a CSC block, in the order of its "dichiarazioni". Throws
/// ReportError when "dichiarazioni" is not an array.
std::vector<ConnectorElement> elementiDi(const Json& block);
