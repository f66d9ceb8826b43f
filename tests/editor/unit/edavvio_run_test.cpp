// The start of the built vorn-editor, run without a display: every start error goes to
// standard error with exit code 2 and no box can wait for a click.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "ed_test_util.h"
#include "tests/permissions.h"

namespace {

namespace fs = std::filesystem;
using edtest::readFile;
using Env = std::map<std::string, std::optional<std::string>>;

// Compared whole with standard error, final newline included, so an extra warning or a second
// message fails the case as surely as a wrong word.
const std::string kUsageEn = "usage: vorn-editor [--lang it|en] [--dir FOLDER] [NAME]\n";
const std::string kUsageIt = "uso: vorn-editor [--lang it|en] [--dir CARTELLA] [NOME]\n";
const std::string kNoDisplayEn = "vorn-editor: I cannot open the display\n";
const std::string kNoDisplayIt = "vorn-editor: non riesco ad aprire il display\n";

// GTK warns when the locale a case sets is not installed on this machine.
std::string withoutLocaleWarning(const std::string& err) {
  // Static, so the pattern is compiled once for all calls. The process name, pid and time vary
  // between runs and are matched by shape: "(vorn-editor:4242): Gtk-WARNING **: 10:11:12.345:
  // Locale not supported by C library." goes together with its tab-indented second line and one
  // newline before it. Any other warning stays in the text and fails the comparison.
  static const std::regex warning(
      R"(\n?\([a-z-]+:\d+\): Gtk-WARNING \*\*: [0-9:.]+: Locale not supported by C library\.\n)"
      R"(\tUsing the fallback 'C' locale\.\n)");
  return std::regex_replace(err, warning, "");
}

// Each test gets its own object, hence its own scratch folder, so settings written by one test
// never reach another. Runs within the same test do share them.
class Avvio : public ::testing::Test {
 protected:
  edtest::Scratch dir;

  // Lies under the XDG_CONFIG_HOME that run() sets; the two must change together, or the checks on
  // settings files would look in the wrong place.
  std::string config() const { return dir / "config/vorn-editor"; }

