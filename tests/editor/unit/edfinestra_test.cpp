// The window controller's own pieces: script literals, the documents of a folder with their
// signature, digest and fingerprint, and the outcome that goes with a draw. The controller
// as a whole is tested through vorn-editor-headless (tests/editor/headless).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ed_test_util.h"
#include "edfinestra/finestra.h"
#include "fixture.h"
#include "host_registra.h"
#include "tests/permissions.h"

namespace {

using namespace std::string_literals;

TEST(EdFinestra, ScriptLiterals) {
  struct Row {
    std::string text;
    std::string want;
  };
  const std::vector<Row> rows = {
      {.text = "", .want = R"("")"},
      {.text = R"(say "hi" \ bye)", .want = R"("say \"hi\" \\ bye")"},
      {.text = "a\nb\tc\r\x01\x1f\x7f", .want = "\"a\\nb\\tc\\r\\u0001\\u001f\x7f\""},
      {.text = "è “ok” 🙂", .want = "\"è “ok” 🙂\""},
      {.text = "a\u2028b\u2029c", .want = R"("a\u2028b\u2029c")"},
      {.text = "\xe9t\xe9", .want = "\"\xEF\xBF\xBDt\xEF\xBF\xBD\""},  // not UTF-8: U+FFFD
      {.text = "a\0b"s, .want = R"("a\u0000b")"},
  };
  for (const Row& r : rows) EXPECT_EQ(letterale(r.text), r.want) << r.text;
  EXPECT_EQ(chiamata("vornAvviso", {"x"}), R"(vornAvviso("x");)");
  EXPECT_EQ(chiamata("vornDisegna", {"{}", "10:00:00", "", ""}), R"(vornDisegna("{}", "10:00:00", "", "");)");
}

TEST(EdFinestra, DocumentsOfAFolder) {
  edtest::Scratch dir;
  std::string f = dir.mkdir("f");
  dir.write("f/a.csc", "alpha\n");
  dir.write("f/B.csc", "beta");
  dir.write("f/y.CSC", "not a document");
  dir.write("f/note.txt", "not a document");
  dir.mkdir("f/x.csc");
  ASSERT_EQ(mkfifo((f + "/z.csc").c_str(), 0600), 0);
  dir.write("other/g.txt", "gamma");
  std::filesystem::create_symlink("../other/g.txt", f + "/l.csc");
  std::filesystem::create_symlink("nowhere", f + "/d.csc");

  EXPECT_EQ(documenti(f), (std::vector<std::string>{"B.csc", "a.csc", "l.csc"}));
  EXPECT_EQ(documenti(dir / "missing"), std::vector<std::string>{});

  // The digest's bytes: language, then name, length and the fingerprint of the content of
  // each document; the state names each document's fingerprint.
  FolderFingerprints fingerprints;
  const FolderState state = fingerprints.read("en", f);
  auto entry = [](const std::string& name, const std::string& text) {
    return name + "\0"s + std::to_string(text.size()) + "\0"s + improntaDi(text) + "\0"s;
  };
  const std::string bytes = "en\0"s + entry("B.csc", "beta") + entry("a.csc", "alpha\n") + entry("l.csc", "gamma");
  EXPECT_EQ(state.documents.digest, improntaDi(bytes));
  EXPECT_EQ(state.documents.lingua, "en");
  EXPECT_EQ(state.documents.fingerprints,
            (std::map<std::string, std::string>{{"B.csc", improntaDi("beta")},
                                                {"a.csc", improntaDi("alpha\n")},
                                                {"l.csc", improntaDi("gamma")}}));
  EXPECT_EQ(state.names, documenti(f));
  EXPECT_EQ(state.signature, firmaCartella(f));
  EXPECT_NE(fingerprints.read("it", f).documents.digest, state.documents.digest);
  EXPECT_EQ(FolderFingerprints().read("en", dir.mkdir("empty")).documents.digest,
            improntaDi("en\0"s));

  // Signature: "name|mtime|size", the time with its fractions of a second.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 250000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, (f + "/a.csc").c_str(), times, 0), 0);
  std::string firma = firmaCartella(f);
  auto lines = std::count(firma.begin(), firma.end(), '\n');
  EXPECT_EQ(lines, 2) << firma;
  EXPECT_NE(firma.find("\na.csc|1700000000.25|6\n"), std::string::npos) << firma;
  EXPECT_TRUE(firma.starts_with("B.csc|")) << firma;
  EXPECT_TRUE(firma.ends_with("|5")) << firma;
  EXPECT_EQ(firmaCartella(dir / "empty"), "");
  times[1].tv_nsec = 500000000;
  ASSERT_EQ(utimensat(AT_FDCWD, (f + "/a.csc").c_str(), times, 0), 0);
  EXPECT_NE(firmaCartella(f), firma) << "half a second later is another signature";

  std::string text;
  EXPECT_FALSE(leggiTutto(f + "/z.csc", text)) << "a FIFO is never read";
  EXPECT_TRUE(leggiTutto(f + "/l.csc", text));
  EXPECT_EQ(text, "gamma");
}

// A document is read again only when its file's identity or status changed, or when it was
// modified within a second of its last reading: a change the status cannot show is seen too.
TEST(EdFinestra, FingerprintsAreReadAgainOnlyWhenTheFileMayHaveChanged) {
  edtest::Scratch dir;
  const std::string f = dir.mkdir("f");
  auto setTime = [&](const std::string& name, struct timespec when) {
    struct timespec times[2] = {{0, UTIME_OMIT}, when};
    ASSERT_EQ(utimensat(AT_FDCWD, (f + "/" + name).c_str(), times, 0), 0);
  };
  const struct timespec old = {1700000000, 123456789};
  for (const char* name : {"a.csc", "b.csc", "c.csc"}) {
    dir.write("f/"s + name, name);
    setTime(name, old);
  }
  // Only a status older than a second is trusted: the files are left to age.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  FolderFingerprints fingerprints;
  const FolderState first = fingerprints.read("en", f);
  EXPECT_EQ(fingerprints.readCount(), 3u);
  EXPECT_EQ(fingerprints.read("en", f).documents.digest, first.documents.digest);
  EXPECT_EQ(fingerprints.readCount(), 0u) << "nothing changed: nothing read";

  // Replaced by another file (a new inode), removed, added.
  dir.write("f/tmp", "C.csc");
  setTime("tmp", old);
  ASSERT_EQ(std::rename((f + "/tmp").c_str(), (f + "/c.csc").c_str()), 0);
  std::filesystem::remove(f + "/b.csc");
  dir.write("f/d.csc", "d");
  FolderState now = fingerprints.read("en", f);
  EXPECT_EQ(fingerprints.readCount(), 2u) << "c.csc and d.csc";
  EXPECT_EQ(now.names, (std::vector<std::string>{"a.csc", "c.csc", "d.csc"}));
  EXPECT_EQ(now.documents.fingerprints.at("c.csc"), improntaDi("C.csc"));

  // Same size, the same modification time to the nanosecond: the signature cannot see it,
  // the change time can. Changed within the second, it is read at every reading for a while.
  dir.write("f/a.csc", "A.csc");
  setTime("a.csc", old);
  now = fingerprints.read("en", f);
  EXPECT_EQ(now.documents.fingerprints.at("a.csc"), improntaDi("A.csc"));
  EXPECT_NE(now.documents.digest, first.documents.digest);
  EXPECT_EQ(firmaCartella(f).substr(0, first.signature.find('\n')),
            first.signature.substr(0, first.signature.find('\n')));
  fingerprints.read("en", f);
  EXPECT_GE(fingerprints.readCount(), 1u) << "too recent to trust";
}

// A folder that cannot be listed is no empty folder: the state says why, with no documents,
// and its signature is one that no listing gives.
TEST(EdFinestra, AFolderThatCannotBeListed) {
  edtest::Scratch dir;
  FolderFingerprints fingerprints;
  const FolderState gone = fingerprints.read("en", dir / "gone");
  EXPECT_EQ(gone.unreadable, "No such file or directory");
  EXPECT_EQ(gone.names, std::vector<std::string>{});
  EXPECT_EQ(firmaCartella(dir / "gone"), "?");
  EXPECT_EQ(fingerprints.read("en", dir.mkdir("empty")).unreadable, "");
  EXPECT_EQ(firmaCartella(dir / "empty"), "");
}

// Root lists any folder: ctest runs this suite without root's capabilities.
TEST(EdFinestraUnprivileged, AFolderThatCannotBeListed) {
  edtest::Scratch dir;
  if (!permissions::bindThisProcess(dir.path())) GTEST_SKIP() << permissions::kSkipReason;
  const std::string hidden = dir.mkdir("hidden");
  dir.write("hidden/a.csc", "alpha\n");
  ASSERT_EQ(chmod(hidden.c_str(), 0111), 0);
  EXPECT_EQ(FolderFingerprints().read("en", hidden).unreadable, "Permission denied");
  EXPECT_EQ(firmaCartella(hidden), "?");
  ASSERT_EQ(chmod(hidden.c_str(), 0700), 0);
}

// The editor's fingerprint is the tool's "impronta" of the same bytes.
TEST(EdFinestra, FingerprintIsTheToolsImpronta) {
  for (const char* name : {"Garden", "Bed", "Water"}) {
    edtest::Fixture fx = edtest::loadFixture("garden", name);
    EXPECT_EQ(improntaDi(fx.text), str(fx.report, "impronta")) << name;
  }
  for (const char* name : {"Sides", "Spaced"}) {
    edtest::Fixture fx = edtest::loadFixture("structure", name);
    EXPECT_EQ(improntaDi(fx.text), str(fx.report, "impronta")) << name;
  }
}

// A new document's name leaves room for its undo, dialogue and round files and for the
// temporary files that write them: FILE.csc.dialogo.tmp<pid>-<n> is the longest.
TEST(EdFinestra, NameLengthRefusal) {
  const std::string longest(225, 'N'), past(246, 'N');
  struct Row {
    std::string nome;
    std::size_t limit;
    std::string want;
  };
  const std::vector<Row> rows = {
      {.nome = std::string(64, 'N'), .limit = 255, .want = ""},
      {.nome = longest, .limit = 255, .want = ""},
      {.nome = longest + "N", .limit = 255, .want = tx(Tx::nameTooLongForFolder, {longest + "N", "225"})},
      {.nome = past, .limit = 255, .want = tx(Tx::nameTooLongForFolder, {past, "225"})},
      {.nome = std::string(60, 'N'), .limit = 80, .want = tx(Tx::nameTooLongForFolder, {std::string(60, 'N'), "50"})},
      {.nome = "Pump", .limit = 20, .want = tx(Tx::nameTooLongForFolder, {"Pump", "0"})},
  };
  for (const Row& r : rows)
    EXPECT_EQ(nameLengthRefusal(r.nome, r.limit), r.want) << r.nome.size() << " bytes, limit " << r.limit;
}

TEST(EdFinestra, OutcomeMembers) {
  edtest::HostRegistra host;
  AsyncRun corsa([](std::function<void()>) {});
  Finestra f(host, corsa);
  EXPECT_EQ(f.esitoJson(true, "").dump(), R"({"ok":true,"testo":"","annulla":""})");

  // The label shows only while there is something to undo.
  f.descrUltima = "add the part bed";
  EXPECT_EQ(f.esitoJson(true, "Done.").dump(), R"({"ok":true,"testo":"Done.","annulla":""})");
  f.ultima.emplace_back();
  f.action.dentroDopo = true;
  f.action.completaEsito = Json::parse(R"({"stato":"chiuso"})");
  f.action.rifCasella = TextBoxRef{"entita", "Garden", 4, 6};
  EXPECT_EQ(f.esitoJson(true, "Done.").dump(),
            R"({"ok":true,"testo":"Done.","annulla":"add the part bed","dentro":true,"completa":{"stato":"chiuso"}})")
      << "a successful action never opens the text box";
  EXPECT_EQ(f.esitoJson(false, "no").dump(),
            R"({"ok":false,"testo":"no","annulla":"add the part bed","dentro":true,"completa":{"stato":"chiuso"},)"
            R"("casella":{"tipo":"entita","nome":"Garden","da":4,"a":6}})");
  f.action.rifCasella.da = 0;
  f.action.dentroDopo = false;
  f.action.completaEsito.reset();
  EXPECT_EQ(f.esitoJson(false, "no").dump(), R"({"ok":false,"testo":"no","annulla":"add the part bed"})");

  // A draw sends the outcome and the selection once, and numbers itself; beside the model,
  // every document with its number of blocks, one with none too.
  f.daSelezionare = "Garden";
  f.caricati = {LoadedFile{"Garden.csc", Json::parse(R"({"blocchi":[{},{}]})")},
                LoadedFile{"Notes.csc", Json::parse(R"({"blocchi":[]})")}};
  f.disegna("{}", f.esitoJson(true, ""));
  f.disegna("{}", f.esitoJson(true, ""));
  ASSERT_EQ(host.scripts.size(), 2u);
  const std::string documenti = R"("[{\"file\":\"Garden.csc\",\"blocchi\":2},{\"file\":\"Notes.csc\",\"blocchi\":0}]");)";
  EXPECT_TRUE(host.scripts[0].ends_with(
      R"(, "{\"ok\":true,\"testo\":\"\",\"annulla\":\"add the part bed\"}", "Garden", )" + documenti))
      << host.scripts[0];
  EXPECT_TRUE(host.scripts[1].ends_with(R"(, "", )" + documenti)) << host.scripts[1];
  EXPECT_EQ(f.numDisegno, 2);
  EXPECT_EQ(f.ultimoTesto, "{}");
}

}  // namespace
