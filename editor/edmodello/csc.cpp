#include "edmodello/csc.h"

#include <algorithm>
#include <string>

void completaCsc(Json& entry, const Json& block, const IndiceEntita& indice) {
  const std::string& nome = str(block, "nome");
  const std::string& stato = str(block, "stato");
  Json offertaDa = Json::array(), usataDa = Json::array();
  for (const RigaEntita& r : indice) {
    if (std::find(r.offre.begin(), r.offre.end(), nome) != r.offre.end()) offertaDa.push_back(r.nome);
    if (std::find(r.usa.begin(), r.usa.end(), nome) != r.usa.end()) usataDa.push_back(r.nome);
  }
  bool approvata = stato == "contratto";
  for (const Json& g : requireObjArr(block, "garanzie")) approvata = approvata || str(g, "stato") == "contratto";

  entry["stato"] = stato;
  entry["decisione"] = copiaOppureNull(block, "decisione");
  entry["offerta_da"] = std::move(offertaDa);
  entry["usata_da"] = std::move(usataDa);
  entry["approvata"] = approvata;
}
