// The check report reader and the report cache.
#include "edvorn.h"

#include <algorithm>
#include <set>

#include "edtesti.h"

namespace {

using Json = nlohmann::ordered_json;

const char* const kForma = "vorn-check";
// Only the text shown in messages: `leggiUscita` compares the report with its own literal 5, so
// the two must change together.
const char* const kVersione = "5";

bool hasArray(const Json& o, const char* key) { return o.contains(key) && o[key].is_array(); }

// Null for a missing key and for a value that is no object, so lookups can be chained. The pointer
// leads into `o` and lasts no longer than it.
const Json* memberOf(const Json& o, const char* key) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

const Json* arrayAt(const Json& o, const char* key) {
  const Json* v = memberOf(o, key);
  return v != nullptr && v->is_array() ? v : nullptr;
}

// A block of a known kind (or of no stated kind) must carry its guarantees and citations,
// every guarantee an object with its "stato_di" text; other kinds are not looked into.
bool blockReadable(const Json& block) {
  if (!block.is_object()) return false;
  if (block.contains("tipo")) {
    const Json& tipo = block["tipo"];
    // A kind that is not text counts as unknown, and the block passes unread.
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
  // Presence is tested first because reading a missing key of a const object with [] is undefined.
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
  // Reads `r.forma` and `r.versione` when called, so the message shows "?" for whatever has not
  // been found by then.
  auto refuse = [&] {
    r.message = tx(Tx::reportFormUnknown, {kForma, kVersione, tool, r.forma, r.versione, name});
    return r;
  };
  // With exceptions off, malformed text gives a discarded value, which is no object and is refused
  // just below.
  Json parsed = Json::parse(output, nullptr, false);
  r.forma = "?";
  r.versione = "?";
  if (!parsed.is_object()) return refuse();
  if (parsed.contains("forma") && parsed["forma"].is_string())
    r.forma = parsed["forma"].get<std::string>();
  if (parsed.contains("versione")) r.versione = parsed["versione"].dump();
  // The integer test is not redundant: 5.0 compares equal to 5 but is refused, as is the text "5".
  const bool known = r.forma == kForma && parsed.contains("versione") &&
                     parsed["versione"].is_number_integer() && parsed["versione"] == 5;
  if (!known) return refuse();
  // Tested before `membersReadable`, which would refuse the same report with the less precise
  // message.
  if (!parsed.contains("lingua")) {
    r.message = tx(Tx::reportWithoutLanguage, {kForma, kVersione, tool, name});
    return r;
  }
  if (!membersReadable(parsed)) return refuse();
  r.ok = true;
  r.report = std::move(parsed);
  return r;
}

std::vector<std::string> documentsRead(const Json& report) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto add = [&](const Json& cited) {
    const Json* name = memberOf(cited, "nome");
    if (name == nullptr || !name->is_string()) return;
    // Must be spelled as the cache's keys are: `moveTo` matches these names with them as plain
    // text.
    std::string file = name->get<std::string>() + ".csc";
    // The set drops repeats while the vector keeps the order: citations A, B, A give A.csc, B.csc.
    if (seen.insert(file).second) out.push_back(std::move(file));
  };
  if (const Json* blocks = arrayAt(report, "blocchi"))
    for (const Json& block : *blocks)
      if (const Json* citations = arrayAt(block, "citazioni"))
        for (const Json& c : *citations) add(c);
  if (const Json* reportMembers = memberOf(report, "rapporto"))
    if (const Json* unchecked = arrayAt(*reportMembers, "non_controllate"))
      for (const Json& c : *unchecked) add(c);
  return out;
}

namespace {

bool namesUnresolved(const Json& report) {
  const Json* reportMembers = memberOf(report, "rapporto");
  const Json* unchecked =
      reportMembers != nullptr ? arrayAt(*reportMembers, "non_controllate") : nullptr;
  return unchecked != nullptr && !unchecked->empty();
}

// Moves the cache to the state `next`: the reports that a change reaches are forgotten.
void moveTo(ReportCache& cache, const DocumentsState& next) {
  // Equal fingerprints don't help here: the remembered reports are in the old language.
  if (next.lingua != cache.state.lingua) {
    cache.reports.clear();
    cache.state = next;
    return;
  }
  // The documents whose bytes differ, that came or that went.
  std::vector<std::string> changed;
  bool listChanged = false;
  // A reference into the cache, so `cache.state` may be replaced only after the walk.
  const std::map<std::string, std::string>& before = cache.state.fingerprints;
  // Walks both sorted maps in step. From {a:1, b:2} to {b:3, c:4}, a went, b differs and c came:
  // all three are changed, and the list is too.
  auto a = before.begin(), b = next.fingerprints.begin();
  while (a != before.end() || b != next.fingerprints.end()) {
    if (b == next.fingerprints.end() || (a != before.end() && a->first < b->first)) {
      changed.push_back((a++)->first);
      listChanged = true;
    } else if (a == before.end() || b->first < a->first) {
      changed.push_back((b++)->first);
      listChanged = true;
    } else {
      // Two "?" say nothing about the bytes, so an unreadable document counts as changed at every
      // move.
      if (a->second != b->second || a->second == "?") changed.push_back(a->first);
      ++a;
      ++b;
    }
  }
  if (!changed.empty()) {
    // Who read each document, from the remembered reports; then everything that reaches a
    // changed document through them, at any depth.
    std::map<std::string, std::vector<std::string>> readers;
    for (const auto& [name, r] : cache.reports)
      for (const std::string& document : r.reads) readers[document].push_back(name);
    // Names are marked when queued, so each is handled once and documents citing each other in a
    // circle still end the loop. If X read Y and Y read Z, a change of Z drops Z, Y and X.
    std::set<std::string> reached(changed.begin(), changed.end());
    std::vector<std::string> pending(changed.begin(), changed.end());
    while (!pending.empty()) {
      const std::string document = std::move(pending.back());
      pending.pop_back();
      cache.reports.erase(document);
      auto it = readers.find(document);
      if (it == readers.end()) continue;
      for (const std::string& reader : it->second)
        if (reached.insert(reader).second) pending.push_back(reader);
    }
  }
  // A citation not resolved may be resolved by any document that comes or goes.
  if (listChanged)
    std::erase_if(cache.reports, [](const auto& entry) { return entry.second.unresolved; });
  cache.state = next;
}

}  // namespace

std::optional<nlohmann::ordered_json> daMemoria(ReportCache& cache, const DocumentsState& state,
                                                const std::string& name) {
  // The move comes before the lookup, so a report that the change reached is gone by then.
  // Returning to an earlier state does not bring it back.
  if (state.digest != cache.state.digest) moveTo(cache, state);
  auto it = cache.reports.find(name);
  if (it == cache.reports.end()) return std::nullopt;
  return it->second.report;
}

void ricorda(ReportCache& cache, const std::string& digestBefore, const std::string& name,
             const nlohmann::ordered_json& report) {
  // `daMemoria` may have moved the cache while the check ran; the report then belongs to a state
  // already left.
  if (digestBefore != cache.state.digest) return;
  // A report of other bytes than the state's (the document changed under the check) is not
  // the report of this state.
  auto fingerprint = cache.state.fingerprints.find(name);
  const Json* written = memberOf(report, "impronta");
  // The order matters: the first test guards the iterator and the null test guards `*written`. An
  // "impronta" that is not text never equals a fingerprint.
  if (fingerprint == cache.state.fingerprints.end() || fingerprint->second == "?" ||
      written == nullptr || *written != fingerprint->second)
    return;
  // Reads and the unresolved mark are worked out once here, so that `moveTo` need not search the
  // JSON again.
  cache.reports[name] = RememberedReport{report, documentsRead(report), namesUnresolved(report)};
}
