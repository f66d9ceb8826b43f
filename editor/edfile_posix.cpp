// POSIX forms of edfile.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "edfile.h"
#include "sys.h"

namespace {

std::int64_t nanoseconds(const struct timespec& t) {
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

FileStatus statusOf(const struct stat& st) {
  FileStatus out;
  out.kind = S_ISDIR(st.st_mode)   ? FileKind::Folder
             : S_ISREG(st.st_mode) ? FileKind::Regular
                                   : FileKind::Other;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.size = static_cast<std::int64_t>(st.st_size);
  out.mtimeNs = nanoseconds(st.st_mtim);
  out.ctimeNs = nanoseconds(st.st_ctim);
  return out;
}

}  // namespace

FileStatus fileStatus(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? statusOf(st) : FileStatus{};
}

bool isExecutableFile(const std::string& path) {
  return fileStatus(path).kind == FileKind::Regular && ::access(path.c_str(), X_OK) == 0;
}

bool readRegularFile(const std::string& path, FileStatus& status,
                     const std::function<bool(std::string_view)>& take) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) status = statusOf(st);
  char buf[65536];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n > 0) ok = take(std::string_view(buf, static_cast<std::size_t>(n)));
    else if (errno != EINTR) ok = false;
  }
  ::close(fd);
  return ok;
}

