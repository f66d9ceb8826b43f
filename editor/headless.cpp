// vorn-editor-headless: vorn-editor's own start-up and window controller on a scripted host,
// for tests; it links no GTK or WebKit and is never installed.
//
//   vorn-editor-headless [--lang it|en] --dir FOLDER [NAME]
//   vorn-editor-headless --actions    the names of the window's actions, one a line
//
// Once the start has succeeded, standard input drives the window, one line per event, in
// order (a line ends at LF; a CR stays in it):
//   @pronta        the page is ready (the configured scripts count as evaluated)
//   @blur, @focus  the window loses or gains activation
//   @attendi [MS]  waits, at most MS milliseconds (30000), until no asynchronous run is active
//   @chiudi        the window closes (so does the end of input); exit 0
//   any other line a page message, as read; other "@" lines are refused on standard error
// Standard output gets one line per script the controller evaluates, exactly as passed, and
// nothing else; every evaluation is answered as "no value asked". As in the window, the
// controller's look every kTickMs runs whenever the loop waits (for a line, or in @attendi), so
// a script of its own may come between the answers to two lines.
#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "edavvio.h"
#include "edciclo.h"
#include "edfinestra/finestra.h"

namespace {

constexpr long kAttesaPredefinita = 30000;  // ms

void scriviErrore(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Standard input read on a thread of its own, so that the UI loop keeps delivering
// completions while no line comes; each line wakes the loop with an empty idle source, which
// stays pending until the loop runs it, so no wake-up is ever lost.
class Righe {
 public:
  static void sveglia() { g_idle_add([](gpointer) { return G_SOURCE_REMOVE; }, nullptr); }

  void avvia() {
    std::thread([s = stato_] {
      std::string rest;
      char buf[65536];
      for (;;) {
        ssize_t n = read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        std::lock_guard<std::mutex> lock(s->m);
        if (n <= 0) {
          if (!rest.empty()) s->righe.push_back(std::move(rest));
          s->fine = true;
          sveglia();
          return;
        }
        // Only the bytes just read can end a line: a long line is never searched again.
        std::size_t from = rest.size();
        rest.append(buf, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (auto lf = rest.find('\n', from); lf != std::string::npos;
             lf = rest.find('\n', start)) {
          s->righe.push_back(rest.substr(start, lf - start));
          start = lf + 1;
        }
        if (start == 0) continue;
        rest.erase(0, start);
        sveglia();
      }
    }).detach();
  }

  /// The next line, running the loop meanwhile; nothing at the end of input.
  std::optional<std::string> prossima() {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(stato_->m);
        if (!stato_->righe.empty()) {
          std::string line = std::move(stato_->righe.front());
          stato_->righe.pop_front();
          return line;
        }
        if (stato_->fine) return std::nullopt;
      }
      g_main_context_iteration(nullptr, TRUE);
    }
  }

 private:
  struct Stato {
    std::mutex m;
    std::deque<std::string> righe;
    bool fine = false;
  };
  std::shared_ptr<Stato> stato_ = std::make_shared<Stato>();
};

class HostCopione final : public Host {
 public:
  explicit HostCopione(std::function<bool()> inCorso) : inCorso_(std::move(inCorso)) {}

  std::string apri(const WindowConfig& config, const WindowCallbacks& callbacks) override {
    gest_ = callbacks;
    *aperta_ = true;
    const guint guardia = g_timeout_add(kTickMs, cbGuardia, this);
    righe_.avvia();
    for (;;) {
      consegna();
      std::optional<std::string> line = righe_.prossima();
      rilancia();
      if (!line || *line == "@chiudi") break;
      esegui(*line);
    }
    *aperta_ = false;
    g_source_remove(guardia);
    if (gest_.onClosed) gest_.onClosed();
    return "";
  }

