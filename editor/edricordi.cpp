#include "edricordi.h"

#include <string_view>

#include "edfile.h"
#include "sys.h"

namespace {

// Anything larger is not a file this program wrote.
constexpr std::size_t kLimiteLettura = 64 * 1024;

bool assoluto(const std::string& p) { return !p.empty() && p[0] == '/'; }

std::string cartellaUtente() {
  std::string home = envVar("HOME");
  if (assoluto(home)) return home;
  home = accountHome();
  return assoluto(home) ? home : std::string();
}


std::string_view togliAiLati(std::string_view s, std::string_view which) {
  auto a = s.find_first_not_of(which);
  if (a == std::string_view::npos) return {};
  auto b = s.find_last_not_of(which);
  return s.substr(a, b - a + 1);
}

// The folder the editor keeps for itself in the settings folder, and its two files.
constexpr const char* kOwnFolder = "/vorn-editor";
constexpr const char* kLanguageFile = "lingua";
constexpr const char* kFolderFile = "cartella";

// The content goes to "<file>.tmp" first and is renamed over the file, so a reader never
// sees half a line; missing folders are made private to the user, and the settings folder
// is used only when it is the user's alone, so that nobody else reads or steers what it keeps.
bool writeSetting(const char* name, std::string_view content) {
  const std::string base = cartellaRicordi();
  HeldFolder held;
  std::string why;
  return !base.empty() &&
         makePrivateFolders(base + kOwnFolder, true, held, why) == PrivateFolder::Held &&
         writeFileIn(held, name, content);
}

std::string settingFile(const char* name) {
  std::string base = cartellaRicordi();
  return base.empty() ? std::string() : base + kOwnFolder + "/" + name;
}

// Reads a setting, only from the folder that is the user's alone, as it is written: what another
// user could have put there never steers the window. A FIFO put in its place never blocks.
bool readSetting(const char* name, std::string& out) {
  const std::string base = cartellaRicordi();
  return !base.empty() && readPrivateFile(base + kOwnFolder, name, kLimiteLettura, out);
}

}  // namespace

std::string cartellaRicordi() {
  std::string xdg = envVar("XDG_CONFIG_HOME");
  if (assoluto(xdg)) return xdg;
  std::string home = cartellaUtente();
  return home.empty() ? std::string() : home + "/.config";
}

std::string fileLingua() { return settingFile(kLanguageFile); }

std::string fileCartella() { return settingFile(kFolderFile); }

std::string leggiLinguaRicordata() {
  std::string text;
  if (!readSetting(kLanguageFile, text)) return {};
  std::string_view word = togliAiLati(text, " \t\n\v\f\r");
  return word == "it" || word == "en" ? std::string(word) : std::string();
}

bool ricordaLingua(Lang l) {
  return writeSetting(kLanguageFile, std::string(langCode(l)) + "\n");
}

std::string leggiCartellaRicordata() {
  std::string text;
  if (!readSetting(kFolderFile, text)) return {};
  std::string folder(togliAiLati(text, "\r\n"));
  return eCartella(folder) ? folder : std::string();
}

bool ricordaCartella(const std::string& folder) {
  if (folder.empty()) return false;
  std::string absolute = folder;
  if (folder[0] != '/') {
    const std::string cwd = realPath(".");
    if (cwd.empty()) return false;
    absolute = cwd + (cwd == "/" ? "" : "/") + folder;
  }
  return writeSetting(kFolderFile, absolute + "\n");
}

bool eCartella(const std::string& path) {
  return !path.empty() && fileStatus(path).kind == FileKind::Folder;
}
