/*
 * Checks that the tool sits beside the program and that the folder can be entered, then builds the
 * page and hands it to the host, which blocks until the window closes. Failed checks return before
 * any window opens. Once the page has loaded, a callback draws it by evaluating a script that
 * carries an empty model, the time and an outcome.
 */
#include "edfinestra.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "edpagina.h"
#include "edtesti.h"

namespace {

int fallisce(Piattaforma& p, const std::string& text) {
  segnalaErrore(p, text + "\n");
  return 2;
}

}  // namespace

int apriFinestra(const EditorOptions& options, Piattaforma& p) {
  std::string own = cartellaProgramma();
  std::string tool = own + "/vorn";
  struct stat st{};
  // A directory can pass the X_OK test too, so the regular-file test has to stand beside it.
  if (stat(tool.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(tool.c_str(), X_OK) != 0)
    return fallisce(p, tx(Tx::toolNotFound, {own}));
  if (stat(options.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fallisce(p, tx(Tx::folderNotFound, {options.dir}));
  // Comes after the stat above: a relative `options.dir` would no longer resolve from inside the
  // folder.
  if (chdir(options.dir.c_str()) != 0) return fallisce(p, tx(Tx::folderNotReadable, {options.dir}));

  const std::string lang(parolaLingua(lingua()));
  WindowConfig config;
  config.title = "vorn-editor: " + options.dir;
  config.html = std::string(paginaHtml());
  // 10 is the length of the marker; a page without it makes `replace` throw std::out_of_range.
  config.html.replace(config.html.find("/*LINGUA*/"), 10, lang);
  config.scripts = {std::string(paginaScript())};
  // Until the folder is read into a model, the page draws the frame with an empty one.
  Host& host = p.host();
  WindowCallbacks callbacks;
  // The references stay valid because `apri` returns only after the window has closed.
  callbacks.onLoaded = [&host, &options, lang] {
    nlohmann::ordered_json model = {{"forma", "vorn-editor-banco"}, {"versione", 1}, {"cartella", options.dir},
                                    {"lingua", lang}, {"riservate", nlohmann::json::array()},
                                    {"profili", nlohmann::json::array()}, {"senza_connettore", nlohmann::json::array()},
                                    {"entita", nlohmann::json::array()}, {"csc", nlohmann::json::array()}};
    nlohmann::ordered_json outcome = {{"ok", true}, {"testo", ""}, {"annulla", ""}};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char time[16];
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    // A folder name that is not UTF-8 must not end the window: its bad bytes show as U+FFFD.
    auto literal = [](const std::string& text) {
      // Dumping a string quotes and escapes it, so JSON text such as {"ok":true} reaches the
      // script as the literal "{\"ok\":true}".
      return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    host.valuta("vornDisegna(" + literal(model.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) + ", " + literal(time) + ", " + literal(outcome.dump()) +
                    ", \"\");",
                "", nullptr);
  };
  if (host.apri(config, callbacks) == "display") return fallisce(p, tx(Tx::noDisplay));
  return 0;
}
