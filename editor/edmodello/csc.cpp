/*
 * Completes a connector's entry from its block and the folder's entity index: the connector counts
 * as approved when its own state, or that of at least one of its guarantees, is "contratto".
 */
#include "edmodello/csc.h"

#include <algorithm>
#include <string>

void completaCsc(Json& entry, const Json& block, const IndiceEntita& indice) {
  const std::string& nome = str(block, "nome");
  const std::string& stato = str(block, "stato");
  Json offertaDa(indice.providers(nome)), usataDa(indice.users(nome));
  bool approvata = stato == "contratto";
  for (const Json& g : requireObjArr(block, "garanzie")) approvata = approvata || str(g, "stato") == "contratto";

  entry["stato"] = stato;
  entry["decisione"] = copiaOppureNull(block, "decisione");
  entry["offerta_da"] = std::move(offertaDa);
  entry["usata_da"] = std::move(usataDa);
  entry["approvata"] = approvata;
}
