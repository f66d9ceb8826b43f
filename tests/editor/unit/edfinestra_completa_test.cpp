// The refine panel's runs without the tool: the report a finished step sends the page, and
// the steps started against small scripts in the tool's place (what they are given, how a
// stop or a failed start ends). Whole rounds with the real vorn are tested through
// vorn-editor-headless (tests/editor/headless/test_completa.py).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ed_test_util.h"
#include "edfinestra/finestra.h"
#include "host_registra.h"

namespace {

using namespace std::chrono_literals;
using edtest::HostRegistra;

// A UI loop of the test's own: the run's end is queued here and runs only when the test
// turns the loop, as it would on the window's thread.
class Coda {
 public:
  Dispatch dispatch() {
    return [this](std::function<void()> fn) {
      std::lock_guard<std::mutex> lock(m_);
      fns_.push_back(std::move(fn));
    };
  }
  /// Runs queued work until `pred` holds; false after `limit`.
  bool finche(const std::function<bool()>& pred, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> lock(m_);
        if (!fns_.empty()) {
          fn = std::move(fns_.front());
          fns_.pop_front();
        }
      }
      if (fn)
        fn();
      else
        std::this_thread::sleep_for(2ms);
    }
    return true;
  }

 private:
  std::mutex m_;
  std::deque<std::function<void()>> fns_;
};

Json blocco(const std::string& tipo, const std::string& nome) {
  return Json{{"tipo", tipo}, {"nome", nome}, {"intestazione_valida", true}};
}

class EdCompleta : public ::testing::Test {
 protected:
  EdCompleta() {
    f.caricati = {LoadedFile{"-x.csc", Json{{"blocchi", Json::array({blocco("ENTITY", "Orto")})}}},
                  LoadedFile{"Pump.csc", Json{{"blocchi", Json::array({blocco("CSC", "Pump")})}}}};
    f.tool.programma = strumento("eco",
                                 "#!" VORN_PYTHON "\n"
                                 "import json, sys\n"
                                 "print(json.dumps({'forma': 'vorn-giro', 'argv': sys.argv[1:],"
                                 " 'input': sys.stdin.read()}))\n");
  }

  // An executable script in the scratch folder.
  std::string strumento(const std::string& nome, const std::string& testo) {
    const std::string path = scratch.write(nome, testo);
    chmod(path.c_str(), 0755);
    return path;
  }

  // Sends one page message and waits for the report it ends with.
  Json passo(const std::string& message) {
    const std::size_t before = host.scripts.size();
    f.alMessaggio(message);
    EXPECT_TRUE(coda.finche([&] { return host.scripts.size() > before; })) << message;
    return ultimo();
  }

  // The last report sent to the page.
  Json ultimo() {
    if (host.scripts.empty()) return nullptr;
    const std::string& s = host.scripts.back();
    const std::string prefix = "vornCompleta(";
    EXPECT_EQ(s.substr(0, prefix.size()), prefix);
    EXPECT_EQ(s.substr(s.size() - 2), ");");
    return Json::parse(Json::parse(s.substr(prefix.size(), s.size() - prefix.size() - 2)).get<std::string>());
  }

  edtest::LangGuard english{Lang::English};
  edtest::Scratch scratch;
  // The window's folder is the current one: the scratch folder, so that runs of these tests at
  // once never see each other's rounds as held by another window.
  struct InFolder {
    explicit InFolder(const std::string& folder) : before(std::filesystem::current_path()) {
      std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(before); }
    std::filesystem::path before;
  } inFolder{scratch.path()};
  HostRegistra host;
  Coda coda;
  AsyncRun corsa{coda.dispatch()};
  Finestra f{host, corsa};
};

