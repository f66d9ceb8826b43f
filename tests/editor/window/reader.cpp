// Test-only program: vorn-editor itself (the same start, controller, page and window host),
// whose host also reads back what the page drew, through the same evaluation the controller
// uses. Once the page is loaded it reads, every half second, the entity tree's rows, the
// status bar and the heading's path, and prints each reading that differs from the one before:
//   modello JSON    {"albero": [[level, label, missing], ...], "chip", "stato", "percorso"}
//   errore TEXT     the evaluation failed
// finestra.py's "cartella" test waits for the reading it expects.
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "edavvio.h"
#include "edavvio_gtk.h"
#include "edfin.h"

namespace {

// One JSON text of what the page shows: each tree row's level, label and missing-part line,
// the status bar's chip and message, and the heading's path.
const char* const kReading = R"JS(JSON.stringify({
  albero: Array.from(document.querySelectorAll('#albero [role=treeitem]')).map(function (r) {
    var manca = r.querySelector('.manca-riga');
    return [Number(r.getAttribute('aria-level')), r.querySelector('.etichetta').textContent,
            manca ? manca.textContent : ''];
  }),
  chip: document.getElementById('stato-chip').textContent,
  stato: document.getElementById('stato-msg').textContent,
  percorso: document.getElementById('percorso').textContent
}))JS";

class ReadingHost : public Host {
 public:
  explicit ReadingHost(Host& real) : real_(real) {}

  std::string apri(const WindowConfig& config, const WindowCallbacks& callbacks) override {
    WindowCallbacks mine = callbacks;
    mine.onLoaded = [this, loaded = callbacks.onLoaded] {
      if (loaded) loaded();
      g_timeout_add(500, [](gpointer self) -> gboolean {
        static_cast<ReadingHost*>(self)->read();
        return G_SOURCE_CONTINUE;
      }, this);
    };
    return real_.apri(config, mine);
  }
  void valuta(const std::string& code, const std::string& expr, Risposta risposta) override {
    real_.valuta(code, expr, std::move(risposta));
  }
  void dispatch(std::function<void()> fn) override { real_.dispatch(std::move(fn)); }
  bool remoto() const override { return real_.remoto(); }

 private:
  void read() {
    real_.valuta("", kReading, [this](const std::string& text, bool ok, const std::string& error) {
      std::string line = ok ? "modello " + text : "errore " + error;
      if (line == last_) return;
      last_ = line;
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    });
  }

  Host& real_;
  std::string last_;
};

class ReadingPlatform : public PiattaformaGtk {
 public:
  Host& host() override {
    if (!reading_) reading_ = std::make_unique<ReadingHost>(PiattaformaGtk::host());
    return *reading_;
  }

 private:
  std::unique_ptr<ReadingHost> reading_;
};

}  // namespace

// As editor/editor.cpp.
int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  g_set_prgname("vorn-editor");
  std::vector<std::string> args(argv + 1, argv + argc);
  ReadingPlatform platform;
  return avviaEditor(args, platform);
}
