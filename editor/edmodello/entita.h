// Entity entries: an entity's parts, how they are coupled through connectors, what is
// passed through to its public connectors, what stays free, and the state of the
// composition with the messages that explain it.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "edazioni/rapporto.h"
#include "edmodello/datifile.h"

/// The names a block's citations of kind `tipo` name ("OFFERS", "USES"), each once, in the
/// order of first appearance. Throws ReportError when "citazioni" is not an array of objects.
std::vector<std::string> nomi(const Json& block, const std::string& tipo);

/// One ENTITY block of the folder (valid header) with the connectors it offers and uses.
struct RigaEntita {
  std::string nome;
  std::vector<std::string> offre;
  std::vector<std::string> usa;
};

/// Every ENTITY block with a valid header, over the loaded files in order, looked up by name
/// and by the connectors they offer and use.
class IndiceEntita {
 public:
  void add(RigaEntita row);
  /// The first entity of that name, or nullptr.
  const RigaEntita* firstNamed(const std::string& nome) const;
  /// The names of the entities that offer (or use) the connector, in order, once per entity
  /// block.
  const std::vector<std::string>& providers(const std::string& csc) const;
  const std::vector<std::string>& users(const std::string& csc) const;

 private:
  std::vector<RigaEntita> rows_;
  std::unordered_map<std::string, std::size_t> first_;
  std::unordered_map<std::string, std::vector<std::string>> providers_, users_;
};

/// Appends to `entry` (the head of an ENTITY entry) the members from "approvata" to
/// "messaggi". `composizione` holds the report's composition errors (E14, E16, E17) in the
/// block, already written as texts. Throws ReportError when a list it walks is missing or of
/// another kind.
void completaEntita(Json& entry, const Json& block, const DatiFile& dati, const IndiceEntita& indice,
                    const std::vector<std::string>& composizione);
