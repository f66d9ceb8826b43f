/*
 * Reads every block once and sorts what it finds into three lookups: valid CSC blocks by name, and
 * own names and importers by name and version. Results follow the order of the files and their
 * blocks.
 */
#include "edmodello/folderindex.h"

FolderIndex::FolderIndex(const std::vector<LoadedFile>& caricati) {
  for (const LoadedFile& f : caricati)
    for (const Json& x : requireArr(f.report, "blocchi")) {
      const BlockType tipo = blockType(x);
      // The header flag is demanded only of CSC blocks, since the type is tested first.
      if (tipo == BlockType::csc && requireBool(x, "intestazione_valida"))
        csc_[str(x, "nome")].push_back({f.file, &x});
      const Json* own = member(x, "nome_proprio");
      // try_emplace starts an empty array for a new key and otherwise returns the existing one, so
      // a second BINDING adds its name to the first's.
      if (tipo == BlockType::binding && own != nullptr && own->is_string())
        ownNames_.try_emplace({str(x, "nome"), str(x, "versione")}, Json::array())
            .first->second.push_back(*own);
      // A block that cites the same import twice is listed twice.
      for (const Json& c : arr(x, "citazioni"))
        if (citationKind(c) == CitationKind::import)
          importers_.try_emplace({str(c, "nome"), str(c, "versione_citata")}, Json::array())
              .first->second.push_back(str(x, "tipo") + " " + str(x, "nome"));
    }
}

CscTrovata FolderIndex::csc(const std::string& nome, const std::string& versione) const {
  auto it = csc_.find(nome);
  if (it == csc_.end()) return {};
  for (const CscTrovata& t : it->second)
    if (versione.empty() || str(*t.block, "versione") == versione) return t;
  return {};
}

Json FolderIndex::ownNames(const std::string& nome, const std::string& versione) const {
  auto it = ownNames_.find({nome, versione});
  return it == ownNames_.end() ? Json::array() : it->second;
}

Json FolderIndex::importers(const std::string& nome, const std::string& versione) const {
  auto it = importers_.find({nome, versione});
  return it == importers_.end() ? Json::array() : it->second;
}
