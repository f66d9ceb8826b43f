// Start-up of the window on a folder, and the host's callbacks that are not page messages.
#include <chrono>

#include "edavvio.h"
#include "edfile.h"
#include "edfinestra.h"
#include "edfinestra/finestra.h"
#include "edpagina.h"
#include "edricordi.h"
#include "edtesti.h"
#include "sys.h"

namespace {

// How long a closing window waits for the asynchronous run before killing it.
constexpr std::chrono::milliseconds kAttesaChiusura{3000};

std::string paginaInLingua() {
  const std::string marker = "/*LINGUA*/";
  const std::string_view lang = langCode(lingua);
  std::string html(paginaHtml());
  for (auto at = html.find(marker); at != std::string::npos; at = html.find(marker, at + lang.size()))
    html.replace(at, marker.size(), lang);
  return html;
}

}  // namespace

int apriFinestra(const EditorOptions& options, Piattaforma& p) {
  Finestra finestra(p.host(), p.corsa());
  std::string error = finestra.apriFinestra(options);
  if (error.empty()) return 0;
  segnalaErrore(p, error + "\n");
  return 2;
}

std::string Finestra::apriFinestra(const EditorOptions& options) {
  titoloCartella = options.dir;
  // The tool is looked for first, so a wrong folder never hides a missing tool.
  const std::string own = cartellaProgramma();
  tool.programma = own + "/vorn";
  if (!isExecutableFile(tool.programma)) return tx(Tx::toolNotFound, {own});
  if (!eCartella(options.dir)) return tx(Tx::folderNotFound, {options.dir});
  percorsoCartella = absolutePath(options.dir);
  // From here on every document is named by its bare name. A folder that can be entered but
  // not listed would show as one without documents.
  if (!enterFolder(options.dir) || !dirOpenable(".")) return tx(Tx::folderNotReadable, {options.dir});

  if (std::string error = rileggi(); !error.empty()) return error;
  if (!options.name.empty()) {
    if (fileDiEntita(options.name).empty()) return tx(Tx::entityNotFound, {options.name, options.dir});
    daSelezionare = options.name;
  }

  WindowConfig config;
  config.title = "vorn-editor: " + titoloCartella;
  config.html = paginaInLingua();
  config.scripts = {std::string(paginaScript())};
  WindowCallbacks callbacks;
  // Nothing thrown may unwind into the host's loop.
  callbacks.onMessage = [this](const std::string& text) { alRiparo([&] { alMessaggio(text); }); };
  callbacks.onFocus = [this](bool active) { alRiparo([&] { alCambioFuoco(active); }); };
  callbacks.onLoaded = [this] { alRiparo([&] { allaCaricata(); }); };
  callbacks.onClosed = [this] { alRiparo([&] { allaChiusa(); }); };
  callbacks.onTick = [this] { alRiparo([&] { guardaGiri(true); }); };
  if (host.apri(config, callbacks) == "display") return tx(Tx::noDisplay);
  return "";
}

void Finestra::allaCaricata() {
  if (paginaPronta) return;
  paginaPronta = true;
  // Over a remote display the page drops hover looks and transitions.
  if (host.remoto()) valuta("document.body.classList.add(\"remoto\");");
  std::string modello;
  if (testoModello(modello)) disegna(modello, esitoJson(true, ""));
}

void Finestra::alCambioFuoco(bool active) {
  if (!active) {
    uscitaSegnata = true;
    return;
  }
  if (!uscitaSegnata || !paginaPronta) return;
  uscitaSegnata = false;
  // A round file another program made anew with this window's round is held again at once.
  guardaGiri(false);
  // Only the cheap signature here: the full scan runs when the folder looks different, or
  // when a warning shows, whose cause may be gone with the folder as it was.
  if (avvisoAperto || firmaCartella() != tool.ultimaFirma) rinfresca();
}

void Finestra::allaChiusa() {
  corsa.fermaAsincrono();
  corsa.chiudi(kAttesaChiusura);
}
