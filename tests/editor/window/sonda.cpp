// Test-only program: opens the editor's real window host on a small test page and prints what
// reaches the host, one line per event, for finestra.py to check:
//   messaggio TEXT        a page message, exactly as the host received it
//   caricata              the page's first ready signal (after the page script ran)
//   risposta NAME JSON    the answer [text, ok, error] of the evaluation NAME
//   finestre N            top-level windows once every answer is in
//   pronta                the window is ready for the screenshot
//   menu-mostrato         a context menu got past the lock-down
//   chiusa                the window closed (onClosed)
//   apri RESULT           what apri returned
// With --chiudi the program closes its own window as the close button would.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "edpagina.h"
#include "edvista_gtk.h"
#include <nlohmann/json.hpp>

namespace {

const char* const kPagina = R"HTML(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<title>sonda</title>
<style>body{font:20px sans-serif;background:#1d2430;color:#e8eef6;margin:30px} a{color:#9cf}</style>
</head><body><h1>vorn-editor: window test</h1>
<p id="stato">loaded, page script not evaluated</p>
<p><a id="nuova" href="about:blank" target="_blank">a link with a target</a></p>
<p><a id="via" href="about:blank">a plain link</a></p>
</body></html>)HTML";

// Evaluated once at the first ready signal: posts two messages, signals ready again, and tries
// to open windows and to navigate away.
const char* const kScript = R"JS(
window.__valutata = (window.__valutata || 0) + 1;
document.getElementById('stato').textContent = 'page script evaluated';
var k = window.webkit.messageHandlers.kivBridge;
k.postMessage({z: 1, a: 2, m: {y: [1, 2.5, 'x'], b: null}, e: '\u2028', t: 'è “ok”'});
k.postMessage({azione: 'annulla'});
window.__kivPronta('');
try { window.open('about:blank'); } catch (e) {}
document.getElementById('nuova').click();
document.getElementById('via').click();
setTimeout(function () { location.href = 'about:blank'; }, 50);
)JS";

struct Valutazione {
  const char* nome;
  const char* code;
  const char* expr;
};

// The last one is answered last and closes the table; "sintassi" never answers.
const std::vector<Valutazione> kValutazioni = {
    {"valore", "var x = 6;", "x * 7"},
    {"senza-valore", "window.__y = 1;", ""},
    {"lancia-testo", "throw 'rotto';", ""},
    {"lancia-oggetto", "throw {a: 1};", ""},
    {"lancia-errore", "throw new Error('guasto');", ""},
    {"lancia-vuoto", "throw '';", ""},
    {"errore-vuoto", "throw new Error();", ""},
    {"sintassi", "(", ""},
    {"valutata", "", "window.__valutata"},
    {"indirizzo", "", "location.href"},
    {"titolo", "", "document.title"},
};

Host* host = nullptr;
bool chiudi = false;
std::size_t risposte = 0;

void riga(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

GtkWindow* finestra() {
  GListModel* tutte = gtk_window_get_toplevels();
  if (g_list_model_get_n_items(tutte) == 0) return nullptr;
  auto* w = GTK_WINDOW(g_list_model_get_item(tutte, 0));
  g_object_unref(w);  // GTK keeps its own reference to a shown window
  return w;
}

gboolean menuMostrato(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, gpointer) {
  riga("menu-mostrato");
  return FALSE;
}

// Reached only when no earlier handler stopped the signal.
void osservaMenu() {
  GtkWindow* w = finestra();
  GtkWidget* figlio = w ? gtk_window_get_child(w) : nullptr;
  if (figlio && WEBKIT_IS_WEB_VIEW(figlio))
    g_signal_connect_after(figlio, "context-menu", G_CALLBACK(menuMostrato), nullptr);
  else
    riga("vista-non-trovata");
}

void valuta() {
  const std::size_t attese = kValutazioni.size() - 1;  // all but "sintassi"
  for (const Valutazione& v : kValutazioni) {
    std::string nome = v.nome;
    host->valuta(v.code, v.expr, [nome, attese](const std::string& t, bool ok, const std::string& e) {
      riga("risposta " + nome + " " + nlohmann::json::array({t, ok, e}).dump());
      if (++risposte == attese) {
        riga("finestre " + std::to_string(g_list_model_get_n_items(gtk_window_get_toplevels())));
        riga("pronta");
      }
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  chiudi = argc > 1 && std::strcmp(argv[1], "--chiudi") == 0;
  auto h = nuovoHostFinestra(std::string(paginaPonte()));
  host = h.get();
  WindowConfig config;
  config.title = "vorn-editor: sonda";
  config.html = kPagina;
  config.scripts = {kScript};
  config.geometry = "1200x800";
  WindowCallbacks cb;
  cb.onMessage = [](const std::string& m) { riga("messaggio " + m); };
  cb.onFocus = [](bool attiva) { riga(attiva ? "fuoco 1" : "fuoco 0"); };
  cb.onLoaded = [] {
    riga("caricata");
    osservaMenu();
    if (chiudi) {
      g_timeout_add(300, [](gpointer) -> gboolean {
        if (GtkWindow* w = finestra()) gtk_window_close(w);
        return G_SOURCE_REMOVE;
      }, nullptr);
      return;
    }
    // Let the page's navigation and window attempts play out before asking.
    g_timeout_add(1500, [](gpointer) -> gboolean {
      valuta();
      return G_SOURCE_REMOVE;
    }, nullptr);
  };
  cb.onClosed = [] { riga("chiusa"); };
  std::string esito = host->apri(config, cb);
  riga("apri " + (esito.empty() ? std::string("ok") : esito));
  return esito.empty() ? 0 : 2;
}
