// The check report reader and the report cache.
#include "edvorn.h"

#include <algorithm>

#include "edtesti.h"

namespace {

using Json = nlohmann::ordered_json;

const char* const kForma = "vorn-check";
const char* const kVersione = "5";

bool hasArray(const Json& o, const char* key) { return o.contains(key) && o[key].is_array(); }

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

std::optional<nlohmann::ordered_json> daMemoria(ReportCache& cache, const std::string& digest,
                                                const std::string& name) {
  if (digest != cache.digest) {
    cache.reports.clear();
    cache.digest = digest;
  }
  auto it = cache.reports.find(name);
  if (it == cache.reports.end()) return std::nullopt;
  return it->second;
}

void ricorda(ReportCache& cache, const std::string& digestNow, const std::string& digestBefore,
             const std::string& name, const nlohmann::ordered_json& report) {
  if (digestNow == digestBefore && digestNow == cache.digest) cache.reports[name] = report;
}
