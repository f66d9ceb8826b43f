// What the page is shown: the model with the outcome of the last action, the time of a
// check that found nothing new, or a warning (with the outcome of an action it refused). The
// page never asks; every call is queued and its answer ignored.
#include <ctime>

#include "edfinestra/finestra.h"

namespace {

constexpr auto kSostituisci = nlohmann::json::error_handler_t::replace;

}  // namespace

// Bytes that are not UTF-8 (a file name, say) must not fail the whole draw.
std::string compatto(const Json& value) { return value.dump(-1, ' ', false, kSostituisci); }

std::string letterale(std::string_view text) {
  std::string json = nlohmann::json(std::string(text)).dump(-1, ' ', false, kSostituisci);
  // U+2028 and U+2029 end a line inside older script parsers.
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json.compare(i, 2, "\xE2\x80") == 0 && i + 2 < json.size() &&
        (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += json[i];
    }
  }
  return out;
}

std::string chiamata(std::string_view fn, std::initializer_list<std::string_view> args) {
  std::string script(fn);
  script += '(';
  bool first = true;
  for (std::string_view a : args) {
    if (!first) script += ", ";
    first = false;
    script += letterale(a);
  }
  script += ");";
  return script;
}

std::string oraTesto() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

Json Finestra::esitoJson(bool ok, const std::string& testo) const {
  Json esito = Json::object();
  esito["ok"] = ok;
  esito["testo"] = testo;
  esito["annulla"] = ultima.empty() ? std::string() : descrUltima;
  if (action.dentroDopo) esito["dentro"] = true;
  if (action.completaEsito) esito["completa"] = *action.completaEsito;
  if (!ok && action.rifCasella.da > 0) {
    Json casella = Json::object();
    casella["tipo"] = action.rifCasella.tipo;
    casella["nome"] = action.rifCasella.nome;
    casella["da"] = action.rifCasella.da;
    casella["a"] = action.rifCasella.a;
    esito["casella"] = std::move(casella);
  }
  return esito;
}

void Finestra::ricordaMostrate() { mostrati = caricati; }

Json Finestra::modelloMostrato() const { return buildBanco(titoloCartella, mostrati); }

void Finestra::disegna(const std::string& modello, const Json& given) {
  ++numDisegno;
  // What a scan finished of a write that a kill cut short goes with the next outcome that went
  // through: an action's, or a plain draw's.
  Json esito = given;
  if (tool.finishedAny() && esito.value("ok", false)) {
    std::string notes;
    for (const std::string& note : tool.takeFinished()) notes += (notes.empty() ? "" : "; ") + note;
    const std::string testo = esito.value("testo", std::string());
    esito["testo"] = testo.empty() ? tx(Tx::doneWith, {notes}) : testo + "; " + notes;
  }
  // The page hides its warning at every draw.
  avvisoAperto = false;
  ultimoTesto = modello;
  ultimiDocumenti = testoDocumenti();
  ricordaMostrate();
  std::string script =
      chiamata("vornDisegna", {modello, oraTesto(), compatto(esito), daSelezionare, ultimiDocumenti});
  daSelezionare.clear();
  valuta(script);
}

void Finestra::rinfresca(const std::optional<Json>& esito) {
  if (std::string error = rileggi(); !error.empty()) {
    avvisoAperto = true;
    // A refused action's outcome goes with the warning, so that the page can open the form
    // that sent it again with what was typed.
    if (esito && esito->at("ok") == false)
      valuta(chiamata("vornAvviso", {error, compatto(*esito)}));
    else
      valuta(chiamata("vornAvviso", {error}));
    return;
  }
  std::string modello;
  if (!testoModello(modello)) return;
  // A file with no block leaves the model as it was: the list beside it tells the page. A
  // warning still showing goes with a draw: its cause is gone.
  if (modello == ultimoTesto && testoDocumenti() == ultimiDocumenti && !esito && !avvisoAperto &&
      !tool.finishedAny()) {
    // The page shows this folder's model as it is: its texts count as drawn.
    ricordaMostrate();
    valuta(chiamata("vornControllato", {oraTesto()}));
    return;
  }
  disegna(modello, esito ? *esito : esitoJson(true, ""));
}

std::string Finestra::testoDocumenti() const {
  // The model knows a document only by the blocks it draws: the page also needs the files
  // that hold none, and which files hold more than the one block a removal would take.
  Json documenti = Json::array();
  for (const LoadedFile& f : caricati) {
    Json d = Json::object();
    d["file"] = f.file;
    d["blocchi"] = arr(f.report, "blocchi").size();
    documenti.push_back(std::move(d));
  }
  return compatto(documenti);
}

bool Finestra::testoModello(std::string& text) {
  try {
    text = compatto(buildBanco(titoloCartella, caricati));
    return true;
  } catch (const BancoError& e) {
    // A report the model cannot read: the page keeps what it shows and says why.
    avvisoAperto = true;
    valuta(chiamata("vornAvviso", {e.what()}));
    return false;
  }
}
