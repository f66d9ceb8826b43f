// POSIX forms of edfile.h.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

// The byte of a document a hold locks: far past any text, where another program's lock of the
// text it reads or writes never reaches; the same in every window.
constexpr off_t kHoldByte = 0x7fffffff;

struct flock holdLock(short type) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kHoldByte;
  lock.l_len = 1;
  return lock;
}

bool sameFile(const struct stat& st, std::uint64_t device, std::uint64_t inode) {
  return static_cast<std::uint64_t>(st.st_dev) == device &&
         static_cast<std::uint64_t>(st.st_ino) == inode;
}

// What the system says of the entry `name` of `folder`, never followed; false when nothing is
// there or the system cannot tell.
bool entryAt(int folder, const std::string& name, struct stat& st) {
  return folder >= 0 && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The regular file `name` of `folder` opened with `flags`, never through a link nor waiting on
// a FIFO, with what the system says of it in `st`; -1 when it cannot be.
int openRegular(int folder, const std::string& name, int flags, struct stat& st) {
  const int fd = folder >= 0
                     ? ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                     : -1;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether a round file stands beside the document `name` of `folder`.
bool roundThere(int folder, const std::string& name) {
  struct stat st{};
  return entryAt(folder, name + ".giro", st) && S_ISREG(st.st_mode);
}

// Whether the round file beside the document `name` of `folder` is known to be gone.
bool roundGone(int folder, const std::string& name) {
  struct stat st{};
  if (entryAt(folder, name + ".giro", st)) return !S_ISREG(st.st_mode);
  return errno == ENOENT;
}

// Whether the tool's own lock (flock) of the document `name` of `folder` still goes through
// beside a hold of it: a file system that makes flock a record lock of the whole file (NFS)
// would have the hold stop every write of the tool. Looked at through a description of its own.
bool toolLocksPass(int folder, const std::string& name) {
  struct stat st{};
  const int probe = openRegular(folder, name, O_RDONLY, st);
  if (probe < 0) return false;
  int rc;
  while ((rc = ::flock(probe, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
  }
  ::close(probe);  // which lets go of its lock
  return rc == 0 || errno != EWOULDBLOCK;
}

}  // namespace

RoundHolds::~RoundHolds() {
  while (!holds_.empty()) drop(holds_.size() - 1);
}

void RoundHolds::drop(std::size_t at) {
  ::close(holds_[at].fd);
  ::close(holds_[at].folder);
  holds_.erase(holds_.begin() + static_cast<std::ptrdiff_t>(at));
}

int RoundHolds::find(const DocumentPlace& place) const {
  const FileAt& doc = place.real();
  struct stat folder{};
  if (doc.dir() < 0 || ::fstat(doc.dir(), &folder) != 0) return -1;
  for (std::size_t i = 0; i < holds_.size(); ++i)
    if (holds_[i].name == doc.name() &&
        sameFile(folder, holds_[i].folderDevice, holds_[i].folderInode))
      return static_cast<int>(i);
  return -1;
}

bool RoundHolds::hold(const DocumentPlace& place) {
  const FileAt& doc = place.real();
  struct stat st{}, folder{};
  const int held = find(place);
  if (held >= 0) {
    const Hold& h = holds_[static_cast<std::size_t>(held)];
    if (entryAt(doc.dir(), doc.name(), st) && sameFile(st, h.device, h.inode)) return true;
    // The document held was replaced: its hold counts for nothing any more.
    drop(static_cast<std::size_t>(held));
  }
  const int fd = openRegular(doc.dir(), doc.name(), O_RDWR, st);
  if (fd < 0) return false;
  struct flock lock = holdLock(F_WRLCK);
  int rc;
  while ((rc = ::fcntl(fd, F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
  }
  const int dir = rc == 0 ? ::fcntl(doc.dir(), F_DUPFD_CLOEXEC, 0) : -1;
  if (dir < 0 || ::fstat(dir, &folder) != 0 || !toolLocksPass(dir, doc.name())) {
    if (dir >= 0) ::close(dir);
    ::close(fd);  // which lets go of the lock
    return false;
  }
  holds_.push_back(Hold{
      fd, dir, static_cast<std::uint64_t>(folder.st_dev), static_cast<std::uint64_t>(folder.st_ino),
      doc.name(), static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  return true;
}

void RoundHolds::release(const DocumentPlace& place) {
  if (const int held = find(place); held >= 0) drop(static_cast<std::size_t>(held));
}

RoundHolder RoundHolds::holder(const DocumentPlace& place) const {
  const FileAt& doc = place.real();
  if (!roundThere(doc.dir(), doc.name())) return RoundHolder::Nobody;
  struct stat st{};
  const int fd = openRegular(doc.dir(), doc.name(), O_RDONLY, st);
  if (fd < 0) return RoundHolder::Nobody;
  const int held = find(place);
  if (held >= 0 && sameFile(st, holds_[static_cast<std::size_t>(held)].device,
                            holds_[static_cast<std::size_t>(held)].inode)) {
    ::close(fd);
    return RoundHolder::ThisWindow;
  }
  // Any lock of another's on the byte stands in the way of an exclusive one, and says its kind.
  struct flock lock = holdLock(F_WRLCK);
  const bool asked = ::fcntl(fd, F_OFD_GETLK, &lock) == 0;
  ::close(fd);
  if (!asked || lock.l_type == F_UNLCK) return RoundHolder::Nobody;
  return lock.l_type == F_WRLCK ? RoundHolder::Window : RoundHolder::Reader;
}

void RoundHolds::releaseGone() {
  for (std::size_t i = holds_.size(); i-- > 0;) {
    const Hold& h = holds_[i];
    struct stat st{};
    const bool there = entryAt(h.folder, h.name, st);
    if ((there && !sameFile(st, h.device, h.inode)) || (!there && errno == ENOENT) ||
        roundGone(h.folder, h.name))
      drop(i);
  }
}