TEST_F(EdCompleta, ReportOfAFinishedStep) {
  const std::string giro = R"({"forma": "vorn-giro", "versione": 1, "z": 1, "a": [true]})";
  struct Row {
    int tempo, codice;
    std::string out, err{};
    bool fermato = false;
    std::string want;
  };
  const Row rows[] = {
      {.tempo = 1, .codice = 0, .out = giro + "\n", .err = "", .want = R"({"tempo":1,"codice":0,"errore":"","fermato":false,"uscita":{"forma":"vorn-giro","versione":1,"z":1,"a":[true]}})"},
      // Only the line feeds at the end go; a carriage return stays.
      {.tempo = 2, .codice = 4, .out = "", .err = "the model failed\r\n\n", .want = R"({"tempo":2,"codice":4,"errore":"the model failed\r","fermato":false,"uscita":null})"},
      {.tempo = 0, .codice = 130, .out = "", .err = "\n stopped \n", .fermato = true, .want = R"({"tempo":0,"codice":130,"errore":"\n stopped ","fermato":true,"uscita":null})"},
      {.tempo = 1, .codice = 1, .out = R"({"forma": "vorn-check"})", .want = R"({"tempo":1,"codice":1,"errore":"","fermato":false,"uscita":null})"},
      {.tempo = 1, .codice = 1, .out = R"({"forma": 1})", .want = R"({"tempo":1,"codice":1,"errore":"","fermato":false,"uscita":null})"},
      {.tempo = 1, .codice = 1, .out = R"(["vorn-giro"])", .want = R"({"tempo":1,"codice":1,"errore":"","fermato":false,"uscita":null})"},
      {.tempo = 1, .codice = 1, .out = giro + "\n" + giro, .want = R"({"tempo":1,"codice":1,"errore":"","fermato":false,"uscita":null})"},
      {.tempo = 1, .codice = 2, .out = "usage: vorn", .err = "bad \xE9\n", .want = "{\"tempo\":1,\"codice\":2,\"errore\":\"bad \xEF\xBF\xBD\",\"fermato\":false,\"uscita\":null}"},
  };
  for (const Row& r : rows) {
    host.scripts.clear();
    f.refFermato = r.fermato;
    f.consegnaRefine(r.tempo, r.codice, r.out, r.err);
    ASSERT_EQ(host.scripts.size(), 1u);
    EXPECT_EQ(host.scripts[0], "vornCompleta(" + letterale(r.want) + ");") << r.out;
  }
}

TEST_F(EdCompleta, EachStepRunsTheToolWithItsArguments) {
  struct Row {
    std::string message;
    int tempo;
    std::vector<std::string> argv;
    std::string input{};
  };
  const Row rows[] = {
      {.message = R"({"azione":"completa_avvia","tipo":"csc","nome":"Pump"})", .tempo = 1,
       .argv = {"--lang", "en", "refine", "--json", "Pump.csc", "--csc", "Pump"}},
      {.message = R"({"azione":"completa_avvia","tipo":"csc","nome":"Pump","modello":"accurato"})", .tempo = 1,
       .argv = {"--lang", "en", "refine", "--json", "Pump.csc", "--csc", "Pump", "--modello", "accurato"}},
      // A file name that looks like an option goes to the tool as a path.
      {.message = R"({"azione":"completa_riprendi","tipo":"entita","nome":"Orto"})", .tempo = 0,
       .argv = {"--lang", "en", "refine", "--json", "./-x.csc", "--csc", "Orto", "--show"}},
      {.message = R"({"azione":"completa_risposte","tipo":"csc","nome":"Pump","risposte":[{"n":2,"testo":"è \"x\""},{"n":1,"scelta":2}]})",
       .tempo = 2,
       .argv = {"--lang", "en", "refine", "--json", "--answers", "Pump.csc"},
       .input = R"({"risposte":[{"n":2,"testo":"è \"x\""},{"n":1,"scelta":2}]})"},
  };
  for (const Row& r : rows) {
    const Json report = passo(r.message);
    EXPECT_EQ(report["tempo"], r.tempo) << r.message;
    EXPECT_EQ(report["codice"], 0) << r.message;
    EXPECT_EQ(report["uscita"]["argv"], Json(r.argv)) << r.message;
    EXPECT_EQ(report["uscita"]["input"], r.input) << r.message;
    EXPECT_FALSE(corsa.asincronoInCorso());
  }
}

