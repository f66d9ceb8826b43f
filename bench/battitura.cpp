// Benchmark host (not a test): the editor's real window host on either the editor's own page,
// drawn with a model the controller once drew, or a plain page holding one text field. It
// times what typing costs in the window, for bench/battitura.py:
//   - every key press as it reaches the window (the GTK side, before the web view);
//   - every input event the page handled, and the first animation frame after it (page side,
//     the wall clock of the web process);
//   - every frame that drew the window (from the frame clock's before-paint to its after-paint).
// Usage: vorn-bench-battitura piano|pagina [DRAW_FILE] [LANG]
//   DRAW_FILE holds one `vornDisegna(...);` line as vorn-editor-headless prints it.
// Standard input, one command a line: "campo" prints `campo X Y` (the field's centre in the
// window), "azzera" forgets what was recorded, "rapporto" prints `rapporto JSON`, "fine"
// closes the window. Standard output also gets `pronta` once the page is drawn.
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "edpagina.h"
#include "edvista_gtk.h"
#include <nlohmann/json.hpp>

namespace {

const char* const kPiano = R"HTML(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<title>vorn-editor</title>
<style>body{font:12px sans-serif;margin:8px} input{width:180px}</style>
</head><body><input id="campo" type="text" spellcheck="false" autocomplete="off"></body></html>)HTML";

// Records input events and the animation frame after each; answers the field to type into.
const char* const kSonda = R"JS(
(function () {
  var ora = function () { return performance.timeOrigin + performance.now(); };
  var s = window.__battute = { input: [] };
  document.addEventListener('input', function (ev) {
    var r = { n: String(ev.target.value || '').length, t: ora(), fatto: 0, raf: 0 };
    s.input.push(r);
    requestAnimationFrame(function () { r.raf = ora(); });
  }, true);
  // Added last, in the bubbling phase: runs once the page's own handlers are done.
  document.addEventListener('input', function () {
    var r = s.input[s.input.length - 1];
    r.fatto = ora();
    if (window.__forza) { document.body.offsetHeight; r.layout = ora(); }
  });
  window.__campo = function () {
    var c = document.getElementById('albero-cerca') || document.getElementById('campo');
    var b = c.getBoundingClientRect();
    return Math.round(b.left + b.width / 2) + ' ' + Math.round(b.top + b.height / 2);
  };
})();
)JS";

Host* host = nullptr;
std::vector<double> tasti;                   // key presses reaching the window, ms
std::vector<std::pair<double, double>> dipinti;  // paints of the window: start, end, ms
double inizioDipinto = 0;
bool dipinge = false;
GtkWindow* finestra = nullptr;

double adesso() { return static_cast<double>(g_get_real_time()) / 1000.0; }

void riga(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

gboolean tasto(GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer) {
  tasti.push_back(adesso());
  return FALSE;
}

void osserva() {
  GListModel* tutte = gtk_window_get_toplevels();
  if (g_list_model_get_n_items(tutte) == 0) return;
  finestra = GTK_WINDOW(g_list_model_get_item(tutte, 0));
  g_object_unref(finestra);
  GtkEventController* c = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(c, GTK_PHASE_CAPTURE);
  g_signal_connect(c, "key-pressed", G_CALLBACK(tasto), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(finestra), c);
  // Every frame goes through before-paint and after-paint; only a frame that draws has a paint.
  GdkFrameClock* orologio = gtk_widget_get_frame_clock(GTK_WIDGET(finestra));
  g_signal_connect(orologio, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) {
    inizioDipinto = adesso();
    dipinge = false;
  }), nullptr);
  g_signal_connect(orologio, "paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) { dipinge = true; }), nullptr);
  g_signal_connect(orologio, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) {
    if (dipinge) dipinti.emplace_back(inizioDipinto, adesso());
  }), nullptr);
}

void comando(const std::string& c) {
  if (c == "campo") {
    host->valuta("", "window.__campo()", [](const std::string& t, bool, const std::string&) { riga("campo " + t); });
  } else if (c == "azzera") {
    tasti.clear();
    dipinti.clear();
    host->valuta("window.__battute.input = [];", "", nullptr);
  } else if (c == "rapporto") {
    host->valuta("", "JSON.stringify(window.__battute.input)", [](const std::string& t, bool, const std::string&) {
      nlohmann::json r = {{"tasti", tasti}, {"dipinti", dipinti}, {"input", nlohmann::json::parse(t)}};
      riga("rapporto " + r.dump());
    });
  } else if (c == "fine" && finestra != nullptr) {
    gtk_window_close(finestra);
  }
}

gboolean leggi(GIOChannel* canale, GIOCondition, gpointer) {
  gchar* linea = nullptr;
  gsize lunga = 0;
  if (g_io_channel_read_line(canale, &linea, &lunga, nullptr, nullptr) != G_IO_STATUS_NORMAL) return G_SOURCE_REMOVE;
  std::string c(linea, lunga);
  g_free(linea);
  while (!c.empty() && (c.back() == '\n' || c.back() == '\r')) c.pop_back();
  comando(c);
  return G_SOURCE_CONTINUE;
}

std::string testoDi(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string modo = argc > 1 ? argv[1] : "";
  if ((modo != "piano" && modo != "pagina") || (modo == "pagina" && argc < 3)) {
    std::fprintf(stderr, "usage: vorn-bench-battitura piano|pagina [DRAW_FILE] [LANG]\n");
    return 2;
  }
  auto h = nuovoHostFinestra(std::string(paginaPonte()));
  host = h.get();
  WindowConfig config;
  config.title = "vorn-editor: battitura";
  config.geometry = "1200x800";
  if (modo == "piano") {
    config.html = kPiano;
    config.scripts = {kSonda};
  } else {
    std::string html(paginaHtml());
    const std::string segno = "/*LINGUA*/";
    html.replace(html.find(segno), segno.size(), argc > 3 ? argv[3] : "en");
    config.html = html;
    config.scripts = {std::string(paginaScript()), kSonda, testoDi(argv[2])};
  }
  WindowCallbacks cb;
  cb.onLoaded = [] {
    osserva();
    GIOChannel* canale = g_io_channel_unix_new(0);
    g_io_add_watch(canale, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), leggi, nullptr);
    // The first draw lays out in the next frames: say ready once they are past.
    g_timeout_add(1500, [](gpointer) -> gboolean {
      riga("pronta");
      return G_SOURCE_REMOVE;
    }, nullptr);
  };
  return host->apri(config, cb).empty() ? 0 : 2;
}
