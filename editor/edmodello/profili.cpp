/*
 * Builds the entry of a PROFILE block from its report members, the shared card and the folder's
 * importers. Each extension is given the range of lines it reaches, and its clause lines are then
 * picked out of the document text in that range, so the range must be known first.
 */
#include "edmodello/profili.h"

#include <algorithm>
#include <cstdint>

#include "edazioni/righe.h"
#include "edmodello/objects.h"
#include "edmodello/scheda.h"
#include "edmodello/testo.h"

namespace {


// The lines of an extension's clauses: its body, without blank lines, comments and END.
Json campi(const std::vector<std::string_view>& testi, std::int64_t da, std::int64_t fine) {
  Json out = Json::array();
  const std::int64_t last = std::min(fine, static_cast<std::int64_t>(testi.size()));
  for (std::int64_t n = da + 1; n <= last; ++n) {
    const std::string_view t = trimWhiteSpace(testi[static_cast<std::size_t>(n - 1)]);
    if (t.empty() || t == "END" || t.starts_with("--")) continue;
    Json c = Json::object();
    c["n"] = n;
    c["testo"] = t;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

Json estensioniDelProfilo(const std::vector<std::string_view>& testi, const Json& block) {
  Json out = Json::array();
  const Json* exts = member(block, "estensioni");
  // A missing list, or a value of another kind in its place, counts as no extensions and raises no
  // error.
  if (exts == nullptr || !exts->is_array()) return out;
  for (std::size_t i = 0; i < exts->size(); ++i) {
    const Json& x = (*exts)[i];
    const std::int64_t da = num(x, "da"), fine = fineEstensione(block, *exts, i);
    Json e = Json::object();
    e["nome"] = str(x, "nome");
    e["kind"] = str(x, "kind");
    e["level"] = str(x, "level");
    e["da"] = da;
    e["a"] = fine;
    e["riduzione"] = flag(x, "riduzione");
    e["campi"] = campi(testi, da, fine);
    out.push_back(std::move(e));
  }
  return out;
}

Json voceProfilo(const std::string& file, const DatiFile& dati, const Json& block,
                 const FolderIndex& folder, const ColoriDocumento& colori) {
  const std::int64_t da = num(block, "da"), a = num(block, "a");
  // Thirteen members are set below, so the object stays within its room; keep the number ahead of
  // any member added.
  Json e = objectWithRoom(14);
  e["tipo"] = "PROFILE";
  e["nome"] = str(block, "nome");
  e["versione"] = str(block, "versione");
  e["file"] = file;
  e["riga"] = da;
  e["a"] = a;
  e["stato"] = copiaOppureNull(block, "stato");
  e["decisione"] = copiaOppureNull(block, "decisione");
  e["scopo"] = scopoDi(block);
  e["scheda"] = scheda(dati, block, erroriIn(*dati.report, da, a), colori);
  e["estensioni"] = estensioniDelProfilo(dati.testi, block);
  e["importato_da"] = folder.importers(str(block, "nome"), str(block, "versione"));
  e["csc_arg"] = str(block, "nome");
  return e;
}