  // No display, no language from the machine: each case sets what it needs.
  edtest::RunResult run(const std::vector<std::string>& args, const Env& extra = {},
                        const std::string& program = VORN_EDITOR_BINARY) {
    // A nullopt entry removes the variable from the child's environment, which is not the same as
    // setting it to an empty string. Variables not named here, such as PATH, still come from the
    // test process.
    Env env{{"DISPLAY", std::nullopt},        {"WAYLAND_DISPLAY", std::nullopt},
            {"XDG_CONFIG_HOME", dir / "config"}, {"HOME", dir / "home"},
            {"VORN_LANG", std::nullopt},      {"LC_ALL", std::nullopt},
            {"LC_MESSAGES", std::nullopt},    {"LANG", std::nullopt}};
    // Applied after the defaults, so a case can put back a variable removed above.
    for (auto& [k, v] : extra) env[k] = v;
    // The scratch folder is also the working folder, which is what lets cases pass relative paths
    // such as "docs".
    return edtest::runProgram(program, args, env, dir.path().string());
  }
};

TEST_F(Avvio, UsageErrors) {
  // Some rows are refused for order or repetition alone: "--dir X --lang it" has two well-formed
  // options, but --lang comes second. "1abc" and "a-b" are single arguments refused as names.
  const std::vector<std::vector<std::string>> rows = {
      {"--lang"},           {"--dir", "X", "--lang", "it"}, {"--lang", "it", "--lang", "en"},
      {"--dir", ""},        {"--dir", "A", "--dir", "B"},   {"--dir"},
      {"-x"},               {"A", "B"},                     {"1abc"},
      {"a-b"},              {"--lang", "it", "-x"},        {"--help"},
  };
  for (auto& args : rows) {
    edtest::RunResult r = run(args);
    std::string where = args.empty() ? "" : args[0] + " ...";
    EXPECT_EQ(r.code, 2) << where;
    EXPECT_EQ(r.err, kUsageEn) << where;
    EXPECT_EQ(r.out, "") << where;
  }
  EXPECT_FALSE(fs::exists(config())) << "a refused command line writes no settings";
}

// The two command-line errors speak the language chosen without --lang; everything
// after them speaks the language chosen with it.
TEST_F(Avvio, LanguageOrder) {
  std::string docs = dir.mkdir("docs");
  struct Row {
    std::vector<std::string> args;
    // With nullopt no file is written, which is a different case from a file whose text is not
    // accepted, such as "IT".
    std::optional<std::string> remembered{};
    Env env{};
    std::string want;
  };
  // The rows pin an order of precedence: the remembered language beats VORN_LANG, which beats the
  // locale variables. An unaccepted value is passed over rather than ending the search: VORN_LANG
  // "IT" with LANG "it_IT.UTF-8" gives Italian through LANG. The remembered " it \r\n" counts as
  // "it" despite the blanks, and "fr_FR" ends in English.
  const std::vector<Row> rows = {
      {.args = {"--lang", "de"}, .want = "vorn-editor: --lang accepts it or en: de\n"},
      {.args = {"--lang", "de"}, .remembered = "it\n",
       .want = "vorn-editor: --lang accetta it oppure en: de\n"},
      {.args = {"--lang", "de"}, .env = {{"VORN_LANG", "it"}},
       .want = "vorn-editor: --lang accetta it oppure en: de\n"},
      {.args = {"--lang", "de"}, .remembered = "en\n", .env = {{"VORN_LANG", "it"}},
       .want = "vorn-editor: --lang accepts it or en: de\n"},
      {.args = {"--lang", "de"}, .env = {{"VORN_LANG", "IT"}, {"LANG", "it_IT.UTF-8"}},
       .want = "vorn-editor: --lang accetta it oppure en: de\n"},
      {.args = {"--lang", "it", "-x"}, .want = kUsageEn},
      {.args = {"--lang", "en", "-x"}, .env = {{"LC_ALL", "it_IT"}}, .want = kUsageIt},
      {.args = {"--lang", "en", "--dir", docs}, .remembered = "it", .want = kNoDisplayEn},
      {.args = {"--lang", "it", "--dir", docs}, .env = {{"VORN_LANG", "en"}}, .want = kNoDisplayIt},
      {.args = {"--dir", docs}, .remembered = " it \r\n", .env = {{"VORN_LANG", "en"}},
       .want = kNoDisplayIt},
      {.args = {"--dir", docs}, .remembered = "IT", .env = {{"VORN_LANG", "it"}}, .want = kNoDisplayIt},
      {.args = {"--dir", docs}, .env = {{"VORN_LANG", "IT"}, {"LANG", "it_IT.UTF-8"}},
       .want = kNoDisplayIt},
      {.args = {"--dir", docs}, .env = {{"VORN_LANG", "en"}, {"LANG", "it_IT.UTF-8"}},
       .want = kNoDisplayEn},
      {.args = {"--dir", docs}, .env = {{"LC_MESSAGES", "it_IT"}, {"LANG", "en_US"}},
       .want = kNoDisplayIt},
      {.args = {"--dir", docs}, .env = {{"LANG", "fr_FR"}}, .want = kNoDisplayEn},
  };
  for (const Row& r : rows) {
    // All rows share one scratch folder, so a language remembered for one row would otherwise
    // decide the next.
    fs::remove_all(config());
    if (r.remembered) {
      dir.write("config/vorn-editor/lingua", *r.remembered);
      // Folders made by write() get rights that depend on the umask; this makes them exactly 0700
      // on every machine.
      fs::permissions(config(), fs::perms::owner_all, fs::perm_options::replace);
    }
    edtest::RunResult got = run(r.args, r.env);
    EXPECT_EQ(got.code, 2) << r.want;
    // The label reads args[1], so every row needs at least two arguments.
    EXPECT_EQ(withoutLocaleWarning(got.err), r.want) << r.args[0] << " " << r.args[1] << " remembered "
                               << r.remembered.value_or("-");
  }
}

TEST_F(Avvio, WithoutADisplayNoChooserOpens) {
  dir.write("config/vorn-editor/cartella", dir.mkdir("docs") + "\n");
  edtest::RunResult r = run({});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, kNoDisplayEn);
  // The folder holds no Motore.csc, so this also pins that a start without --dir reports the
  // display and not a missing entity.
  EXPECT_EQ(run({"Motore"}).err, kNoDisplayEn);
}

