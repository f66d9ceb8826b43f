/*
 * Carries the result of a page evaluation back to the host callback waiting for it. attendi stores
 * the callback and yields the id that codiceValuta writes into the script; the page's answer then
 * reaches arriva as an argument array, which looks the callback up by that id. The table has no
 * lock of its own.
 */
#include "edponte.h"

nlohmann::json elementi(std::string_view request) {
  nlohmann::json args = nlohmann::json::parse(request, nullptr, false);
  if (args.is_discarded()) return nlohmann::json::array();
  // Valid JSON of another kind passes through unchanged, so both readers check for an array
  // themselves.
  return args;
}

std::optional<std::string> testoMessaggio(const nlohmann::json& args) {
  if (!args.is_array() || args.size() != 1 || !args[0].is_string()) return std::nullopt;
  return args[0].get<std::string>();
}

std::string codiceValuta(std::uint64_t id, std::string_view code, std::string_view expr) {
  const std::string n = std::to_string(id);
  std::string tail = expr.empty()
                         ? "window.__kivRisp(" + n + ",2,'');"
                         : "window.__kivRisp(" + n + ",1,String(" + std::string(expr) + "));";
  std::string script;
  script.reserve(code.size() + tail.size() + 96);
  script += "try {\n";
  script += code;
  // The line break keeps a trailing // comment in `code` from swallowing the report call.
  script += "\n;";
  script += tail;
  script +=
      "\n} catch (e) { window.__kivRisp(" + n + ",0,String(e && e.message ? e.message : e)); }";
  return script;
}

std::uint64_t Risposte::attendi(Host::Risposta risposta) {
  const std::uint64_t id = ++numRisposta_;
  rispInCorso_.emplace(id, std::move(risposta));
  return id;
}

void Risposte::arriva(const nlohmann::json& args) {
  if (!args.is_array() || args.size() != 3 || !args[0].is_number_integer()) return;
  auto it = rispInCorso_.find(args[0].get<std::uint64_t>());
  if (it == rispInCorso_.end()) return;
  Host::Risposta risposta = std::move(it->second);
  // Erased before the call, so the callback can register new evaluations without disturbing this
  // entry.
  rispInCorso_.erase(it);
  if (!risposta) return;
  // A status that is not an integer counts as 0, a failure.
  const std::int64_t stato = args[1].is_number_integer() ? args[1].get<std::int64_t>() : 0;
  const std::string testo = args[2].is_string() ? args[2].get<std::string>() : std::string();
  switch (stato) {
    case 1:
      risposta(testo, true, "");
      break;
    case 2:
      risposta("", false, "");
      break;
    default:
      risposta("", false, testo.empty() ? "errore JavaScript" : testo);
      break;
  }
}
