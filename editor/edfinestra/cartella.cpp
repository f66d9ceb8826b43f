#include "edfinestra/cartella.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>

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

}  // namespace

std::vector<std::string> documenti(const std::string& cartella) {
  std::vector<std::string> names;
  // A folder that cannot be listed counts as empty.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(cartella.c_str()), closedir);
  if (!dir) return names;
  while (const dirent* e = readdir(dir.get())) {
    std::string name = e->d_name;
    if (!nomeDiDocumento(name)) continue;
    struct stat st{};
    if (stat(percorso(cartella, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string firmaCartella(const std::string& cartella) {
  std::vector<std::string> lines;
  for (const std::string& name : documenti(cartella)) {
    struct stat st{};
    if (stat(percorso(cartella, name).c_str(), &st) != 0) {
      lines.push_back(name + "|?");
      continue;
    }
    // Fractions of a second count: a file rewritten within the same second still differs.
    double seconds = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    char buf[64];
    auto end = std::to_chars(buf, buf + sizeof buf, seconds).ptr;
    lines.push_back(name + "|" + std::string(buf, end) + "|" + std::to_string(st.st_size));
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

std::string digestCartella(std::string_view linguaTool, const std::string& cartella) {
  Sha256 h;
  h.add(linguaTool);
  h.add('\0');
  for (const std::string& name : documenti(cartella)) {
    h.add(name);
    h.add('\0');
    std::string text;
    if (leggiTutto(percorso(cartella, name), text)) {
      h.add(std::to_string(text.size()));
      h.add('\0');
      h.add(text);
    } else {
      h.add('?');
    }
    h.add('\0');
  }
  return h.impronta();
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
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    else if (errno != EINTR) ok = false;
  }
  close(fd);
  if (!ok) text.clear();
  return ok;
}

std::string perIlTool(const std::string& name) { return name.starts_with("-") ? "./" + name : name; }
