#include "edfinestra/cartella.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>
#include <utility>

namespace {

bool nomeDiDocumento(std::string_view name) {
  return name.size() >= 4 && name.substr(name.size() - 4) == ".csc";
}

std::string percorso(const std::string& cartella, const std::string& name) {
  return cartella == "." ? name : cartella + "/" + name;
}

// A SHA-256 fed piece by piece, so that a folder's digest never holds the folder in memory.
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void add(std::string_view bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }
  void add(char c) { add(std::string_view(&c, 1)); }
  std::string impronta() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx_.get(), digest, &len);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "sha256:";
    for (unsigned i = 0; i < len; ++i) {
      out += hex[digest[i] >> 4];
      out += hex[digest[i] & 15];
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// The documents of the folder with what stat said of each, in ascending byte order of the
// names. A folder that cannot be listed counts as empty.
std::vector<std::pair<std::string, struct stat>> listDocuments(const std::string& cartella) {
  std::vector<std::pair<std::string, struct stat>> out;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(cartella.c_str()), closedir);
  if (!dir) return out;
  while (const dirent* e = readdir(dir.get())) {
    std::string name = e->d_name;
    if (!nomeDiDocumento(name)) continue;
    struct stat st{};
    if (stat(percorso(cartella, name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      out.emplace_back(std::move(name), st);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::string signatureLine(const std::string& name, const struct stat& st) {
  // Fractions of a second count: a file rewritten within the same second still differs.
  double seconds =
      static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
  char buf[64];
  auto end = std::to_chars(buf, buf + sizeof buf, seconds).ptr;
  return name + "|" + std::string(buf, end) + "|" + std::to_string(st.st_size);
}

std::string joinSorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

std::int64_t nanoseconds(const struct timespec& t) {
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

std::vector<std::string> documenti(const std::string& cartella) {
  std::vector<std::string> names;
  for (auto& [name, st] : listDocuments(cartella)) names.push_back(std::move(name));
  return names;
}

std::string firmaCartella(const std::string& cartella) {
  std::vector<std::string> lines;
  for (const std::string& name : documenti(cartella)) {
    struct stat st{};
    lines.push_back(stat(percorso(cartella, name).c_str(), &st) == 0 ? signatureLine(name, st)
                                                                     : name + "|?");
  }
  return joinSorted(std::move(lines));
}

FolderState FolderFingerprints::read(std::string_view linguaTool, const std::string& cartella) {
  FolderState out;
  out.documents.lingua = linguaTool;
  std::vector<std::string> lines;
  std::map<std::string, Note> fresh;
  Sha256 h;
  h.add(linguaTool);
  h.add('\0');
  readCount_ = 0;
  for (auto& [name, st] : listDocuments(cartella)) {
    lines.push_back(signatureLine(name, st));
    auto known = notes_.find(name);
    const bool unchanged = known != notes_.end() && !known->second.suspect &&
                           known->second.dev == st.st_dev && known->second.ino == st.st_ino &&
                           known->second.size == st.st_size &&
                           known->second.mtime == nanoseconds(st.st_mtim) &&
                           known->second.ctime == nanoseconds(st.st_ctim);
    if (unchanged) {
      fresh.insert(notes_.extract(known));
    } else if (std::optional<Note> note = readNote(percorso(cartella, name))) {
      ++readCount_;
      fresh.emplace(name, std::move(*note));
    }
    h.add(name);
    h.add('\0');
    auto note = fresh.find(name);
    // An unreadable document counts by its name alone, and is tried again every time.
    const std::string fingerprint = note != fresh.end() ? note->second.fingerprint : "?";
    if (note != fresh.end()) {
      h.add(std::to_string(note->second.length));
      h.add('\0');
    }
    h.add(fingerprint);
    h.add('\0');
    out.documents.fingerprints.emplace(name, fingerprint);
    out.names.push_back(std::move(name));
  }
  notes_ = std::move(fresh);
  out.signature = joinSorted(std::move(lines));
  out.documents.digest = h.impronta();
  return out;
}

std::optional<FolderFingerprints::Note> FolderFingerprints::readNote(const std::string& path) {
  // Opened without waiting, then checked: a FIFO put in place of a document never blocks.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  Sha256 h;
  std::int64_t size = 0;
  char buf[65536];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n > 0) {
      h.add(std::string_view(buf, static_cast<std::size_t>(n)));
      size += n;
    } else if (errno != EINTR) {
      ok = false;
    }
  }
  close(fd);
  if (!ok) return std::nullopt;
  struct timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Note note;
  note.dev = st.st_dev;
  note.ino = st.st_ino;
  note.size = st.st_size;
  note.length = size;
  note.mtime = nanoseconds(st.st_mtim);
  note.ctime = nanoseconds(st.st_ctim);
  // A time the file system keeps more coarsely than the clock, or a write in the same tick as
  // this reading, would leave the status as it was: a document modified within a second of
  // the reading (its change time counts too: a restored modification time moves it) is read
  // again next time.
  note.suspect =
      std::max(note.mtime, note.ctime) > nanoseconds(now) - 1'000'000'000 || size != st.st_size;
  note.fingerprint = h.impronta();
  return note;
}

std::string improntaDi(std::string_view text) {
  Sha256 h;
  h.add(text);
  return h.impronta();
}

bool leggiTutto(const std::string& path, std::string& text) {
  text.clear();
  // Opened without waiting, then checked: a FIFO put in place of a document never blocks.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buf[65536];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    else if (errno != EINTR) ok = false;
  }
  close(fd);
  if (!ok) text.clear();
  return ok;
}

std::string perIlTool(const std::string& name) { return name.starts_with("-") ? "./" + name : name; }
