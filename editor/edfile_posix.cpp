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

// The byte of a round file a hold locks: the same in every window. No program but vorn locks a
// round file, and the tool's locks (flock) are of another kind, which never meets it where the
// file system keeps the two apart. A hold is a read lock: whoever may read the round file can
// take it, whoever wrote the file last, and the tool's record locks leave that byte out.
constexpr off_t kHoldByte = 0x7fffffff;

// The most of a round file read to tell its round.
constexpr std::size_t kRoundLimit = std::size_t{16} << 20;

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
// a FIFO, with what the system says of it in `st`; -1 when it cannot be, errno saying why.
int openRegular(int folder, const std::string& name, int flags, struct stat& st) {
  const int fd = folder >= 0
                     ? ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                     : -1;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// The name of the round file of the document `name`.
std::string roundOf(const std::string& name) { return name + ".giro"; }

// Sets (F_RDLCK) or lets go (F_UNLCK) the hold's lock through the description `fd`: 0, or the
// system's error number.
int setHold(int fd, short type) {
  struct flock lock = holdLock(type);
  int rc;
  while ((rc = ::fcntl(fd, F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
  }
  return rc == 0 ? 0 : errno;
}

// Who has a lock on the hold's byte of the file open as `fd`, through a description other than
// `fd` (the system never reports a description's own lock to it): nobody (also when the system
// cannot tell), a window, or another program. A window's hold is a lock of an open description
// (no process to name) on that byte and no other, of either kind (a window of an earlier build
// took it exclusive); any other lock there is another program's, which no window takes.
RoundHolder lockOnHold(int fd) {
  struct flock lock = holdLock(F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return RoundHolder::Nobody;
  const bool window = lock.l_pid == -1 && lock.l_start == kHoldByte && lock.l_len == 1;
  return window ? RoundHolder::Window : RoundHolder::Other;
}

// Whether an exclusive flock of the file `name` of `folder`, as the tool takes it, when it is
// still the file `device` and `inode`, would wait now; looked at through a description of its
// own, let go at once.
bool flockWaits(int folder, const std::string& name, std::uint64_t device, std::uint64_t inode) {
  struct stat st{};
  const int probe = openRegular(folder, name, O_RDONLY, st);
  if (probe < 0) return false;
  int rc = 0;
  if (sameFile(st, device, inode))
    while ((rc = ::flock(probe, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
  const bool waits = rc != 0 && errno == EWOULDBLOCK;
  ::close(probe);  // which lets go of its lock
  return waits;
}

// The whole text of the file open as `fd`, from its start; false when it cannot be read.
bool textOf(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(out.size()));
    if (n == 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || out.size() + static_cast<std::size_t>(n) > kRoundLimit) return false;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Whether an open for writing failed only for want of the right to write.
bool barredFromWriting(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// 0 when this process may write the file `name` of `folder`, as the system judges it (its mode,
// its access list, its flags, the mount), never through a link; else the system's reason.
int writeBar(int folder, const std::string& name) {
  return ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

}  // namespace

RoundHolds::~RoundHolds() {
  while (!holds_.empty()) drop(holds_.size() - 1);
}

void RoundHolds::close(Hold& h) {
  if (h.fd >= 0) ::close(h.fd);  // which lets go of the lock
  h.fd = -1;
  h.locked = false;
  h.bar = HoldBar::None;
  h.err = 0;
}

void RoundHolds::drop(std::size_t at) {
  close(holds_[at]);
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

bool RoundHolds::open(Hold& h) {
  close(h);
  const std::string giro = roundOf(h.name);
  struct stat st{};
  // Read only: the hold needs no more, whoever wrote the round file last (a colleague's step,
  // his editor's rename, root).
  const int fd = openRegular(h.folder, giro, O_RDONLY, st);
  if (fd < 0) return false;
  // One who may write neither the round file nor its document may know it as his round, but
  // never hold it: his window runs no step on it.
  int err = writeBar(h.folder, giro);
  if (err != 0 && writeBar(h.folder, h.name) == 0) err = 0;
  h.fd = fd;
  h.device = static_cast<std::uint64_t>(st.st_dev);
  h.inode = static_cast<std::uint64_t>(st.st_ino);
  h.size = static_cast<std::int64_t>(st.st_size);
  h.ctimeNs = nanoseconds(st.st_ctim);
  h.bar = err != 0 ? HoldBar::System : HoldBar::None;
  h.err = err;
  if (textOf(fd, h.round)) return true;
  close(h);
  return false;
}

bool RoundHolds::follow(Hold& h) {
  // Read through a description of its own: a file written over in place shows its new text
  // through the held one too, and one made anew is another inode.
  Hold now = h;
  now.fd = -1;
  now.locked = false;
  if (!open(now) || !same_(h.round, now.round)) {
    close(now);
    return false;
  }
  if (now.device == h.device && now.inode == h.inode) {
    h.round = std::move(now.round);
    h.size = now.size;
    h.ctimeNs = now.ctimeNs;
    close(now);  // the held description keeps its lock
  } else {
    close(h);
    h = std::move(now);
  }
  lock(h);
  return true;
}

bool RoundHolds::changed(const Hold& h) const {
  // Only says when to read: what the file holds is judged by its text, at every step too. A file
  // written in place changes its size or its change time, which no program sets.
  struct stat st{};
  return !entryAt(h.folder, roundOf(h.name), st) || !sameFile(st, h.device, h.inode) ||
         static_cast<std::int64_t>(st.st_size) != h.size || nanoseconds(st.st_ctim) != h.ctimeNs;
}

void RoundHolds::lock(Hold& h) {
  if (h.fd < 0 || h.locked || (h.bar == HoldBar::System && barredFromWriting(h.err))) return;
  h.bar = HoldBar::None;
  h.err = 0;
  const auto refused = [&h](int err) {
    // Another description's lock stands in the way: a window's, or one that no window takes.
    h.bar = err == EAGAIN || err == EACCES ? HoldBar::OtherLock : HoldBar::System;
    h.err = err;
  };
  // A read lock, so that one who may only read the file holds it; held alone, as an exclusive
  // lock would be: another lock on the byte (another window's, another program's) is seen
  // through the held description, which never reports its own, and the hold goes again.
  const auto take = [&h]() {
    if (const int err = setHold(h.fd, F_RDLCK); err != 0) return err;
    if (lockOnHold(h.fd) == RoundHolder::Nobody) return 0;
    setHold(h.fd, F_UNLCK);
    return EAGAIN;
  };
  if (const int err = take(); err != 0) return refused(err);
  // A flock that waits beside the hold is another program's, or meets the hold itself, as on a
  // file system that makes flock a record lock of the whole file: then it goes through once
  // the hold is let go, and the hold would stop every write of the tool.
  const std::string giro = roundOf(h.name);
  if (flockWaits(h.folder, giro, h.device, h.inode)) {
    setHold(h.fd, F_UNLCK);
    if (!flockWaits(h.folder, giro, h.device, h.inode)) {
      h.bar = HoldBar::ToolLocks;
      return;
    }
    if (const int err = take(); err != 0) return refused(err);
  }
  h.locked = true;
}

OwnRound RoundHolds::take(const DocumentPlace& place) {
  release(place);
  const FileAt& doc = place.real();
  struct stat folder{};
  const int dir = doc.dir() >= 0 ? ::fcntl(doc.dir(), F_DUPFD_CLOEXEC, 0) : -1;
  if (dir < 0 || ::fstat(dir, &folder) != 0) {
    if (dir >= 0) ::close(dir);
    return OwnRound::None;
  }
  Hold h{.folder = dir,
         .folderDevice = static_cast<std::uint64_t>(folder.st_dev),
         .folderInode = static_cast<std::uint64_t>(folder.st_ino),
         .name = doc.name(),
         .shown = place.companion(".giro").shown()};
  if (!open(h)) {
    ::close(dir);
    return OwnRound::None;
  }
  lock(h);
  holds_.push_back(h);
  return h.locked ? OwnRound::Held : OwnRound::Unheld;
}

OwnRound RoundHolds::own(const DocumentPlace& place) {
  const int at = find(place);
  if (at < 0) return OwnRound::None;
  Hold& h = holds_[static_cast<std::size_t>(at)];
  if (h.fd < 0) return OwnRound::Elsewhere;
  if (!follow(h)) {
    close(h);
    return OwnRound::Elsewhere;
  }
  return h.locked ? OwnRound::Held : OwnRound::Unheld;
}

std::string RoundHolds::roundText(const DocumentPlace& place) const {
  const int at = find(place);
  return at < 0 ? std::string() : holds_[static_cast<std::size_t>(at)].round;
}

std::vector<std::string> RoundHolds::roundTexts() const {
  std::vector<std::string> texts;
  for (const Hold& h : holds_) texts.push_back(h.round);
  return texts;
}

HoldBar RoundHolds::bar(const DocumentPlace& place, int& err) const {
  const int at = find(place);
  if (at < 0 || holds_[static_cast<std::size_t>(at)].fd < 0) return HoldBar::None;
  err = holds_[static_cast<std::size_t>(at)].err;
  return holds_[static_cast<std::size_t>(at)].bar;
}

void RoundHolds::release(const DocumentPlace& place) {
  if (const int held = find(place); held >= 0) drop(static_cast<std::size_t>(held));
}

RoundHolder RoundHolds::holder(const DocumentPlace& place) const {
  const FileAt& doc = place.real();
  struct stat st{};
  const int fd = openRegular(doc.dir(), roundOf(doc.name()), O_RDONLY, st);
  if (fd < 0) return RoundHolder::Nobody;
  const int at = find(place);
  const Hold* mine = at >= 0 ? &holds_[static_cast<std::size_t>(at)] : nullptr;
  if (mine != nullptr && (mine->fd < 0 || !sameFile(st, mine->device, mine->inode))) mine = nullptr;
  // Any lock of another's on the byte stands in the way of an exclusive one, and says its kind;
  // this window's own is seen so too, through a description of its own.
  const RoundHolder there = mine != nullptr && mine->locked ? RoundHolder::Nobody : lockOnHold(fd);
  ::close(fd);
  if (mine != nullptr) return there == RoundHolder::Window ? RoundHolder::Window : RoundHolder::ThisWindow;
  return there;
}

std::vector<ClosedRound> RoundHolds::releaseGone(bool onlyChanged, bool mayEnd) {
  std::vector<ClosedRound> closed;
  for (Hold& h : holds_) {
    if (h.fd < 0 || (onlyChanged && !changed(h)) || follow(h) || !mayEnd) continue;
    close(h);
    closed.push_back({h.shown, h.round});
  }
  return closed;
}