TEST_F(EdCompleta, ABlockInNoFileEndsAtOnce) {
  f.refFermato = true;
  f.alMessaggio(R"({"azione":"completa_avvia","tipo":"entita","nome":"Pump"})");
  EXPECT_FALSE(corsa.asincronoInCorso());
  ASSERT_EQ(host.scripts.size(), 1u);
  EXPECT_EQ(ultimo(), Json::parse(R"({"tempo":1,"codice":255,"errore":"I cannot find Pump in the folder","fermato":false,"uscita":null})"));

  // Italian too, and a step that would be tempo 2 still reports 1.
  edtest::LangGuard italian{Lang::Italian};
  f.alMessaggio(R"({"azione":"completa_risposte","tipo":"csc","nome":"Tank","risposte":[]})");
  EXPECT_EQ(ultimo()["errore"], "non trovo Tank nella cartella");
  EXPECT_EQ(ultimo()["tempo"], 1);
}

TEST_F(EdCompleta, AToolThatCannotStart) {
  f.tool.programma = (scratch / "manca") + "/vorn";
  f.alMessaggio(R"({"azione":"completa_riprendi","tipo":"csc","nome":"Pump"})");
  EXPECT_FALSE(corsa.asincronoInCorso());
  EXPECT_EQ(ultimo(), Json({{"tempo", 0}, {"codice", 255}, {"errore", f.tool.programma + " (error 2)"},
                            {"fermato", false}, {"uscita", nullptr}}));
}

TEST_F(EdCompleta, StopOfARunningStep) {
  const std::string pronto = scratch / "pronto";
  const std::string diesOfIt = "#!" VORN_PYTHON "\nimport signal, time\n"
                                "signal.signal(signal.SIGINT, signal.SIG_DFL)\nopen('";
  struct Row {
    std::string script;
    bool stop;     // the person asks to stop; otherwise the interrupt comes from elsewhere
    int codice;
    std::string errore;
  };
  const Row rows[] = {
      // Dies of the interrupt without handling it: stopped, or ended without a word. Ready only
      // once the interrupt would end it: a shell script that marks itself ready and then runs
      // sleep takes an interrupt between the two as its own and loses it at the exec.
      {.script = diesOfIt + pronto + "', 'w').close()\ntime.sleep(30)\n", .stop = true, .codice = 130, .errore = ""},
      {.script = diesOfIt + pronto + "', 'w').close()\ntime.sleep(30)\n", .stop = false, .codice = 255,
       .errore = "vorn ended without a message (signal 2)"},
      // Handles it and says so with its own code.
      {.script = "#!" VORN_PYTHON "\nimport signal, sys, time\n"
                 "signal.signal(signal.SIGINT, lambda *a: sys.exit(3))\n"
                 "open('" + pronto + "', 'w').close()\ntime.sleep(30)\n",
       .stop = true, .codice = 3, .errore = ""},
  };
  for (const Row& r : rows) {
    std::filesystem::remove(pronto);
    f.tool.programma = strumento("lento", r.script);
    host.scripts.clear();
    f.alMessaggio(R"({"azione":"completa_avvia","tipo":"csc","nome":"Pump"})");
    ASSERT_TRUE(corsa.asincronoInCorso());
    ASSERT_TRUE(coda.finche([&] { return std::filesystem::exists(pronto); }));
    // While it runs, only the stop is taken.
    f.alMessaggio(R"({"azione":"completa_riprendi","tipo":"csc","nome":"Pump"})");
    f.alMessaggio(R"({"azione":"annulla"})");
    EXPECT_TRUE(host.scripts.empty());
    if (r.stop)
      f.alMessaggio(R"({"azione":"completa_ferma"})");
    else
      corsa.fermaAsincrono();
    ASSERT_TRUE(coda.finche([&] { return !host.scripts.empty(); }));
    EXPECT_EQ(ultimo(), Json({{"tempo", 1}, {"codice", r.codice}, {"errore", r.errore}, {"fermato", r.stop},
                              {"uscita", nullptr}}))
        << r.script;
    EXPECT_FALSE(corsa.asincronoInCorso());
  }
  // With no run, the stop does nothing.
  host.scripts.clear();
  f.refFermato = false;
  f.alMessaggio(R"({"azione":"completa_ferma"})");
  EXPECT_FALSE(f.refFermato);
  EXPECT_TRUE(host.scripts.empty());
}

TEST_F(EdCompleta, TheNextStepStartsUnstopped) {
  f.refFermato = true;
  const Json report = passo(R"({"azione":"completa_avvia","tipo":"csc","nome":"Pump"})");
  EXPECT_EQ(report["fermato"], false);
}

}  // namespace
