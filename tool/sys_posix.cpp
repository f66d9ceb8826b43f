// POSIX forms of the path, file and console facts.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <malloc.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <ctime>
#include <limits>

#include "sys.h"
#include "sys_access.h"

namespace {

bool consoleChanged = false;

std::string trimmed(std::string s) {
  const char* ws = " \t\n\v\f\r";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// Splits at the last '/', the separator kept with the folder part.
std::string::size_type lastSep(std::string_view path) { return path.rfind('/'); }

}  // namespace

bool isSepChar(char c) { return c == '/'; }

std::string folderOfArg(std::string_view path) {
  auto k = lastSep(path);
  return k == std::string_view::npos ? std::string() : std::string(path.substr(0, k + 1));
}

std::string lastComponent(std::string_view path) {
  auto k = lastSep(path);
  return std::string(k == std::string_view::npos ? path : path.substr(k + 1));
}

std::string joinShown(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  if (!isSepChar(out.back())) out += '/';
  out += name;
  return out;
}

bool isDeviceName(std::string_view name) {
  auto dot = name.find('.');
  std::string base(name.substr(0, dot));
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

PathInfo pathInfo(const std::string& path) {
  PathInfo info;
  if (isDeviceName(lastComponent(path))) {
    info.absent = true;
    return info;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) info.absent = true;
    return info;
  }
  info.exists = true;
  info.isDir = S_ISDIR(st.st_mode);
  info.isFile = S_ISREG(st.st_mode);
  if (info.isFile) info.linkCount = static_cast<std::int64_t>(st.st_nlink);
  return info;
}

bool pathExistsNoFollow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool dirOpenable(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  bool ok = true;
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      ok = errno == 0;
      break;
    }
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) break;
  }
  ::closedir(d);
  return ok;
}

bool nameIsExact(const std::string& path) {
  std::string folder = folderOfArg(path);
  std::string name = lastComponent(path);
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return true;
  bool found = false, failed = false;
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      failed = errno != 0;
      break;
    }
    if (name == e->d_name) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found || failed;
}

bool caseKeepsNameApart(const std::string& path) {
  std::string swapped = lastComponent(path);
  bool letter = false;
  for (char& c : swapped) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return false;
    if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 'a' + 'A');
    else if (u >= 'A' && u <= 'Z') c = static_cast<char>(u - 'A' + 'a');
    else continue;
    letter = true;
  }
  if (!letter) return false;
  struct stat own, other;
  if (::stat(path.c_str(), &own) != 0) return false;
  if (::stat((folderOfArg(path) + swapped).c_str(), &other) != 0) return errno == ENOENT;
  return own.st_dev != other.st_dev || own.st_ino != other.st_ino;
}

ListOutcome listFolder(const std::string& folder, std::vector<std::string>& names, std::string* why) {
  names.clear();
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) {
    if (why) *why = lastErrText();
    return ListOutcome::Unopenable;
  }
  ListOutcome outcome = ListOutcome::Listed;
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      if (errno != 0) {
        outcome = ListOutcome::Partial;
        if (why) *why = lastErrText();
      }
      break;
    }
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  return outcome;
}

std::int64_t processId() { return static_cast<std::int64_t>(::getpid()); }

