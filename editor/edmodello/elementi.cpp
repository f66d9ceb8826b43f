/*
 * Turns a connector's declarations into the flat list of elements that forms and plans refer to,
 * with an event followed at once by its parameters; the connector itself is found through a folder
 * index built for that one call.
 */
#include "edmodello/elementi.h"

#include <string_view>

#include "edazioni/righe.h"
#include "edmodello/folderindex.h"
#include "edmodello/testo.h"
#include "edmodello/voci.h"

namespace {

// The parameters of "EVENT [IN|OUT] name(a: T, b: U)", each named "name.a".
void parametri(const std::string& nome, std::string_view text, std::vector<ConnectorElement>& out) {
  const std::size_t p = text.find('('), q = text.rfind(')');
  if (p == std::string_view::npos || p < 1 || q == std::string_view::npos || p >= q) return;
  std::string_view inner = text.substr(p + 1, q - p - 1);
  while (true) {
    // Cuts at every comma: "(id: Int, sum: Int)" on event "paid" gives "paid.id" and "paid.sum".
    // The last piece has no comma, so it is taken whole before the loop ends, and empty names add
    // nothing.
    const std::size_t comma = inner.find(',');
    const std::string_view piece = inner.substr(0, comma);
    const std::string_view name = trimWhiteSpace(piece.substr(0, piece.find(':')));
    if (!name.empty()) out.push_back({"", nome + "." + std::string(name), "parametro"});
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
}

}  // namespace

CscTrovata bloccoCsc(const std::vector<LoadedFile>& caricati, const std::string& nome,
                     const std::string& versione) {
  return FolderIndex(caricati).csc(nome, versione);
}

std::vector<ConnectorElement> elementiDi(const Json& block) {
  std::vector<ConnectorElement> out;
  for (const Json& d : requireArr(block, "dichiarazioni")) {
    const std::string& tipo = str(d, "tipo");
    const std::string& nome = str(d, "nome");
    if (tipo == "STATE") {
      out.push_back({"STATE " + nome, nome, "stato"});
    } else if (tipo == "CAPABILITY") {
      out.push_back({"CAPABILITY " + nome, nome, "richiesta"});
    } else if (tipo == "DEFINE") {
      if (!eDettaglio(d)) out.push_back({"", nome, "costante"});
    } else if (tipo == "EVENT") {
      const std::string& text = str(d, "testo");
      const std::vector<std::string_view> words = paroleTra(text);
      // Without an explicit direction the key says IN, so "EVENT paid(id: Int)" yields "EVENT IN
      // paid".
      const std::string_view verso =
          words.size() >= 2 && (words[1] == "IN" || words[1] == "OUT") ? words[1] : "IN";
      out.push_back({"EVENT " + std::string(verso) + " " + nome, nome, "evento"});
      parametri(nome, text, out);
    }
  }
  return out;
}
