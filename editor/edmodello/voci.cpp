/*
 * Turns report elements into small JSON objects and sorts a block's lines by whether they take
 * their state from its header. The guarantee and detail items share one builder, voce, which fixes
 * their keys; intero reuses voceGaranzia for guarantees but builds the header and declaration
 * items itself, without "id" or "suo". No state is kept between calls.
 */
#include "edmodello/voci.h"

#include "edazioni/rapporto.h"
#include "edmodello/objects.h"
#include "edmodello/testo.h"

namespace {

std::string_view genereDichiarazione(std::string_view tipo) {
  if (tipo == "EVENT") return "evento";
  if (tipo == "STATE") return "stato";
  if (tipo == "CAPABILITY") return "capacita";
  if (tipo == "DEFINE") return "costante";
  if (tipo == "TYPE") return "tipo";
  if (tipo == "SCENARIO") return "scenario";
  return "dichiarazione";
}

Json voce(std::string id, std::string_view genere, std::int64_t riga, std::string frase, bool suo) {
  Json v = objectWithRoom(6);  // room for the "nome" that a header line's item gets
  v["id"] = std::move(id);
  v["genere"] = genere;
  v["riga"] = riga;
  v["frase"] = std::move(frase);
  v["suo"] = suo;
  return v;
}

}  // namespace

std::string fraseDi(std::string_view text) {
  const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
  // Searching from both ends keeps inner quotes: `"a" or "b"` gives `a" or "b`. A lone quote makes
  // open equal close and yields "".
  const std::size_t open = first.find('"'), close = first.rfind('"');
  if (open == std::string_view::npos || open >= close) return "";
  return std::string(first.substr(open + 1, close - open - 1));
}

bool eDettaglio(const Json& d) {
  const std::string text = str(d, "testo");
  // The words are views into `text`, which must therefore stay a named local here.
  const std::vector<std::string_view> words = paroleTra(text);
  return words.size() > 2 && words[2] == "DETAILS";
}

Json voceGaranzia(const Json& g) {
  // Any "tipo" other than GUARANTEE becomes "presupposto".
  return voce(str(g, "id"), str(g, "tipo") == "GUARANTEE" ? "promessa" : "presupposto",
              num(g, "da"), fraseDi(str(g, "testo")), str(g, "stato_di") != "intestazione");
}

Json voceDettaglio(const Json& d) { return voce(str(d, "nome"), "dettaglio", num(d, "riga"), "", true); }

Json intero(const Json& block) {
  // Tested before the lists are required, so a block of another type gives null even when it has
  // no such lists.
  if (str(block, "tipo") != "CSC" || str(block, "stato") == "contratto") return nullptr;
  Json diventano = Json::array(), restano = Json::array();
  Json header = Json::object();
  header["genere"] = "intestazione";
  header["nome"] = str(block, "nome");
  header["frase"] = "";
  header["riga"] = num(block, "da");
  diventano.push_back(std::move(header));
  for (const Json& d : requireArr(block, "dichiarazioni")) {
    Json item = Json::object();
    item["genere"] = genereDichiarazione(str(d, "tipo"));
    item["nome"] = str(d, "nome");
    item["frase"] = "";
    item["riga"] = num(d, "riga");
    diventano.push_back(std::move(item));
  }
  for (const Json& g : requireArr(block, "garanzie")) {
    // A line already approved goes into neither list, since approving the header would not change
    // it.
    if (str(g, "stato") == "contratto") continue;
    Json item = voceGaranzia(g);
    if (str(g, "stato_di") == "intestazione") {
      // Gives the guarantee the "nome" key that the header and declaration items in this list also
      // carry.
      item["nome"] = item["id"];
      diventano.push_back(std::move(item));
    } else {
      restano.push_back(std::move(item));
    }
  }
  Json out = Json::object();
  out["diventano"] = std::move(diventano);
  out["restano"] = std::move(restano);
  return out;
}
