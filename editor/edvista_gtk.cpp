#include "edvista_gtk.h"

#include <glib-unix.h>
#include <glib.h>
#include <malloc.h>

#include <atomic>
#include <csignal>
#include <mutex>

#include "edponte.h"
#include "edwebkit_gtk.h"
#include "webview_c.h"

namespace {

class HostFinestra final : public Host {
 public:
  explicit HostFinestra(std::string ponte) : ponte_(std::move(ponte)) {}

  std::string apri(const WindowConfig& config, const WindowCallbacks& callbacks) override;
  void valuta(const std::string& code, const std::string& expr, Risposta risposta) override;
  void dispatch(std::function<void()> fn) override;
  bool remoto() const override { return remoto_; }

 private:
  static void cbPost(const char* id, const char* req, void* arg);
  static void cbPronta(const char* id, const char* req, void* arg);
  static void cbRisp(const char* id, const char* req, void* arg);
  static gboolean cbSegnale(gpointer arg);
  static gboolean cbGuardia(gpointer arg);

  void rispondi(const char* id) { webview_return(vista_, id, 0, "null"); }
  void messaggio(const std::string& json);
  void pronta();
  void cbAttiva(bool active);

  std::string ponte_;
  webview_t vista_ = nullptr;
  WindowCallbacks gest_;
  WindowConfig sch_;
  bool paginaPronta_ = false;
  bool remoto_ = false;
  bool chiusa_ = false;  // the loop has ended: nothing from the page reaches the controller
  Risposte risposte_;
  PonteNativo nativo_;
  std::function<void(bool)> attiva_;

  // dispatch() may come from any thread while the window closes.
  std::mutex mutexVista_;
  webview_t vistaPerDispatch_ = nullptr;
  std::atomic<bool> aperta_{false};
  std::atomic<bool> chiusuraChiesta_{false};
};

// GTK's software renderer draws every frame of the window through fresh buffers the size of
// the window. Under malloc's defaults they are mapped from the kernel and given back at every
// frame, and faulting their pages in again costs more than the drawing itself (a caret blink, a
// typed key). Kept in the heap, they are reused from frame to frame.
void buffersInHeap() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

// The three signals that close the window as its close button does.
constexpr int kSegnaliChiusura[] = {SIGTERM, SIGINT, SIGHUP};

std::string HostFinestra::apri(const WindowConfig& config, const WindowCallbacks& callbacks) {
  gest_ = callbacks;
  sch_ = config;
  buffersInHeap();
  remoto_ = false;
  paginaPronta_ = false;
  chiusa_ = false;
  chiusuraChiesta_ = false;

  // From here on a closing signal ends the loop as soon as it runs, never the process.
  guint sorgenti[std::size(kSegnaliChiusura)];
  for (std::size_t i = 0; i < std::size(kSegnaliChiusura); ++i)
    sorgenti[i] = g_unix_signal_add(kSegnaliChiusura[i], cbSegnale, this);
  vista_ = webview_create(0, nullptr);
  if (!vista_) {
    for (guint s : sorgenti) g_source_remove(s);
    return "display";
  }

  webview_set_title(vista_, testoGtk(sch_.title).c_str());
  webview_set_size(vista_, 1200, 800, WEBVIEW_HINT_NONE);
  webview_bind(vista_, kFnPost, cbPost, this);
  webview_bind(vista_, kFnPronta, cbPronta, this);
  webview_bind(vista_, kFnRisp, cbRisp, this);
  webview_init(vista_, ponte_.c_str());
  // WebKitGTK already has window.webkit, so the bridge script returns at once there: the
  // native kivBridge handler and the load-finished signal take its place.
  nativo_.messaggio = [this](const std::string& json) { messaggio(json); };
  nativo_.caricata = [this] { pronta(); };
  configuraVista(vista_, &nativo_);
  webview_init(vista_, kPostaEsatta);
  attiva_ = [this](bool active) { cbAttiva(active); };
  configuraFinestra(vista_, &attiva_, sch_.geometry.empty());
  caricaPagina(vista_, sch_.html);

  {
    std::lock_guard<std::mutex> lock(mutexVista_);
    vistaPerDispatch_ = vista_;
    aperta_ = true;
  }
  const guint guardia = g_timeout_add(kTickMs, cbGuardia, this);
  if (!chiusuraChiesta_) webview_run(vista_);
  g_source_remove(guardia);
  {
    std::lock_guard<std::mutex> lock(mutexVista_);
    vistaPerDispatch_ = nullptr;
    aperta_ = false;
  }
  chiusa_ = true;
  for (guint s : sorgenti) g_source_remove(s);

  if (gest_.onClosed) gest_.onClosed();
  webview_destroy(vista_);
  vista_ = nullptr;
  return "";
}

void HostFinestra::valuta(const std::string& code, const std::string& expr, Risposta risposta) {
  if (!vista_ || chiusa_) return;
  const std::uint64_t id = risposte_.attendi(std::move(risposta));
  webview_eval(vista_, codiceValuta(id, code, expr).c_str());
}

void HostFinestra::dispatch(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutexVista_);
  if (!vistaPerDispatch_) return;
  struct Lavoro {
    HostFinestra* host;
    std::function<void()> fn;
  };
  auto* lavoro = new Lavoro{this, std::move(fn)};
  webview_dispatch(
      vistaPerDispatch_,
      [](webview_t, void* arg) {
        std::unique_ptr<Lavoro> l(static_cast<Lavoro*>(arg));
        if (l->host->aperta_) l->fn();
      },
      lavoro);
}

void HostFinestra::cbPost(const char* id, const char* req, void* arg) {
  auto* h = static_cast<HostFinestra*>(arg);
  if (auto testo = testoMessaggio(elementi(req ? req : ""))) h->messaggio(*testo);
  h->rispondi(id);
}

void HostFinestra::cbPronta(const char* id, const char*, void* arg) {
  auto* h = static_cast<HostFinestra*>(arg);
  h->rispondi(id);
  h->pronta();
}

void HostFinestra::cbRisp(const char* id, const char* req, void* arg) {
  auto* h = static_cast<HostFinestra*>(arg);
  h->rispondi(id);
  if (!h->chiusa_) h->risposte_.arriva(elementi(req ? req : ""));
}

gboolean HostFinestra::cbSegnale(gpointer arg) {
  auto* h = static_cast<HostFinestra*>(arg);
  h->chiusuraChiesta_ = true;
  if (h->vista_ && !h->chiusa_) webview_terminate(h->vista_);
  return G_SOURCE_CONTINUE;
}

gboolean HostFinestra::cbGuardia(gpointer arg) {
  auto* h = static_cast<HostFinestra*>(arg);
  if (!h->chiusa_ && h->gest_.onTick) h->gest_.onTick();
  return G_SOURCE_CONTINUE;
}

void HostFinestra::messaggio(const std::string& json) {
  if (!chiusa_ && gest_.onMessage) gest_.onMessage(json);
}

void HostFinestra::pronta() {
  if (paginaPronta_ || chiusa_) return;
  paginaPronta_ = true;
  for (const std::string& script : sch_.scripts) webview_eval(vista_, script.c_str());
  if (gest_.onLoaded) gest_.onLoaded();
}

void HostFinestra::cbAttiva(bool active) {
  if (!chiusa_ && gest_.onFocus) gest_.onFocus(active);
}

}  // namespace

std::unique_ptr<Host> nuovoHostFinestra(std::string ponte) {
  return std::make_unique<HostFinestra>(std::move(ponte));
}

std::string testoGtk(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}