bool readPrivateFile(const std::string& folder, const std::string& name, std::size_t limit,
                     std::string& out) {
  const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  struct stat st{};
  const bool ours = ::fstat(dir, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
  const int fd = ours ? ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
  ::close(dir);
  if (fd < 0) return false;
  std::string bytes;
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readInput(fd, limit, bytes);
  ::close(fd);
  if (ok) out = std::move(bytes);
  return ok;
}

CompanionKind readCompanion(const std::string& path, std::string* text) {
  // Looked at and read as the tool does: never through a link, a FIFO never waited on.
  const FileAt at(folderOfArg(path), lastComponent(path), path);
  switch (kindAt(at)) {
    case EntryKind::Absent:
      return CompanionKind::Missing;
    case EntryKind::Plain:
      break;
    case EntryKind::Link:
      return CompanionKind::Link;
    case EntryKind::HardLinks:
      return CompanionKind::HardLinks;
    case EntryKind::Fifo:
    case EntryKind::Folder:
    case EntryKind::Other:
      return CompanionKind::Other;
    case EntryKind::Unknown:
      return CompanionKind::Unreadable;
  }
  std::string bytes;
  switch (readAt(at, bytes)) {
    case ReadAt::Read:
      if (text != nullptr) *text = std::move(bytes);
      return CompanionKind::Plain;
    case ReadAt::Absent:
      return CompanionKind::Missing;
    case ReadAt::NotPlain:  // changed since it was looked at: judged again by the next look
      return CompanionKind::Other;
    case ReadAt::Failed:
      break;
  }
  return CompanionKind::Unreadable;
}

bool danglingLink(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool enterFolder(const std::string& folder) { return ::chdir(folder.c_str()) == 0; }

std::string removedFolderReason(const std::string& folder) {
  struct stat st{};
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink != 0) return "";
  return errText(ENOENT);
}

bool currentFolderGone() {
  struct stat st{};
  if (::stat(".", &st) == 0) return S_ISDIR(st.st_mode) && st.st_nlink == 0;
  return errno == ENOENT || errno == ESTALE || errno == ENOTCONN || errno == ENODEV || errno == EIO;
}

std::string absolutePath(const std::string& path) {
  if (path.starts_with('/')) return path;
  const std::string here = realPath(".");
  if (here.empty()) return {};
  return here + (here == "/" ? "" : "/") + path;
}

std::string programPath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::int64_t nowNs() {
  struct timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

namespace {

// The byte of a folder that stands for the round file `name` in it: the same in every window
// and every version, since windows of other builds look at it too (FNV-1a), never negative.
off_t holdByte(std::string_view name) {
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return static_cast<off_t>(h >> 2);
}

// A description of its own of the folder held of the round file `giro`, with what the system
// says of it in `st`; -1 when the folder cannot be opened to read.
int openFolderOf(const FileAt& giro, struct stat& st) {
  const int fd = giro.dir() >= 0 ? ::openat(giro.dir(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (fd >= 0 && ::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A lock of `type` on the byte of the round file `name`.
struct flock byteLock(short type, const std::string& name) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = holdByte(name);
  lock.l_len = 1;
  return lock;
}

bool lockByte(int fd, short type, const std::string& name) {
  struct flock lock = byteLock(type, name);
  int rc;
  while ((rc = ::fcntl(fd, F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
  }
  return rc == 0;
}

}  // namespace

RoundHolds::~RoundHolds() {
  for (const Folder& f : folders_) ::close(f.fd);
}

int RoundHolds::find(const FileAt& giro, int& fresh, struct stat& st) const {
  fresh = openFolderOf(giro, st);
  if (fresh >= 0)
    for (std::size_t i = 0; i < folders_.size(); ++i)
      if (folders_[i].device == st.st_dev && folders_[i].inode == st.st_ino) return static_cast<int>(i);
  return -1;
}

RoundHolds::Folder* RoundHolds::folderOf(const FileAt& giro, bool open) {
  int fresh = -1;
  struct stat st{};
  const int i = find(giro, fresh, st);
  if (i >= 0 || !open) {
    if (fresh >= 0) ::close(fresh);
    return i >= 0 ? &folders_[static_cast<std::size_t>(i)] : nullptr;
  }
  if (fresh < 0) return nullptr;
  folders_.push_back(
      Folder{fresh, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), {}});
  return &folders_.back();
}

bool RoundHolds::hold(const FileAt& giro) {
  const std::string& name = giro.name();
  Folder* f = folderOf(giro, true);
  if (f == nullptr) return false;
  if (std::find(f->names.begin(), f->names.end(), name) != f->names.end()) return true;
  if (!lockByte(f->fd, F_RDLCK, name)) return false;
  f->names.push_back(name);
  return true;
}

void RoundHolds::release(const FileAt& giro) {
  const std::string& name = giro.name();
  Folder* f = folderOf(giro, false);
  if (f == nullptr) return;
  auto it = std::find(f->names.begin(), f->names.end(), name);
  if (it == f->names.end()) return;
  lockByte(f->fd, F_UNLCK, name);
  f->names.erase(it);
}

bool RoundHolds::holds(const FileAt& giro) const {
  const std::string& name = giro.name();
  int fresh = -1;
  struct stat st{};
  const int i = find(giro, fresh, st);
  if (fresh >= 0) ::close(fresh);
  if (i < 0) return false;
  const std::vector<std::string>& names = folders_[static_cast<std::size_t>(i)].names;
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool RoundHolds::heldElsewhere(const FileAt& giro) const {
  const std::string& name = giro.name();
  int fresh = -1;
  struct stat st{};
  const int i = find(giro, fresh, st);
  if (fresh < 0) return false;
  // Through the description this window holds with, its own holds are not seen. Any lock of
  // another's on the byte stands in the way of an exclusive one.
  struct flock lock = byteLock(F_WRLCK, name);
  const int fd = i >= 0 ? folders_[static_cast<std::size_t>(i)].fd : fresh;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fresh);
  return held;
}

void RoundHolds::releaseGone() {
  for (Folder& f : folders_)
    std::erase_if(f.names, [&f](const std::string& name) {
      struct stat st{};
      if (::fstatat(f.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
      lockByte(f.fd, F_UNLCK, name);
      return true;
    });
  std::erase_if(folders_, [](const Folder& f) {
    if (!f.names.empty()) return false;
    ::close(f.fd);
    return true;
  });
}
