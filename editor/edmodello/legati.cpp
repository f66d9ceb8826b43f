/*
 * Builds the model entry of one BINDING or VERIFICATION block. The report's lists are matched to
 * the block by its first line number, giving the missing forms and the coverage, while the folder
 * index supplies the connector's elements and the own names. The missing forms feed two later
 * results, the flag for a complete set and the mark on each element, so they are read before both.
 * The body lines are parsed from the document text one by one, and a line that is no form or
 * instrument of the block's kind leaves nothing.
 */
#include "edmodello/legati.h"

#include <algorithm>

#include "edazioni/righe.h"
#include "edmodello/elementi.h"
#include "edmodello/objects.h"
#include "edmodello/scheda.h"
#include "edmodello/testo.h"

namespace {


// "MEANS name [OBSERVES a, b] [RESOLUTION r unit] [USING forms]"
Json strumento(std::int64_t n, const std::vector<std::string_view>& w) {
  Json out = Json::object();
  out["n"] = n;
  out["nome"] = w[1];
  Json osserva = Json::array();
  std::size_t k = 2;
  if (w.size() > 2 && w[2] == "OBSERVES") {
    // In "MEANS m OBSERVES a, b RESOLUTION 5 ms USING f" k stops at 5, on RESOLUTION, and then
    // moves to 8, on USING.
    for (k = 3; k < w.size() && w[k] != "RESOLUTION"; ++k) {
      const std::string_view e = senzaAiBordi(w[k], ',');
      if (!e.empty()) osserva.push_back(e);
    }
  }
  out["osserva"] = std::move(osserva);
  // Value and unit go together: if the line ends before the unit, neither is written and k stays
  // where it is.
  if (k + 2 < w.size() && w[k] == "RESOLUTION") {
    out["risoluzione"] = w[k + 1];
    out["unita"] = w[k + 2];
    k += 3;
  }
  if (k + 1 < w.size() && w[k] == "USING") out["usando"] = w[k + 1];
  return out;
}

// "BIND element : [VERBAL] "sentence""
Json formaConcreta(std::int64_t n, std::string_view t, const std::vector<std::string_view>& w) {
  Json out = Json::object();
  out["n"] = n;
  out["elemento"] = senzaAiBordi(w[1], ':');
  // The first and the last quote are taken, so quotes inside the sentence are kept. A lone quote
  // makes open equal to close, which gives an empty sentence.
  const std::size_t open = t.find('"'), close = t.rfind('"');
  out["frase"] = open != std::string_view::npos && open < close ? t.substr(open + 1, close - open - 1)
                                                                : std::string_view();
  out["verbale"] = t.find("VERBAL") != std::string_view::npos;
  return out;
}

// The missing-forms list of the block whose header is line `da`, and whether the report
// found its connector (false when no element of the list is about the block).
std::pair<Json, bool> formeMancanti(const Json& rapporto, std::int64_t da) {
  Json missing = Json::array();
  bool found = false;
  for (const Json& m : requireObjArr(rapporto, "forme_mancanti")) {
    if (num(m, "riga") != da) continue;
    // When several elements name the same line their lists add up, but the last one decides this
    // flag.
    found = requireBool(m, "csc_trovata");
    for (const Json& e : requireArr(m, "elementi")) missing.push_back(e);
  }
  return {std::move(missing), found};
}

Json copertura(const Json& rapporto, std::int64_t da) {
  Json out = Json::object();
  // These values stand when no element is about the block; unlike the flag in formeMancanti, this
  // one starts as true.
  out["csc_trovata"] = true;
  out["mezzi"] = Json::array();
  out["non_eseguite"] = Json::array();
  for (const Json& k : requireObjArr(rapporto, "copertura")) {
    if (num(k, "riga") != da) continue;
    out["csc_trovata"] = requireBool(k, "csc_trovata");
    out["mezzi"] = requireArr(k, "mezzi");
    out["non_eseguite"] = requireArr(k, "non_eseguite");
  }
  return out;
}

Json elementi(const Json& block, const FolderIndex& folder, const Json& missing) {
  Json out = Json::array();
  const CscTrovata connector = folder.csc(str(block, "nome"), str(block, "versione"));
  if (connector.block == nullptr) return out;
  std::vector<std::string> keys;
  // An element that is not a string becomes an empty key; the test on e.chiave below keeps a
  // connector element without a key from matching it.
  for (const Json& m : missing) keys.push_back(m.is_string() ? m.get<std::string>() : "");
  for (const ConnectorElement& e : nelFile(connector.file, [&] { return elementiDi(*connector.block); })) {
    Json el = Json::object();
    el["nome"] = e.nome;
    el["genere"] = e.genere;
    el["senza_forma"] = !e.chiave.empty() && std::find(keys.begin(), keys.end(), e.chiave) != keys.end();
    out.push_back(std::move(el));
  }
  return out;
}

// A BINDING without an own name can be named by its connector only when nothing else in
// its file could answer to that name.
bool ambiguo(const Json& report, std::int64_t da) {
  for (const Json& x : requireArr(report, "blocchi")) {
    const BlockType tipo = blockType(x);
    const bool named =
        tipo == BlockType::csc || tipo == BlockType::entity || tipo == BlockType::profile;
    if (named && requireBool(x, "intestazione_valida")) return true;
    // The block itself is recognised by its first line. Another BINDING counts whether or not its
    // header is valid.
    if (tipo == BlockType::binding && num(x, "da") != da) return true;
  }
  return false;
}

}  // namespace