TEST_F(Avvio, AnExistingFolderIsRememberedAsAnAbsolutePath) {
  // The entity must be in the folder: the window's start looks for it before the display.
  dir.write("docs/Motore.csc", "ENTITY Motore VERSION 0.1\n  PURPOSE \"Moves the car\"\nEND\n");
  edtest::RunResult r = run({"--dir", "docs", "Motore"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, kNoDisplayEn);
  // The relative "docs" must come back joined to the working folder. A missing file reads as
  // nullopt and fails the comparison too.
  EXPECT_EQ(readFile(config() + "/cartella"), dir / "docs" + "\n");
  EXPECT_FALSE(fs::exists(config() + "/lingua")) << "the start never writes the language";
}

TEST_F(Avvio, AFolderThatDoesNotExistIsReportedAndNotRemembered) {
  // The leading dash checks that whatever follows --dir is taken as its value, not as an option.
  edtest::RunResult r = run({"--dir", "-missing"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "vorn-editor: folder not found: -missing\n");
  // A regular file exists at this path, so existence alone is not enough to pass as a folder.
  r = run({"--lang", "it", "--dir", dir.write("plain-file", "x")});
  EXPECT_EQ(r.err, "vorn-editor: cartella non trovata: " + dir / "plain-file" + "\n");
  EXPECT_FALSE(fs::exists(config() + "/cartella"));
}

TEST_F(Avvio, TheToolMustBeBesideTheEditor) {
  std::string bin = dir.mkdir("bin");
  // Only the editor is copied, so its new folder has no vorn beside it.
  fs::copy_file(VORN_EDITOR_BINARY, bin + "/vorn-editor");
  std::string docs = dir.mkdir("docs");
  edtest::RunResult r = run({"--dir", docs}, {}, bin + "/vorn-editor");
  EXPECT_EQ(r.code, 2);
  // The message names the resolved path, which differs from bin when the temporary folder is
  // reached through a symbolic link.
  EXPECT_EQ(r.err, "vorn-editor: I cannot find vorn in " + fs::canonical(bin).string() + "\n");
  // A folder named vorn is no tool.
  dir.mkdir("bin/vorn");
  EXPECT_EQ(run({"--dir", docs}, {}, bin + "/vorn-editor").err, r.err);
}

// Root enters any folder: ctest runs this suite without root's capabilities.
class AvvioUnprivileged : public Avvio {};

TEST_F(AvvioUnprivileged, AFolderThatCannotBeEntered) {
  if (!permissions::bindThisProcess(dir.path())) GTEST_SKIP() << permissions::kSkipReason;
  std::string locked = dir.mkdir("locked");
  // Asserted, because with the rights still in place the run would test an ordinary folder.
  // Scratch gives the rights back before deleting.
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  EXPECT_EQ(run({"--dir", locked}).err, "vorn-editor: folder not readable: " + locked + "\n");
}

// Entered but not listed (search right only): no window that says the folder is empty.
TEST_F(AvvioUnprivileged, AFolderThatCannotBeListed) {
  if (!permissions::bindThisProcess(dir.path())) GTEST_SKIP() << permissions::kSkipReason;
  std::string hidden = dir.mkdir("hidden");
  dir.write("hidden/Garden.csc", "ENTITY Garden VERSION 0.1\n  PURPOSE \"Grows\"\nEND\n");
  // Must follow the write above, since 0111 forbids creating files. Garden.csc can still be
  // reached by name, so the row that names it shows that a known entity does not excuse an
  // unlistable folder.
  ASSERT_EQ(chmod(hidden.c_str(), 0111), 0);
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"--dir", hidden}, "vorn-editor: folder not readable: " + hidden + "\n"},
      {{"--dir", hidden, "Garden"}, "vorn-editor: folder not readable: " + hidden + "\n"},
      {{"--lang", "it", "--dir", hidden}, "vorn-editor: cartella non leggibile: " + hidden + "\n"},
  };
  for (const auto& [args, want] : rows) {
    edtest::RunResult r = run(args);
    EXPECT_EQ(r.code, 2) << args.back();
    EXPECT_EQ(r.err, want) << args.back();
  }
}

// Without a usable settings place the start goes on and nothing is written anywhere
// near the documents.
TEST_F(Avvio, SettingsThatCannotBeWrittenDoNotStopTheStart) {
  std::string docs = dir.mkdir("docs");
  // A regular file stands where the settings folder should be, so nothing can be created beneath
  // it, whatever the user's rights.
  dir.write("config/vorn-editor", "a file in the way");
  edtest::RunResult r = run({"--dir", "docs"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, kNoDisplayEn);
  EXPECT_TRUE(fs::is_empty(docs));
  // Catches settings that fall back to a path relative to the working folder, which is the scratch
  // folder here.
  EXPECT_FALSE(fs::exists(dir / "vorn-editor"));
}

}  // namespace
