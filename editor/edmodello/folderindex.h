// The blocks that the model's entries look up across the whole folder, gathered from the
// loaded reports in one pass, so that no entry walks every report again.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "edazioni/rapporto.h"
#include "edmodello/caricati.h"
#include "edmodello/elementi.h"

class FolderIndex {
 public:
  /// Throws ReportError when a report's "blocchi", or the header flag of a CSC block, is
  /// missing or of another kind. The reports must outlive the index.
  explicit FolderIndex(const std::vector<LoadedFile>& caricati);

  /// The first CSC block with a valid header named `nome` (and, when `versione` is not empty,
  /// of that version) over the loaded files in order.
  CscTrovata csc(const std::string& nome, const std::string& versione) const;
  /// The own names of every BINDING of that connector and version, in folder order.
  Json ownNames(const std::string& nome, const std::string& versione) const;
  /// "TIPO Nome" of every block of the folder that imports that profile and version.
  Json importers(const std::string& nome, const std::string& versione) const;

 private:
  using Key = std::pair<std::string, std::string>;  // name and version
  std::unordered_map<std::string, std::vector<CscTrovata>> csc_;  // valid CSC headers by name
  std::map<Key, Json> ownNames_;
  std::map<Key, Json> importers_;
};