std::size_t nameLimit(const std::string& folder) {
  errno = 0;
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  // No answer: the limit of the common Linux file systems.
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

std::string errText(int err) {
  if (err == 0) return {};
  char buf[256];
  // GNU strerror_r may return a static text instead of filling buf.
  const char* s = strerror_r(err, buf, sizeof buf);
  return trimmed(s ? s : "");
}

std::string lastErrText() { return errText(errno); }

bool stdinIsTty() { return ::isatty(0) == 1; }

void reserveHeap(std::size_t bytes) {
  constexpr int kMax = std::numeric_limits<int>::max();
  // Large blocks come from the heap too (up to the allocator's limit), so memory freed by one
  // phase serves the next; nothing is given back before the end.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, kMax);
  // One growth of the heap by the whole amount, made by a block that the heap's free top
  // cannot hold; only the pages touched later become resident.
  ::mallopt(M_TOP_PAD, static_cast<int>(std::min<std::size_t>(bytes, kMax)));
  void* probe = std::malloc(1 << 20);
  ::mallopt(M_TOP_PAD, 1 << 20);
  if (!probe) return;
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto from = (reinterpret_cast<std::uintptr_t>(probe) + kHuge - 1) & ~(kHuge - 1);
  std::free(probe);
  const auto top = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  if (top > from) ::madvise(reinterpret_cast<void*>(from), top - from, MADV_HUGEPAGE);
}

void prepareStreams() {
  // A closed pipe must be a write error, not a kill.
  ::signal(SIGPIPE, SIG_IGN);
  // A standard descriptor that came closed is held by /dev/null opened the other way round:
  // the next file opened would take its number and get the report or the messages, while
  // this way reading or writing it still fails as it should.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
      ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
  // Terminals take UTF-8 bytes as they come: nothing to switch, only the bookkeeping.
  if (::isatty(1) || ::isatty(2) || ::isatty(0)) consoleChanged = true;
}

void restoreConsole() { consoleChanged = false; }

void exitProcess(int code) {
  std::fflush(stderr);
  std::fflush(stdout);
  restoreConsole();
  // _exit: a blocked stdin reader thread must not race static destructors.
  ::_exit(code);
}

bool writeFd(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;  // no progress: nothing more is taken
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool writeOutput(std::string_view bytes, std::string& reason) {
  bool ok = writeFd(1, bytes) && std::fflush(stdout) == 0;
  // Some files (over the network, for one) report a failed write only when closed.
  if (ok && ::close(1) != 0 && errno != EINTR) ok = false;
  if (!ok) reason = lastErrText();
  return ok;
}

bool writeOutputPiece(std::string_view bytes, std::string& reason) {
  if (writeFd(1, bytes)) return true;
  reason = lastErrText();
  return false;
}

bool readWholeFile(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = ::fstat(fd, &st) != 0 ? errno : EINVAL;
    ::close(fd);
    errno = e;
    return false;
  }
  out.clear();
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string envVar(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string homeFolder() {
  std::string home = envVar("HOME");
  return home.empty() ? accountHome() : home;
}

namespace {

// An account file's lines are read with a buffer that grows for a longer line, up to this.
constexpr std::size_t kAccountLineLimit = std::size_t{16} << 20;

// Calls `visit` on each entry of the account file at `path` (read by `next`, fgetpwent_r or
// fgetgrent_r) until it answers true. vorn is linked statically, and such a program cannot
// load the system's name service modules (shared libraries: a lookup that reaches one crashes
// it), so the account files are read as they are.
template <class Entry, class Next, class Visit>
void scanAccounts(const char* path, Next next, Visit visit) {
  FILE* f = std::fopen(path, "re");
  if (f == nullptr) return;
  Entry entry;
  Entry* found = nullptr;
  std::vector<char> buf(16384);
  for (;;) {
    const int err = next(f, &entry, buf.data(), buf.size(), &found);
    // Too long for the buffer: the same line again, with a larger one.
    if (err == ERANGE && buf.size() < kAccountLineLimit) {
      buf.resize(buf.size() * 4);
      continue;
    }
    if (err != 0 || found == nullptr || visit(*found)) break;
  }
  std::fclose(f);
}

}  // namespace

std::string accountHome() {
  std::string home;
  scanAccounts<struct passwd>("/etc/passwd", ::fgetpwent_r, [&](const struct passwd& pw) {
    if (pw.pw_uid != ::getuid()) return false;
    home = pw.pw_dir ? pw.pw_dir : "";
    return true;
  });
  return home;
}

std::string groupName(std::uint32_t gid) {
  std::string name;
  scanAccounts<struct group>("/etc/group", ::fgetgrent_r, [&](const struct group& gr) {
    if (gr.gr_gid != gid) return false;
    name = gr.gr_name ? gr.gr_name : "";
    return true;
  });
  return name.empty() ? std::to_string(gid) : name;
}

std::string userName(std::uint32_t uid) {
  std::string name;
  scanAccounts<struct passwd>("/etc/passwd", ::fgetpwent_r, [&](const struct passwd& pw) {
    if (pw.pw_uid != uid) return false;
    name = pw.pw_name ? pw.pw_name : "";
    return true;
  });
  return name.empty() ? std::to_string(uid) : name;
}

std::optional<std::vector<std::uint32_t>> accountGroups(std::uint32_t uid) {
  std::vector<std::uint32_t> groups;
  std::string name;
  bool listed = false;
  scanAccounts<struct passwd>("/etc/passwd", ::fgetpwent_r, [&](const struct passwd& pw) {
    if (pw.pw_uid != uid) return false;
    listed = true;
    groups.push_back(pw.pw_gid);
    name = pw.pw_name ? pw.pw_name : "";
    return true;
  });
  if (!listed) return std::nullopt;
  if (name.empty()) return groups;
  scanAccounts<struct group>("/etc/group", ::fgetgrent_r, [&](const struct group& gr) {
    for (char** m = gr.gr_mem; m != nullptr && *m != nullptr; ++m)
      if (name == *m) groups.push_back(gr.gr_gid);
    return false;
  });
  return groups;
}

bool inGroup(std::uint32_t gid) {
  if (::getegid() == gid) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

std::string localIsoTime() {
  std::time_t now = std::time(nullptr);
  ::tzset();  // glibc's localtime_r reads TZ only once otherwise
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  // %z has no colon in the offset, so the offset is written by hand.
  long off = local.tm_gmtoff;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, off / 3600 % 100, off / 60 % 60);
  return std::string(stamp) + zone;
}
