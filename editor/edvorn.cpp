// The check report reader and the report cache.
#include "edvorn.h"

#include <algorithm>
#include <set>

#include "edtesti.h"

namespace {

using Json = nlohmann::ordered_json;

const char* const kForma = "vorn-check";
const char* const kVersione = "5";

bool hasArray(const Json& o, const char* key) { return o.contains(key) && o[key].is_array(); }

const Json* membro(const Json& o, const char* key) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

const Json* lista(const Json& o, const char* key) {
  const Json* v = membro(o, key);
  return v != nullptr && v->is_array() ? v : nullptr;
}

// A block of a known kind (or of no stated kind) must carry its guarantees and citations,
// every guarantee an object with its "stato_di" text; other kinds are not looked into.
bool blockReadable(const Json& block) {
  if (!block.is_object()) return false;
  if (block.contains("tipo")) {
    const Json& tipo = block["tipo"];
    if (!tipo.is_string()) return true;
    const std::string& t = tipo.get_ref<const std::string&>();
    if (std::find(tipiBloccoNoti.begin(), tipiBloccoNoti.end(), t) == tipiBloccoNoti.end())
      return true;
  }
  if (!hasArray(block, "garanzie") || !hasArray(block, "citazioni")) return false;
  return std::all_of(block["garanzie"].begin(), block["garanzie"].end(), [](const Json& g) {
    return g.is_object() && g.contains("stato_di") && g["stato_di"].is_string();
  });
}

bool membersReadable(const Json& report) {
  for (const char* key : {"blocchi", "rapporto", "file", "impronta", "righe", "lingua"})
    if (!report.contains(key)) return false;
  if (!report["blocchi"].is_array() || !report["rapporto"].is_object() || !report["righe"].is_array())
    return false;
  const Json& blocks = report["blocchi"];
  return std::all_of(blocks.begin(), blocks.end(), blockReadable);
}

}  // namespace

std::vector<std::string> argomentiCheck(const std::string& name) {
  return {"check", "--json", "--dir", ".", name};
}

CheckOutput leggiUscita(const std::string& tool, const std::string& name,
                        const std::string& output, int code) {
  CheckOutput r;
  r.exitCode = code;
  auto refuse = [&] {
    r.message = tx(Tx::reportFormUnknown, {kForma, kVersione, tool, r.forma, r.versione, name});
    return r;
  };
  Json parsed = Json::parse(output, nullptr, false);
  r.forma = "?";
  r.versione = "?";
  if (!parsed.is_object()) return refuse();
  if (parsed.contains("forma") && parsed["forma"].is_string())
    r.forma = parsed["forma"].get<std::string>();
  if (parsed.contains("versione")) r.versione = parsed["versione"].dump();
  const bool known = r.forma == kForma && parsed.contains("versione") &&
                     parsed["versione"].is_number_integer() && parsed["versione"] == 5;
  if (!known) return refuse();
  if (!parsed.contains("lingua")) {
    r.message = tx(Tx::reportWithoutLanguage, {kForma, kVersione, tool, name});
    return r;
  }
  if (!membersReadable(parsed)) return refuse();
  r.ok = true;
  r.report = std::move(parsed);
  return r;
}

std::vector<std::string> documentiLetti(const Json& report) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto add = [&](const Json& cited) {
    const Json* nome = membro(cited, "nome");
    if (nome == nullptr || !nome->is_string()) return;
    std::string file = nome->get<std::string>() + ".csc";
    if (seen.insert(file).second) out.push_back(std::move(file));
  };
  if (const Json* blocchi = lista(report, "blocchi"))
    for (const Json& block : *blocchi)
      if (const Json* citazioni = lista(block, "citazioni"))
        for (const Json& c : *citazioni) add(c);
  if (const Json* rapporto = membro(report, "rapporto"))
    if (const Json* nonControllate = lista(*rapporto, "non_controllate"))
      for (const Json& c : *nonControllate) add(c);
  return out;
}

namespace {

bool nonRisolte(const Json& report) {
  const Json* rapporto = membro(report, "rapporto");
  const Json* nonControllate = rapporto != nullptr ? lista(*rapporto, "non_controllate") : nullptr;
  return nonControllate != nullptr && !nonControllate->empty();
}

// Moves the cache to the state `nuovo`: the reports that a change reaches are forgotten.
void passaA(ReportCache& cache, const StatoDocumenti& nuovo) {
  if (nuovo.lingua != cache.stato.lingua) {
    cache.reports.clear();
    cache.stato = nuovo;
    return;
  }
  // The documents whose bytes differ, that came or that went.
  std::vector<std::string> cambiati;
  bool elencoCambiato = false;
  const std::map<std::string, std::string>& prima = cache.stato.impronte;
  auto a = prima.begin(), b = nuovo.impronte.begin();
  while (a != prima.end() || b != nuovo.impronte.end()) {
    if (b == nuovo.impronte.end() || (a != prima.end() && a->first < b->first)) {
      cambiati.push_back((a++)->first);
      elencoCambiato = true;
    } else if (a == prima.end() || b->first < a->first) {
      cambiati.push_back((b++)->first);
      elencoCambiato = true;
    } else {
      if (a->second != b->second || a->second == "?") cambiati.push_back(a->first);
      ++a;
      ++b;
    }
  }
  if (!cambiati.empty()) {
    // Who read each document, from the remembered reports; then everything that reaches a
    // changed document through them, at any depth.
    std::map<std::string, std::vector<std::string>> lettori;
    for (const auto& [name, r] : cache.reports)
      for (const std::string& letto : r.letti) lettori[letto].push_back(name);
    std::set<std::string> via(cambiati.begin(), cambiati.end());
    std::vector<std::string> daVedere(cambiati.begin(), cambiati.end());
    while (!daVedere.empty()) {
      const std::string letto = std::move(daVedere.back());
      daVedere.pop_back();
      cache.reports.erase(letto);
      auto it = lettori.find(letto);
      if (it == lettori.end()) continue;
      for (const std::string& lettore : it->second)
        if (via.insert(lettore).second) daVedere.push_back(lettore);
    }
  }
  // A citation not resolved may be resolved by any document that comes or goes.
  if (elencoCambiato)
    std::erase_if(cache.reports, [](const auto& entry) { return entry.second.nonRisolte; });
  cache.stato = nuovo;
}

}  // namespace

std::optional<nlohmann::ordered_json> daMemoria(ReportCache& cache, const StatoDocumenti& stato,
                                                const std::string& name) {
  if (stato.digest != cache.stato.digest) passaA(cache, stato);
  auto it = cache.reports.find(name);
  if (it == cache.reports.end()) return std::nullopt;
  return it->second.report;
}

void ricorda(ReportCache& cache, const std::string& digestPrima, const std::string& name,
             const nlohmann::ordered_json& report) {
  if (digestPrima != cache.stato.digest) return;
  // A report of other bytes than the state's (the document changed under the check) is not
  // the report of this state.
  auto impronta = cache.stato.impronte.find(name);
  const Json* scritta = membro(report, "impronta");
  if (impronta == cache.stato.impronte.end() || impronta->second == "?" || scritta == nullptr ||
      *scritta != impronta->second)
    return;
  cache.reports[name] = Ricordato{report, documentiLetti(report), nonRisolte(report)};
}
