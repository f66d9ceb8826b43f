// The page-message intake's own pieces: the success text of an action, the fresh state each
// action starts with, and the guard that keeps anything thrown out of the host's loop. Whole actions are tested through
// vorn-editor-headless (tests/editor/headless).
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ed_test_util.h"
#include "edfinestra/finestra.h"
#include "host_registra.h"

namespace {

using edtest::HostRegistra;

TEST(EdIngresso, SuccessText) {
  struct Row {
    std::vector<std::string> scritti{}, tolti{};
    std::string nota{}, annulla{};
    std::string en;
  };
  const Row rows[] = {
      {.en = "Done."},
      {.nota = "the connectors stay", .en = "Done: the connectors stay"},
      {.annulla = "the undo is gone", .en = "Done: the undo is gone"},
      {.nota = "the round is closed, nothing was written", .annulla = "the undo is gone",
       .en = "Done: the round is closed, nothing was written; the undo is gone"},
      {.tolti = {"c.csc"}, .annulla = "the undo is gone", .en = "removed the file c.csc; the undo is gone"},
      {.scritti = {"a.csc"}, .en = "Files written: a.csc"},
      {.scritti = {"a.csc", "b.csc"}, .tolti = {"c.csc"}, .en = "Files written: a.csc, b.csc; removed the file c.csc"},
      {.tolti = {"c.csc", "d.csc"}, .en = "removed the files c.csc, d.csc"},
      {.scritti = {"a.csc"}, .tolti = {"c.csc"}, .nota = "note", .en = "Files written: a.csc; removed the file c.csc; note"},
      // Two blocks of one document written in turn: the file is named once, where it came first.
      {.scritti = {"Drip.csc", "Garden.csc", "Garden.csc"}, .en = "Files written: Drip.csc, Garden.csc"},
      {.scritti = {"g.csc", "d.csc", "g.csc"}, .en = "Files written: g.csc, d.csc"},
  };
  edtest::LangGuard guard(Lang::English);
  HostRegistra host;
  AsyncRun corsa([](std::function<void()>) {});
  Finestra f(host, corsa);
  for (const Row& r : rows) {
    f.action.scritti = r.scritti;
    f.action.tolti = r.tolti;
    f.action.notaEsito = r.nota;
    f.action.notaAnnulla = r.annulla;
    EXPECT_EQ(f.testoRiuscita(), r.en);
  }
}

TEST(EdIngresso, NothingThrownLeavesACallback) {
  edtest::LangGuard guard(Lang::English);
  HostRegistra host;
  AsyncRun corsa([](std::function<void()>) {});
  Finestra f(host, corsa);
  f.alRiparo([] { throw std::runtime_error("the \"model\" broke"); });
  f.alRiparo([] { throw 7; });
  f.alRiparo([] {});
  EXPECT_EQ(host.scripts, (std::vector<std::string>{R"(vornAvviso("internal error: the \"model\" broke");)",
                                                    R"(vornAvviso("internal error: ?");)"}));
}

// Whatever one action left (written files, its note, its undo records, the text box it asked
// for, the texts it expected), the next one starts without it: it expects what the page shows.
TEST(EdIngresso, EachActionStartsAfresh) {
  edtest::LangGuard guard(Lang::English);
  edtest::Scratch empty;  // a folder without documents: the scan runs no tool
  const std::string before = std::filesystem::current_path();
  ASSERT_EQ(chdir(empty.path().c_str()), 0);
  HostRegistra host;
  AsyncRun corsa([](std::function<void()>) {});
  Finestra f(host, corsa);
  f.action.scritti = {"old.csc"};
  f.action.tolti = {"gone.csc"};
  f.action.notaEsito = "old note";
  f.action.idScritto = "G1";
  f.action.dentroDopo = true;
  f.action.completaEsito = Json{{"stato", "chiuso"}};
  f.action.modifiche = {UndoRecord{"old.csc", "text", "sha256:0", false, false}};
  f.action.rifCasella = TextBoxRef{"csc", "Old", 4, 6};
  f.action.attese = {{"old.csc", "sha256:0"}};
  f.alMessaggio(R"({"azione":"togli_csc","nome":"Pump"})");
  ASSERT_EQ(chdir(before.c_str()), 0);

  ASSERT_FALSE(host.scripts.empty());
  const std::string& s = host.scripts.back();
  const std::string prefix = "vornDisegna(";
  ASSERT_EQ(s.substr(0, prefix.size()), prefix);
  const Json args = Json::parse("[" + s.substr(prefix.size(), s.size() - prefix.size() - 2) + "]");
  EXPECT_EQ(Json::parse(args.at(2).get<std::string>()),
            Json({{"ok", false}, {"testo", tx(Tx::connectorNotInFolder, {"Pump"})}, {"annulla", ""}}));
  EXPECT_TRUE(f.action.scritti.empty() && f.action.tolti.empty() && f.action.modifiche.empty());
  EXPECT_TRUE(f.action.attese.empty());
  EXPECT_TRUE(f.ultima.empty());
}

}  // namespace

namespace {

TEST(EdIngresso, KnownFiles) {
  HostRegistra host;
  AsyncRun corsa([](std::function<void()>) {});
  Finestra f(host, corsa);
  const std::string longName = std::string(116, 'a') + ".csc";  // 120 bytes
  f.caricati = {LoadedFile{"Pump.csc", Json::object()}, LoadedFile{longName, Json::object()},
                LoadedFile{"CON.csc", Json::object()}, LoadedFile{"a:b.csc", Json::object()}};
  struct Row {
    std::string file;
    bool ok;
  };
  const Row rows[] = {
      {.file = "Pump.csc", .ok = true},
      {.file = longName, .ok = true},
      {.file = "pump.csc", .ok = false},   // letter case counts
      {.file = "Tank.csc", .ok = false},   // not loaded
      {.file = "./Pump.csc", .ok = false},
      {.file = "CON.csc", .ok = false},    // a device name, even when loaded
      {.file = "a:b.csc", .ok = false},
      {.file = "Pump.CSC", .ok = false},
      {.file = "", .ok = false},
  };
  for (const Row& r : rows) EXPECT_EQ(f.fileNoto(r.file), r.ok) << r.file;
  // A loaded file at the longest a file name may have: known, whatever the name's letters.
  const std::string longest = std::string(245, 'a') + "\xC3\xA0\xC3\xA0\xC3\xA0.csc";  // 255 bytes
  f.caricati.push_back(LoadedFile{longest, Json::object()});
  EXPECT_TRUE(f.fileNoto(longest)) << "255 bytes";
}

}  // namespace
