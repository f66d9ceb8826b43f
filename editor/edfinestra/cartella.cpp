#include "edfinestra/cartella.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "edfile.h"
#include "sys.h"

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

// Whether a round file found so is one to hand to the tool: a file of its own (one the person
// cannot read, the tool says so).
bool roundOfItsOwn(CompanionKind kind) {
  return kind == CompanionKind::Plain || kind == CompanionKind::Unreadable;
}

// The documents of the folder with what the system said of each, in ascending byte order of
// the names, and in `rounds` (when given) those with an entry NAME.giro beside them (beside the
// real file, for a document reached through a link). A folder
// that cannot be listed whole gives none, with the system's reason in `unreadable`: counted as
// empty, it would be drawn as a folder without documents.
std::vector<std::pair<std::string, FileStatus>> listDocuments(const std::string& cartella, std::string& unreadable,
                                                              std::vector<std::string>* rounds = nullptr) {
  constexpr std::string_view kGiro = ".giro";
  std::vector<std::pair<std::string, FileStatus>> out;
  std::vector<std::string> names;
  unreadable.clear();
  if (listFolder(cartella, names, &unreadable) != ListOutcome::Listed) {
    if (unreadable.empty()) unreadable = "?";
    return out;
  }
  // Every folder in place lists itself as ".".
  if (std::find(names.begin(), names.end(), ".") == names.end()) {
    unreadable = removedFolderReason(cartella);
    if (!unreadable.empty()) return out;
  }
  std::set<std::string> giri;
  for (const std::string& name : names)
    if (name.ends_with(kGiro)) giri.insert(name.substr(0, name.size() - kGiro.size()));
  for (std::string& name : names) {
    if (!nomeDiDocumento(name)) continue;
    FileStatus st = fileStatus(percorso(cartella, name));
    if (st.kind == FileKind::Regular) out.emplace_back(std::move(name), st);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // A round file is handed to the tool only when it is a file of its own: a link there, or a
  // file of more than one name, is no round of this document's.
  if (rounds)
    for (const auto& [name, st] : out)
      if (const std::string path = percorso(cartella, name), giro = DocumentPlace(path).companion(kGiro).shown();
          (giro == path + std::string(kGiro) ? giri.count(name) > 0 : pathExistsNoFollow(giro)) &&
          roundOfItsOwn(readCompanion(giro)))
        rounds->push_back(name);
  return out;
}

std::string signatureLine(const std::string& name, const FileStatus& st) {
  // Fractions of a second count: a file rewritten within the same second still differs.
  constexpr std::int64_t kBillion = 1'000'000'000;
  std::int64_t whole = st.mtimeNs / kBillion;
  if (st.mtimeNs % kBillion < 0) --whole;  // before 1970: the fraction still counts upwards
  double seconds =
      static_cast<double>(whole) + static_cast<double>(st.mtimeNs - whole * kBillion) / 1e9;
  char buf[64];
  auto end = std::to_chars(buf, buf + sizeof buf, seconds).ptr;
  return name + "|" + std::string(buf, end) + "|" + std::to_string(st.size);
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

}  // namespace

std::vector<std::string> documenti(const std::string& cartella) {
  std::string unreadable;
  std::vector<std::string> names;
  for (auto& [name, st] : listDocuments(cartella, unreadable)) names.push_back(std::move(name));
  return names;
}

std::string firmaCartella(const std::string& cartella) {
  std::string unreadable;
  std::vector<std::string> lines;
  for (const auto& [name, listed] : listDocuments(cartella, unreadable)) {
    FileStatus st = fileStatus(percorso(cartella, name));
    lines.push_back(st.kind != FileKind::Missing ? signatureLine(name, st) : name + "|?");
  }
  // No listing gives it: every line of one has a "|".
  if (!unreadable.empty()) return "?";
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
  std::vector<std::pair<std::string, FileStatus>> listed = listDocuments(cartella, out.unreadable, &out.rounds);
  // What is known of each document stays for when the folder can be listed again.
  if (!out.unreadable.empty()) return out;
  for (auto& [name, st] : listed) {
    lines.push_back(signatureLine(name, st));
    auto known = notes_.find(name);
    const bool unchanged = known != notes_.end() && !known->second.suspect &&
                           known->second.dev == st.device && known->second.ino == st.inode &&
                           known->second.size == st.size && known->second.mtime == st.mtimeNs &&
                           known->second.ctime == st.ctimeNs;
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
  FileStatus st;
  Sha256 h;
  std::int64_t size = 0;
  const bool ok = readRegularFile(path, st, [&](std::string_view bytes) {
    h.add(bytes);
    size += static_cast<std::int64_t>(bytes.size());
    return true;
  });
  if (!ok) return std::nullopt;
  Note note;
  note.dev = st.device;
  note.ino = st.inode;
  note.size = st.size;
  note.length = size;
  note.mtime = st.mtimeNs;
  note.ctime = st.ctimeNs;
  // A time the file system keeps more coarsely than the clock, or a write in the same tick as
  // this reading, would leave the status as it was: a document modified within a second of
  // the reading (its change time counts too: a restored modification time moves it) is read
  // again next time.
  note.suspect =
      std::max(note.mtime, note.ctime) > nowNs() - 1'000'000'000 || size != st.size;
  note.fingerprint = h.impronta();
  return note;
}

std::string improntaDi(std::string_view text) {
  Sha256 h;
  h.add(text);
  return h.impronta();
}

bool leggiTutto(const std::string& path, std::string& text) {
  const bool ok = readWholeFile(path, text);
  if (!ok) text.clear();
  return ok;
}

std::string perIlTool(const std::string& name) { return name.starts_with("-") ? "./" + name : name; }
