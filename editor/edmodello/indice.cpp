/*
 * Walks each block of the loaded reports once and fills three tables: CSC blocks with a valid
 * header by name, and the own names of BINDING blocks and the importing blocks by name and
 * version. The CSC entries point into the reports, so the loaded files must outlive the index. A
 * lookup that finds nothing gives an empty result, not an error.
 */
#include "edmodello/indice.h"

IndiceCartella::IndiceCartella(const std::vector<LoadedFile>& caricati) {
  for (const LoadedFile& f : caricati)
    for (const Json& x : requireArr(f.report, "blocchi")) {
      const std::string& tipo = str(x, "tipo");
      if (tipo == "CSC" && requireBool(x, "intestazione_valida")) csc_[str(x, "nome")].push_back({f.file, &x});
      const Json* own = member(x, "nome_proprio");
      if (tipo == "BINDING" && own != nullptr && own->is_string())
        nomiPropri_.try_emplace({str(x, "nome"), str(x, "versione")}, Json::array()).first->second.push_back(*own);
      for (const Json& c : arr(x, "citazioni"))
        if (str(c, "tipo") == "IMPORT")
          importatori_.try_emplace({str(c, "nome"), str(c, "versione_citata")}, Json::array())
              .first->second.push_back(tipo + " " + str(x, "nome"));
    }
}

CscTrovata IndiceCartella::csc(const std::string& nome, const std::string& versione) const {
  auto it = csc_.find(nome);
  if (it == csc_.end()) return {};
  // Entries stand in load order, so an empty version, or a repeated one, gives the first block
  // loaded.
  for (const CscTrovata& t : it->second)
    if (versione.empty() || str(*t.block, "versione") == versione) return t;
  return {};
}

Json IndiceCartella::nomiPropri(const std::string& nome, const std::string& versione) const {
  auto it = nomiPropri_.find({nome, versione});
  return it == nomiPropri_.end() ? Json::array() : it->second;
}

Json IndiceCartella::importatori(const std::string& nome, const std::string& versione) const {
  auto it = importatori_.find({nome, versione});
  return it == importatori_.end() ? Json::array() : it->second;
}
