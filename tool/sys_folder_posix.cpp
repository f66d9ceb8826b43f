// Files by their name in a folder held open. A document's place is found once: the folder of its
// real file, held, and its name there; its companions are opened, read, locked, moved and
// removed only relative to that folder, never through a link at their name, and never by a path
// looked up again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "sys.h"

struct FolderFd {
  int fd = -1;
  int err = 0;
  FolderFd() = default;
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  ~FolderFd() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

// Whether the system's answer says that nothing can be at the name.
bool nothingThere(int err) { return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG; }

std::shared_ptr<const FolderFd> openFolder(const std::string& folder) {
  auto held = std::make_shared<FolderFd>();
  const char* at = folder.empty() ? "." : folder.c_str();
  // Readable, so that moves in it can be flushed; a folder we may only pass through is held
  // all the same.
  held->fd = ::open(at, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (held->fd < 0 && errno == EACCES) held->fd = ::open(at, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held->fd < 0) held->err = errno;
  return held;
}

}  // namespace

FileAt::FileAt(const std::string& folder, std::string name, std::string shown)
    : held_(openFolder(folder)), folder_(folder), name_(std::move(name)), shown_(std::move(shown)) {}

FileAt FileAt::beside(std::string name, std::string shown) const {
  FileAt other;
  other.held_ = held_;
  other.folder_ = folder_;
  other.name_ = std::move(name);
  other.shown_ = std::move(shown);
  return other;
}

int FileAt::dir() const { return held_ ? held_->fd : -1; }

int FileAt::folderError() const { return held_ ? held_->err : EBADF; }

int FileAt::openRead() const {
  if (dir() < 0) return -1;
  return ::openat(dir(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

bool companionName(std::string_view name) {
  for (std::string_view ending : kCompanionEndings)
    if (name.size() > kDocumentEnding.size() + ending.size() && name.ends_with(ending) &&
        name.substr(0, name.size() - ending.size()).ends_with(kDocumentEnding))
      return true;
  return false;
}

namespace {

// Where the document named `document` really is: through a symbolic link at its name, followed
// to its end (also when that names nothing, as after a removal), the path it leads to with its
// folder as realPath gives it; `document` as given otherwise, or when the links go round in a
// loop. A companion given as a document is never followed.
std::string realDocumentPath(const std::string& document) {
  if (companionName(lastComponent(document))) return document;
  // As many links as the system follows in one path.
  constexpr int kMaxLinks = 40;
  std::string at = document;
  int followed = 0;
  for (struct stat st; ::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++followed) {
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    // A loop, or a link that cannot be read: nobody can tell where the document is.
    if (followed == kMaxLinks || n <= 0 || static_cast<std::size_t>(n) >= target.size())
      return document;
    target.resize(static_cast<std::size_t>(n));
    at = target.front() == '/' ? target : folderOfArg(at) + target;
  }
  if (followed == 0) return document;
  // A document that is there; else where it would be, once its folder is found.
  if (std::string real = realPath(at); !real.empty()) return real;
  const std::string folder = folderOfArg(at);
  const std::string real = realPath(folder.empty() ? "." : folder);
  return real.empty() ? at : joinShown(real, lastComponent(at));
}

}  // namespace

namespace {

// The file at `at`'s name, never followed; nothing when none, or what stands there is no file.
std::optional<FileId> fileAt(const FileAt& at) {
  struct stat st;
  if (at.dir() < 0 || ::fstatat(at.dir(), at.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode))
    return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

DocumentPlace::DocumentPlace(const std::string& given)
    : given_(given), realPath_(realDocumentPath(given)) {
  real_ = FileAt(folderOfArg(realPath_), lastComponent(realPath_), given_);
  named_ = realPath_ == given_ ? real_ : FileAt(folderOfArg(given_), lastComponent(given_), given_);
  file_ = std::make_shared<std::optional<FileId>>(fileAt(real_));
  found_ = file_->has_value();
}

void DocumentPlace::nowHolds(const TempFile& temp) const {
  if (file_) *file_ = temp.id();
}

void DocumentPlace::nowEmpty() const {
  if (file_) file_->reset();
}

std::string DocumentPlace::companionsShown() const {
  return realPath_ == given_ ? lastComponent(given_) : realPath_;
}

bool DocumentPlace::stillLeadsHere() const {
  if (real_.dir() < 0) return false;
  const std::string now = realDocumentPath(given_);
  if (lastComponent(now) != real_.name()) return false;
  const std::string folder = folderOfArg(now);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat there, held;
  // A folder removed since (the working folder of a name given without one stays reachable as
  // ".") has no name left: nothing made in it would be seen.
  const bool same = ::fstat(fd, &there) == 0 && ::fstat(real_.dir(), &held) == 0 &&
                    there.st_dev == held.st_dev && there.st_ino == held.st_ino && held.st_nlink > 0;
  ::close(fd);
  // A document renamed away, removed or replaced meanwhile leaves the name to another file.
  return same && (!file_ || !*file_ || fileAt(real_) == *file_);
}

bool DocumentPlace::read(std::string& out) const {
  const int fd = real_.openRead();
  if (fd < 0) return false;
  struct stat st;
  std::string bytes;
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readInput(fd, SIZE_MAX, bytes);
  ::close(fd);
  if (read) out = std::move(bytes);
  return read;
}

EntryKind kindAt(const FileAt& at) {
  struct stat st;
  if (at.dir() < 0) return nothingThere(at.folderError()) ? EntryKind::Absent : EntryKind::Unknown;
  if (::fstatat(at.dir(), at.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return nothingThere(errno) ? EntryKind::Absent : EntryKind::Unknown;
  return kindOfMode(st.st_mode, st.st_nlink);
}

EntryKind kindOfMode(std::uint32_t mode, std::uint64_t links) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISFIFO(mode)) return EntryKind::Fifo;
  if (!S_ISREG(mode)) return EntryKind::Other;
  return links > 1 ? EntryKind::HardLinks : EntryKind::Plain;
}

ReadAt readAt(const FileAt& at, std::string& out) {
  if (at.dir() < 0) return nothingThere(at.folderError()) ? ReadAt::Absent : ReadAt::Failed;
  // A FIFO is never waited on; it is refused once looked at.
  const int fd = at.openRead();
  if (fd < 0) {
    if (nothingThere(errno)) return ReadAt::Absent;
    return errno == ELOOP || errno == ENXIO ? ReadAt::NotPlain : ReadAt::Failed;
  }
  struct stat st;
  ReadAt result = ReadAt::Read;
  if (::fstat(fd, &st) != 0)
    result = ReadAt::Failed;
  else if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
    result = ReadAt::NotPlain;
  std::string bytes;
  if (result == ReadAt::Read && !readInput(fd, SIZE_MAX, bytes)) result = ReadAt::Failed;
  ::close(fd);
  if (result == ReadAt::Read) out = std::move(bytes);
  return result;
}

bool heldByWindow(const FileAt& at) {
  const int fd = at.dir() >= 0 ? at.openRead() : -1;
  if (fd < 0) return false;
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kRoundHoldByte;
  lock.l_len = 1;
  // Of either kind: a window's hold is a read lock, which two windows may hold at once.
  const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK &&
                    lock.l_pid == -1 && lock.l_start == kRoundHoldByte && lock.l_len == 1;
  ::close(fd);
  return held;
}

ReadBar readBarAt(const FileAt& at) {
  ReadBar bar;
  if (at.dir() < 0) {
    bar.err = at.folderError();
    return bar;
  }
  struct stat st;
  if (::fstatat(at.dir(), at.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) bar.owner = st.st_uid;
  const int fd = at.openRead();
  if (fd < 0)
    bar.err = errno;
  else
    ::close(fd);
  if (::faccessat(at.dir(), at.name().c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
    bar.writeErr = errno;
  return bar;
}

bool factsAt(const FileAt& at, AccessFacts& out) {
  if (at.dir() < 0) return false;
  const int fd = ::openat(at.dir(), at.name().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  AccessVerdict failed;
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readLookedAtFacts(fd, out, failed);
  ::close(fd);
  return read;
}

bool removeAt(const FileAt& at, std::string& errText) {
  if (at.dir() < 0) {
    errText = ::errText(at.folderError());
    return false;
  }
  if (::unlinkat(at.dir(), at.name().c_str(), 0) != 0) {
    errText = lastErrText();
    return false;
  }
  return true;
}
