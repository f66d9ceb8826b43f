/*
 * Assembles the card of one block: its line entries, its declarations, what still waits for
 * approval or judgement, and what a new version would hold. The report's general lists are cut
 * down to the block by its first and last line, both included, while guarantees and declarations
 * come from the block itself. One declaration list serves both the line entries and the card's own
 * "dich", which ties the two together by index. Helpers that find nothing give null, false or an
 * empty container, so the card has the same ten members for every block.
 */
#include "edmodello/scheda.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "edazioni/dichiarazioni.h"
#include "edazioni/rapporto.h"
#include "edazioni/righe.h"
#include "edazioni/versioni.h"
#include "edmodello/objects.h"
#include "edmodello/righe.h"
#include "edmodello/voci.h"

namespace {

Json voceDich(const CardFields& c) {
  // Five fixed members and up to seven optional ones fill the room exactly, so a further member
  // needs a larger number.
  Json e = objectWithRoom(12);
  e["genere"] = c.genere;
  e["da"] = c.da;
  e["a"] = c.a;
  e["id"] = c.nomeD;
  e["contratto"] = c.contratto;
  const std::pair<const char*, const std::string*> optional[] = {
      {"frase", &c.frase}, {"come", &c.come},     {"chi", &c.chi},     {"verso", &c.verso},
      {"tipoDato", &c.tipoD}, {"valore", &c.valore}, {"unita", &c.unita}};
  // An empty value is left out, so a reader of the entry must take an absent key as empty.
  for (const auto& [key, value] : optional)
    if (!value->empty()) e[key] = *value;
  return e;
}

// A new version can be proposed for an approved CSC, or for a block with lines approved
// by their own decision.
Json nuovaVersione(const Json& block) {
  const auto own = righeApprovateSue(block);
  const bool header = str(block, "tipo") == "CSC" && str(block, "stato") == "contratto";
  if (!header && own.empty()) return nullptr;
  Json righe = Json::array();
  for (const auto& g : own) {
    const Json& gar = *g;
    Json r = Json::object();
    r["id"] = str(gar, "id");
    r["genere"] = str(gar, "tipo") == "GUARANTEE" ? "promessa" : "presupposto";
    r["frase"] = fraseDi(str(gar, "testo"));
    righe.push_back(std::move(r));
  }
  const std::string versione = str(block, "versione");
  Json nv = Json::object();
  nv["attuale"] = versione;
  nv["proposta"] = versioneSuccessiva(versione);
  nv["intestazione"] = header;
  nv["righe"] = std::move(righe);
  return nv;
}

// The comment "-- VERSION x" that starting a new version writes just above the header,
// while the block is not wholly approved yet.
bool versioneNuova(const DatiFile& file, const Json& block) {
  const std::int64_t da = num(block, "da");
  if (da < 2 || da - 1 > static_cast<std::int64_t>(file.testi.size())) return false;
  const std::string_view above = trimWhiteSpace(file.testi[static_cast<std::size_t>(da - 2)]);
  const std::string prefix = "-- VERSION " + str(block, "versione");
  if (!above.starts_with(prefix)) return false;
  // The prefix alone would let version 1.2 match a comment about 1.20 or 1.2.1, so a digit or a
  // dot right after it is refused.
  if (above.size() > prefix.size()) {
    const char next = above[prefix.size()];
    if ((next >= '0' && next <= '9') || next == '.') return false;
  }
  // A CSC is judged by its own state. Other blocks are judged by their guarantees, and one with no
  // guarantees gives false.
  if (str(block, "tipo") == "CSC") return str(block, "stato") != "contratto";
  for (const Json& g : requireArr(block, "garanzie"))
    if (str(g, "stato") != "contratto") return true;
  return false;
}

Json daApprovare(const DatiFile& file, const Json& block) {
  Json out = Json::array();
  for (const Json& g : requireArr(block, "garanzie"))
    if (str(g, "stato") != "contratto") out.push_back(voceGaranzia(g));
  for (const Json& d : requireArr(block, "dichiarazioni")) {
    const std::string tipo = str(d, "tipo");
    // A detail is listed only while its first line is among the file's pending ones; guarantees
    // need no such mark, only a state other than "contratto".
    if ((tipo == "DEFINE" || tipo == "SCENARIO") && eDettaglio(d) &&
        file.dettagliPendenti.count(num(d, "riga")) != 0)
      out.push_back(voceDettaglio(d));
  }
  return out;
}

Json daGiudicare(const Json& rapporto, std::int64_t da, std::int64_t a) {
  Json out = Json::array();
  for (const Json& j : requireArr(rapporto, "da_giudicare")) {
    const std::int64_t riga = num(j, "riga");
    if (riga < da || riga > a) continue;
    Json e = Json::object();
    e["riga"] = riga;
    e["voce"] = str(j, "voce");
    out.push_back(std::move(e));
  }
  return out;
}

// Each id's line, in the order the ids first appear; a repeated id takes its last line. The
// object's own lookup of a key walks every member, so the ids are found in a hash table.
Json ids(const Json& block) {
  Json out = Json::object();
  // Appending to the underlying vector skips the object's check for an existing key, so the table
  // below is what keeps the keys unique.
  auto& members =
      static_cast<std::vector<std::pair<const std::string, Json>>&>(out.get_ref<Json::object_t&>());
  std::unordered_map<std::string, std::size_t> position;
  for (const Json& g : requireArr(block, "garanzie")) {
    const auto [it, added] = position.try_emplace(str(g, "id"), members.size());
    if (added)
      members.emplace_back(it->first, num(g, "da"));
    else
      members[it->second].second = num(g, "da");
  }
  return out;
}

Json nonEseguiti(const Json& rapporto, std::int64_t da, std::int64_t a) {
  Json out = Json::array();
  for (const Json& e : requireArr(rapporto, "non_eseguiti")) {
    Json righe = Json::array();
    for (const Json& n : requireArr(e, "righe")) {
      // Values that are not integers are passed over without an error.
      if (!n.is_number_integer()) continue;
      // An unsigned value beyond the signed range lies in no block.
      if (n.is_number_unsigned() && n.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) continue;
      const std::int64_t riga = n.get<std::int64_t>();
      if (riga >= da && riga <= a) righe.push_back(riga);
    }
    // An item with no line inside the block belongs to other cards and is dropped.
    if (righe.empty()) continue;
    Json item = Json::object();
    item["nome"] = str(e, "nome");
    item["codice"] = str(e, "codice");
    item["righe"] = std::move(righe);
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace

Json scheda(const DatiFile& file, const Json& block, const std::vector<ErroreBlocco>& errors,
            const ColoriDocumento& segments) {
  const std::string tipo = str(block, "tipo");
  // Blocks of other types get an empty list, which leaves "g" at -1 on all their lines.
  const std::vector<CardFields> dich = tipo == "CSC" || tipo == "ENTITY"
                                           ? dichiarazioniNote(*file.report, block)
                                           : std::vector<CardFields>();
  const Json& rapporto = requireObj(*file.report, "rapporto");
  const std::int64_t da = num(block, "da"), a = num(block, "a");

  Json dichJson = Json::array();
  for (const CardFields& c : dich) dichJson.push_back(voceDich(c));

  Json card = objectWithRoom(10);
  // The entries' "g" indexes this same list, so dichJson must keep its order and skip none of its
  // elements.
  card["righe"] = righeScheda(file, block, errors, segments, dich);
  card["nv"] = nuovaVersione(block);
  card["versione_nuova"] = versioneNuova(file, block);
  card["dich"] = std::move(dichJson);
  card["da_approvare"] = daApprovare(file, block);
  card["intero"] = intero(block);
  card["blocca"] = file.blocca;
  card["da_giudicare"] = daGiudicare(rapporto, da, a);
  card["ids"] = ids(block);
  card["non_eseguiti"] = nonEseguiti(rapporto, da, a);
  return card;
}

Json scheda(const Json& report, const Json& block, const std::vector<ErroreBlocco>& errors,
            const ColoriDocumento& segments) {
  // The temporary file data lives only until this call returns, so the card must hold copies and
  // no references into it. It is built anew on each call; for many blocks of one report, build it
  // once and use the other overload.
  return scheda(DatiFile(report), block, errors, segments);
}
