// Test-only program: vorn-editor itself (the same start, controller, page and window host),
// whose host also reads back what the page drew, through the same evaluation the controller
// uses. Once the page is loaded it reads, every half second, the entity tree's rows, the
// status bar and the heading's path, and prints each reading that differs from the one before:
//   modello JSON    {"albero": [[level, label, missing], ...], "chip", "stato", "percorso"}
//   errore TEXT     the evaluation failed
// finestra.py's "cartella" test waits for the reading it expects.
// It also evaluates, once the page is loaded, each line "N EXPRESSION" of its standard input
// and prints the answer on a line of its own, so that a test clicks and types only once the
// page shows what it is about to click:
//   valore N JSON   the expression's value
//   errore N TEXT   the evaluation failed
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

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
      g_unix_fd_add(STDIN_FILENO, G_IO_IN, [](int fd, GIOCondition, gpointer self) -> gboolean {
        return static_cast<ReadingHost*>(self)->ask(fd) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      }, this);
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
  // Reads what stdin holds and evaluates each whole line; false at its end.
  bool ask(int fd) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      const std::size_t space = line.find(' ');
      const std::string id = line.substr(0, space);
      const std::string expr = space == std::string::npos ? "" : line.substr(space + 1);
      real_.valuta("", expr, [id](const std::string& text, bool ok, const std::string& error) {
        std::printf("%s %s %s\n", ok ? "valore" : "errore", id.c_str(), (ok ? text : error).c_str());
        std::fflush(stdout);
      });
    }
    return true;
  }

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
  std::string pending_;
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
