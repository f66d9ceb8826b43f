#include "edfinestra/messaggi.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "edazioni/kinds.h"
#include "edlinea.h"
#include "namerule.h"
#include "sys.h"

namespace {

// No action nests deeper than an answer inside the "risposte" list.
constexpr int kProfonditaMassima = 8;

// The longest message read at all, in bytes.
constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

// Builds the message's value as the parser reads it, and stops it at the first key repeated
// within one object or value nested too deep. Each open object keeps its keys in a hash set,
// and members are appended without the ordered object's own search for the key, so a
// message costs time in proportion to its length.
class MessageReader final : public nlohmann::json_sax<Json> {
 public:
  Json value() { return std::move(root_); }

  bool null() override { return place(Json(nullptr)); }
  bool boolean(bool v) override { return place(Json(v)); }
  bool number_integer(number_integer_t v) override { return place(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return place(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return place(Json(v)); }
  bool string(string_t& v) override { return place(Json(std::move(v))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    if (!place(Json::object())) return false;
    keys_.emplace_back();
    return true;
  }
  bool key(string_t& k) override {
    if (open_.size() > kProfonditaMassima || !keys_.back().insert(k).second) return false;
    key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    keys_.pop_back();
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return place(Json::array()); }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Places a value in the open container (or as the whole message); a container stays open.
  bool place(Json v) {
    if (open_.size() > kProfonditaMassima) return false;
    const bool container = v.is_structured();
    Json* slot = nullptr;
    if (open_.empty()) {
      root_ = std::move(v);
      slot = &root_;
    } else if (Json& parent = *open_.back(); parent.is_array()) {
      parent.get_ref<Json::array_t&>().push_back(std::move(v));
      slot = &parent.get_ref<Json::array_t&>().back();
    } else {
      // The key is new to this object: appended as it is, without looking for it again.
      auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(
          parent.get_ref<Json::object_t&>());
      members.emplace_back(std::move(key_), std::move(v));
      slot = &members.back().second;
    }
    if (container) open_.push_back(slot);
    return true;
  }

  Json root_;
  std::vector<Json*> open_;  // the open objects and arrays, outermost first
  std::vector<std::unordered_set<std::string>> keys_;  // the keys of each open object
  std::string key_;                                    // the key of the member read next
};

bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The checks of one value, each answering whether it has its key's form.
using Controllo = bool (*)(const Json& value);

bool tra(const Json& v, std::initializer_list<std::string_view> allowed) {
  return v.is_string() && std::find(allowed.begin(), allowed.end(), v.get_ref<const std::string&>()) != allowed.end();
}

bool lunghezza(const Json& v, std::size_t min, std::size_t max) {
  if (!v.is_string()) return false;
  std::size_t n = v.get_ref<const std::string&>().size();
  return n >= min && n <= max;
}

// A JSON number written as an integer (never 1.0 or 1e0) within [min, max].
bool intero(const Json& v, std::int64_t min, std::int64_t max) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() >= static_cast<std::uint64_t>(min) &&
                                     v.get<std::uint64_t>() <= static_cast<std::uint64_t>(max);
  if (v.is_number_integer()) return v.get<std::int64_t>() >= min && v.get<std::int64_t>() <= max;
  return false;
}

template <std::size_t Max>
bool entro(const Json& v) {
  return lunghezza(v, 0, Max);
}

bool testo(const Json& v) { return v.is_string(); }
// A name the window makes: its forms' rule, which they explain when they refuse a name.
bool nomeNuovo(const Json& v) { return v.is_string() && nomeValido(v.get_ref<const std::string&>()); }
// A block, an entity or a place that exists: every name the tool takes, at any length it takes
// (a block inside another document has no file name to fit). A name of the forms' rule passes
// too, as it always did: where the action finds nothing of that name, or would make it, it says
// why it refuses.
bool nome(const Json& v) { return v.is_string() && nomeEsistente(v.get_ref<const std::string&>()); }
bool riga(const Json& v) { return v.is_string() && cifre(v.get_ref<const std::string&>()); }
// The present name of a declaration, as the tool took it.
bool vecchio(const Json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); }
bool decisione(const Json& v) { return v.is_string() && decisioneOk(v.get_ref<const std::string&>()); }
// A document of the open folder: as long as a file name there may be.
bool file(const Json& v) { return lunghezza(v, 5, nameLimit("")); }
bool tipoScheda(const Json& v) { return tra(v, {"entita", "csc"}); }
bool soloCsc(const Json& v) { return tra(v, {"csc"}); }
bool lato(const Json& v) { return v.is_string() && sideOf(v.get_ref<const std::string&>()).has_value(); }
// A card the page adds, changes or removes; its purpose has an action of its own.
bool genere(const Json& v) {
  if (!v.is_string()) return false;
  const CardKind kind = cardKindOf(v.get_ref<const std::string&>());
  return kind != CardKind::none && kind != CardKind::purpose;
}
bool modello(const Json& v) { return tra(v, {"veloce", "accurato"}); }
bool modo(const Json& v) { return tra(v, {"forme", "profilo"}); }
bool cosa(const Json& v) { return tra(v, {"forme", "piano"}); }
bool linguaScelta(const Json& v) { return tra(v, {"it", "en"}); }

bool lista(const Json& v, std::size_t min, std::size_t max, bool (*item)(std::string_view)) {
  if (!v.is_array() || v.size() < min || v.size() > max) return false;
  return std::all_of(v.begin(), v.end(),
                     [item](const Json& e) { return e.is_string() && item(e.get_ref<const std::string&>()); });
}

template <std::size_t Min>
bool righe(const Json& v) {
  return lista(v, Min, 60, idRigaOk);
}

bool accettate(const Json& v) { return lista(v, 0, 60, idVoceOk); }

// {"n": 1..20} with either {"scelta": 1..20} or {"testo": 1 to 1200 bytes}.
bool risposta(const Json& item) {
  if (!item.is_object() || item.size() != 2) return false;
  const Json* n = member(item, "n");
  if (n == nullptr || !intero(*n, 1, 20)) return false;
  if (const Json* scelta = member(item, "scelta")) return intero(*scelta, 1, 20);
  const Json* t = member(item, "testo");
  return t != nullptr && lunghezza(*t, 1, 1200);
}

bool risposte(const Json& v) { return v.is_array() && v.size() <= 20 && std::all_of(v.begin(), v.end(), risposta); }

struct Campo {
  std::string_view chiave;
  Controllo ok;
  bool facoltativo = false;
};

struct Regola {
  std::string_view azione;
  std::vector<Campo> campi;  // besides "azione"
  bool (*insieme)(const Json& message) = nullptr;  // a rule across keys
};

// The offering side of a coupling is one of its two entities.
bool offreUnaDelleDue(const Json& m) { return m.at("offre") == m.at("entita") || m.at("offre") == m.at("altra"); }

// The thirteen keys of a declaration card; `riga`, `vecchio` and `nomeD` differ between adding
// and changing.
std::vector<Campo> scheda(Controllo rigaOk, Controllo vecchioOk, Controllo nomeDOk) {
  return {{"tipo", tipoScheda},  {"nome", nome},       {"genere", genere},   {"riga", rigaOk},
          {"vecchio", vecchioOk}, {"frase", entro<400>}, {"come", entro<64>},  {"chi", entro<400>},
          {"nomeD", nomeDOk},     {"verso", entro<64>},  {"tipoD", entro<64>}, {"valore", entro<400>},
          {"unita", entro<64>}};
}

// A declaration's name left as it is may be as long as the tool took it; a new one is the
// forms' length.
bool nomeDTenuto(const Json& m) {
  const Json& n = m.at("nomeD");
  return n.get_ref<const std::string&>().size() <= 64 || n == m.at("vecchio");
}

const std::vector<Regola>& regole() {
  static const std::vector<Regola> table = {
      {"nuova_entita", {{"nome", nomeNuovo}, {"scopo", entro<200>}}},
      {"csc_nuova", {{"nome", nomeNuovo}, {"scopo", entro<1000>, true}}},
      {"togli_entita", {{"entita", nome}}},
      {"togli_csc", {{"nome", nome}}},
      {"pubblico", {{"entita", nome}, {"csc", nome}, {"lato", lato}}},
      {"togli_pubblico", {{"entita", nome}, {"csc", nome}, {"lato", lato}}},
      {"connettore", {{"entita", nome}, {"csc", nome}, {"offre", nome}, {"usa", nome}}},
      {"parte", {{"entita", nome}, {"parte", nomeNuovo}, {"tipo", nome}, {"scopo", entro<200>}}},
      {"togli_parte", {{"entita", nome}, {"parte", nome}}},
      {"passa", {{"entita", nome}, {"csc", nome}, {"lato", lato}, {"parte", nome}}},
      {"scollega_passaggio", {{"entita", nome}, {"csc", nome}, {"lato", lato}, {"parte", nome}}},
      {"collega", {{"entita", nome}, {"altra", nome}, {"csc", nome}, {"offre", nome}}, offreUnaDelleDue},
      {"scollega_accoppiamento", {{"entita", nome}, {"csc", nome}, {"offre", nome}, {"usa", nome}}},
      {"metti_dentro", {{"entita", nome}, {"dentro", nome}, {"posto", nomeNuovo}}},
      // The moved place's name: the one it has (the tool's rule) or a new one, which the action
      // refuses by the forms' rule, with an answer.
      {"sposta", {{"da", nome}, {"posto", nome}, {"a", nome}, {"nuovo", nome}}},
      {"porta_fuori", {{"entita", nome}, {"parte", nome}}},
      {"scheda_scopo", {{"tipo", tipoScheda}, {"nome", nome}, {"frase", entro<200>}}},
      {"scheda_aggiungi", scheda(testo, testo, entro<64>)},
      {"scheda_cambia", scheda(riga, vecchio, testo), nomeDTenuto},
      {"scheda_togli", {{"tipo", tipoScheda}, {"nome", nome}, {"genere", genere}, {"riga", riga}, {"vecchio", vecchio}}},
      {"casella_scrivi",
       {{"tipo", tipoScheda}, {"nome", nome}, {"da", riga}, {"a", riga}, {"prima", entro<8000>}, {"testo", entro<8000>}}},
      {"blocco_scrivi", {{"file", file}, {"da", riga}, {"a", riga}, {"prima", entro<8000>}, {"testo", entro<8000>}}},
      {"nuova_versione",
       {{"tipo", tipoScheda}, {"nome", nome}, {"versione", entro<24>}, {"frase", entro<800>}, {"righe", righe<0>}}},
      {"profilo_crea", {{"nome", nomeNuovo}, {"scopo", entro<200>}}},
      {"profilo_togli", {{"nome", nome}}},
      {"approva_righe", {{"tipo", tipoScheda}, {"nome", nome}, {"decisione", decisione}, {"righe", righe<1>}}},
      {"approva_intero", {{"tipo", soloCsc}, {"nome", nome}, {"decisione", decisione}}},
      {"approva_blocco", {{"file", file}, {"csc", nome}, {"modo", modo}, {"decisione", decisione}}},
      {"blocco_crea", {{"cosa", cosa}, {"csc", nome}, {"nome", entro<64>}}},
      {"completa_avvia", {{"tipo", tipoScheda}, {"nome", nome}, {"modello", modello, true}}},
      {"completa_riprendi", {{"tipo", tipoScheda}, {"nome", nome}}},
      {"completa_risposte", {{"tipo", tipoScheda}, {"nome", nome}, {"risposte", risposte}}},
      {"completa_scrivi", {{"tipo", tipoScheda}, {"nome", nome}, {"accettate", accettate}}},
      {"completa_chiudi", {{"tipo", tipoScheda}, {"nome", nome}}},
      {"completa_ferma", {}},
      {"lingua", {{"lingua", linguaScelta}}},
      {"annulla", {}},
  };
  return table;
}

const Regola* regolaDi(const std::string& azione) {
  for (const Regola& r : regole())
    if (r.azione == azione) return &r;
  return nullptr;
}

}  // namespace

std::optional<Json> leggiMessaggio(std::string_view text) {
  // No valid message comes near the bound; a larger one is not even read. A NUL byte would
  // end the text early for some readers, so it never reaches one.
  if (text.size() > kMaxMessageBytes || text.find('\0') != std::string_view::npos)
    return std::nullopt;
  MessageReader reader;
  if (!Json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
  return reader.value();
}

bool messaggioValido(const Json& message) {
  if (!message.is_object()) return false;
  const Json* azione = member(message, "azione");
  if (azione == nullptr || !azione->is_string()) return false;
  const Regola* regola = regolaDi(azione->get_ref<const std::string&>());
  if (regola == nullptr) return false;
  std::size_t found = 1;  // "azione"
  for (const Campo& c : regola->campi) {
    const Json* v = member(message, c.chiave);
    if (v == nullptr) {
      if (!c.facoltativo) return false;
      continue;
    }
    if (!c.ok(*v)) return false;
    ++found;
  }
  // Every key is one of the action's: none left over.
  if (message.size() != found) return false;
  return regola->insieme == nullptr || regola->insieme(message);
}

bool cifre(std::string_view text) {
  return !text.empty() && text.size() <= 6 && std::all_of(text.begin(), text.end(), digit);
}

bool decisioneOk(std::string_view text) { return text.starts_with("D-") && cifre(text.substr(2)); }

bool idRigaOk(std::string_view text) {
  if (validId(text)) return true;
  // The form it always took, whose id the action refuses when no line has it.
  if (text.empty() || text.size() > 64 || !letter(text[0])) return false;
  return std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return letter(c) || digit(c) || c == '_' || c == '-'; });
}

bool idVoceOk(std::string_view text) {
  if (text.size() < 2 || text.size() > 5) return false;
  if (text[0] != 'i' && text[0] != 'p' && text[0] != 's') return false;
  if (text[1] < '1' || text[1] > '9') return false;
  return std::all_of(text.begin() + 1, text.end(), digit);
}