  void valuta(const std::string& code, const std::string&, Risposta risposta) override {
    std::fwrite(code.data(), 1, code.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (risposta) dispatch([risposta] { risposta("", false, ""); });
  }

  void dispatch(std::function<void()> fn) override {
    dispatchSuContesto(nullptr)([this, aperta = aperta_, fn = std::move(fn)] {
      if (!*aperta) return;
      // Nothing may unwind through GLib: the failure is raised again once the loop returns.
      try {
        fn();
      } catch (...) {
        fallito_ = std::current_exception();
      }
    });
  }

  bool remoto() const override { return false; }

 private:
  // Runs whatever completion has arrived.
  void consegna() {
    while (g_main_context_iteration(nullptr, FALSE)) rilancia();
    rilancia();
  }

  static gboolean cbGuardia(gpointer arg) {
    auto* h = static_cast<HostCopione*>(arg);
    if (h->gest_.onTick) h->gest_.onTick();
    return G_SOURCE_CONTINUE;
  }

  void rilancia() {
    if (fallito_) std::rethrow_exception(std::exchange(fallito_, nullptr));
  }

  void esegui(const std::string& line) {
    if (line == "@pronta") {
      if (pronta_) return;
      pronta_ = true;
      if (gest_.onLoaded) gest_.onLoaded();
    } else if (line == "@blur" || line == "@focus") {
      if (gest_.onFocus) gest_.onFocus(line == "@focus");
    } else if (line == "@attendi" || line.starts_with("@attendi ")) {
      std::optional<long> ms = line == "@attendi" ? kAttesaPredefinita : millisecondi(line.substr(9));
      if (!ms) return scriviErrore("headless: riga sconosciuta: " + line + "\n");
      attendi(std::chrono::milliseconds(*ms));
    } else if (line.starts_with("@")) {
      scriviErrore("headless: riga sconosciuta: " + line + "\n");
    } else if (gest_.onMessage) {
      gest_.onMessage(line);
    }
  }

  static std::optional<long> millisecondi(const std::string& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    return std::stol(text);
  }

  void attendi(std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    consegna();
    while (inCorso_()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return scriviErrore("headless: @attendi scaduto\n");
      // A timer wakes the loop at the deadline when no completion comes first.
      GSource* timer = g_timeout_source_new(static_cast<guint>(left.count()));
      g_source_set_callback(timer, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(timer, nullptr);
      g_main_context_iteration(nullptr, TRUE);
      g_source_destroy(timer);
      g_source_unref(timer);
      rilancia();
    }
  }

  std::function<bool()> inCorso_;
  WindowCallbacks gest_;
  Righe righe_;
  bool pronta_ = false;
  std::shared_ptr<std::atomic<bool>> aperta_ = std::make_shared<std::atomic<bool>>(false);
  std::exception_ptr fallito_;
};

class PiattaformaCopione final : public Piattaforma {
 public:
  // The error is on standard error already; there is no box to show it in.
  void mostraErrore(std::string_view, std::string_view) override {}
  // No chooser: a start without --dir fails as one without a display.
  SceltaCartella scegliCartella(std::string_view, std::string_view, std::string_view, const std::string&) override {
    return {};
  }
  Host& host() override { return host_; }
  AsyncRun& corsa() override { return corsa_; }

 private:
  HostCopione host_{[this] { return corsa_.asincronoInCorso(); }};
  AsyncRun corsa_{[this](std::function<void()> fn) { host_.dispatch(std::move(fn)); }};
};

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  // The controller's own table, for the tests that must reach every action.
  if (args == std::vector<std::string>{"--actions"}) {
    for (std::string_view nome : actionNames()) std::printf("%.*s\n", static_cast<int>(nome.size()), nome.data());
    return 0;
  }
  try {
    PiattaformaCopione piattaforma;
    return avviaEditor(args, piattaforma);
  } catch (const std::exception& e) {
    scriviErrore(std::string("headless: ") + e.what() + "\n");
    return 1;
  }
}