Json rigaForma(std::string_view tipo, std::int64_t n, std::string_view text) {
  const std::string_view t = trimWhiteSpace(text);
  const std::vector<std::string_view> w = paroleTra(t);
  // Both builders read w[1] without checking the size, so shorter lines must stop here.
  if (w.size() < 2) return nullptr;
  const BlockType type = blockTypeOf(tipo);
  if (type == BlockType::verification && w[0] == "MEANS") return strumento(n, w);
  if (type == BlockType::binding && w[0] == "BIND") return formaConcreta(n, t, w);
  return nullptr;
}

Json voceBlocco(const std::string& file, const DatiFile& dati, const Json& block,
                const FolderIndex& folder, const ColoriDocumento& colori) {
  const Json& report = *dati.report;
  const std::string& tipo = str(block, "tipo");
  const std::int64_t da = num(block, "da"), a = num(block, "a");
  // All the report's lines are checked, not just the block's, so one bad number anywhere stops the
  // entry.
  for (const auto& line : dati.righe)
    if (line.first < 1) throw ReportError("n", "a line number from 1");
  const Json& rapporto = requireObj(report, "rapporto");

  Json e = objectWithRoom(22);
  e["tipo"] = tipo;
  e["nome"] = str(block, "nome");
  e["versione"] = str(block, "versione");
  e["file"] = file;
  e["riga"] = da;
  e["a"] = a;
  const Json* own = member(block, "nome_proprio");
  const std::string nomeProprio = own != nullptr && own->is_string() ? own->get<std::string>() : "";
  e["nome_proprio"] = nomeProprio;
  e["stato"] = copiaOppureNull(block, "stato");
  e["decisione"] = copiaOppureNull(block, "decisione");
  e["scheda"] = scheda(dati, block, erroriIn(report, da, a), colori);

  bool trovata = false;
  for (const Json& c : requireObjArr(block, "citazioni"))
    trovata = trovata || citationKind(c) == CitationKind::bound;
  e["trovata"] = trovata;
  auto [missing, formsFound] = formeMancanti(rapporto, da);
  // A block absent from the report also has an empty list, so the list alone proves nothing. The
  // test must come before the next line moves the list away.
  const bool tutteConForma = formsFound && trovata && missing.empty();
  e["senza_forma"] = std::move(missing);
  e["tutte_con_forma"] = tutteConForma;
  e["copertura"] = copertura(rapporto, da);
  e["elementi"] = elementi(block, folder, e.at("senza_forma"));

  Json righe = Json::array();
  const std::int64_t last = std::min(a, static_cast<std::int64_t>(dati.testi.size()));
  for (std::int64_t n = da + 1; n <= last; ++n) {
    Json r = rigaForma(tipo, n, dati.testi[static_cast<std::size_t>(n - 1)]);
    if (!r.is_null()) righe.push_back(std::move(r));
  }
  e["righe_forma"] = std::move(righe);
  // The own names of every BINDING of the same connector and version in the folder.
  e["binding_nomi"] = folder.ownNames(str(block, "nome"), str(block, "versione"));
  const bool binding = blockType(block) == BlockType::binding;
  const bool senzaNome = binding && nomeProprio.empty() && ambiguo(report, da);
  // A BINDING with no own name and no rival in its file takes the connector's name; with a valid
  // ENTITY beside it, it gets an empty string and senza_nome is true.
  e["csc_arg"] = !binding ? "" : !nomeProprio.empty() ? nomeProprio : senzaNome ? "" : str(block, "nome");
  e["senza_nome"] = senzaNome;
  return e;
}
