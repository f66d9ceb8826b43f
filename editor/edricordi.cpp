#include "edricordi.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace {

// Anything larger is not a file this program wrote.
constexpr off_t kLimiteLettura = 64 * 1024;

bool assoluto(const char* p) { return p != nullptr && p[0] == '/'; }

std::string cartellaUtente() {
  const char* home = std::getenv("HOME");
  if (assoluto(home)) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      assoluto(found->pw_dir))
    return found->pw_dir;
  return {};
}

// Reads the whole file into `out`; only a regular file is read, so a FIFO put in its
// place never blocks the start.
bool leggiTutto(const std::string& path, std::string& out) {
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLimiteLettura;
  out.clear();
  char buf[4096];
  while (ok) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > static_cast<std::size_t>(kLimiteLettura)) ok = false;
  }
  close(fd);
  return ok;
}

std::string_view togliAiLati(std::string_view s, std::string_view which) {
  auto a = s.find_first_not_of(which);
  if (a == std::string_view::npos) return {};
  auto b = s.find_last_not_of(which);
  return s.substr(a, b - a + 1);
}

// Creates `path` and its missing parents; new folders are private to the user.
bool creaCartelle(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && !(errno == EEXIST && eCartella(part))) return false;
  }
  return true;
}

bool scriviTutto(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The content goes to "<file>.tmp" first and is renamed over the file, so a reader never
// sees half a line; a failed step leaves no ".tmp" behind.
bool scriviRicordo(const std::string& file, std::string_view content) {
  if (file.empty() || !creaCartelle(file.substr(0, file.rfind('/')))) return false;
  std::string tmp = file + ".tmp";
  unlink(tmp.c_str());  // whatever a failed write left there, even a link
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = scriviTutto(fd, content) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

std::string fileRicordo(const char* name) {
  std::string base = cartellaRicordi();
  return base.empty() ? std::string() : base + "/vorn-editor/" + name;
}

}  // namespace

std::string cartellaRicordi() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (assoluto(xdg)) return xdg;
  std::string home = cartellaUtente();
  return home.empty() ? std::string() : home + "/.config";
}

std::string fileLingua() { return fileRicordo("lingua"); }

std::string fileCartella() { return fileRicordo("cartella"); }

std::string leggiLinguaRicordata() {
  std::string text;
  if (!leggiTutto(fileLingua(), text)) return {};
  std::string_view word = togliAiLati(text, " \t\n\v\f\r");
  return word == "it" || word == "en" ? std::string(word) : std::string();
}

bool ricordaLingua(Lang l) {
  return scriviRicordo(fileLingua(), std::string(langCode(l)) + "\n");
}

std::string leggiCartellaRicordata() {
  std::string text;
  if (!leggiTutto(fileCartella(), text)) return {};
  std::string folder(togliAiLati(text, "\r\n"));
  return eCartella(folder) ? folder : std::string();
}

bool ricordaCartella(const std::string& folder) {
  if (folder.empty()) return false;
  std::string absolute = folder;
  if (folder[0] != '/') {
    std::vector<char> cwd(4096);
    while (getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) return false;
      cwd.resize(cwd.size() * 2);
    }
    absolute = std::string(cwd.data()) + (cwd[1] == '\0' ? "" : "/") + folder;
  }
  return scriviRicordo(fileCartella(), absolute + "\n");
}

bool eCartella(const std::string& path) {
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
