// POSIX forms of the file primitives under guarded replacement and exclusive creation.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sys.h"

namespace {

constexpr std::size_t kWriteChunk = 1048576;
constexpr int kTempTries = 21;
// Another vorn holds a file's lock only from its last check to its move: milliseconds.
constexpr int kLockWaitMs = 5000;
constexpr int kLockStepMs = 10;

int openNew(const std::string& path, mode_t mode) {
  for (;;) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Writes every byte in chunks of at most 1 MiB; 0 on success, else the errno to report.
int writeAll(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    std::size_t chunk = std::min(kWriteChunk, content.size() - done);
    ssize_t n = ::write(fd, content.data() + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // no progress: the disk takes nothing more
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Gives the new file the old file's permission bits and, when we may, its owner, so a
// private document stays private and a shared one stays shared. 0 or the errno.
int copyAccess(int fd, const std::string& modelPath) {
  struct stat st;
  if (::stat(modelPath.c_str(), &st) != 0) return 0;  // gone: the guard will tell
  if (::geteuid() == 0 && ::fchown(fd, st.st_uid, st.st_gid) != 0) return errno;
  if (::fchmod(fd, st.st_mode & 07777) != 0) return errno;
  return 0;
}

int fsyncRetry(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

bool writeTempFile(const std::string& base, std::string_view content, const std::string& modelPath,
                   std::string& tempPath, std::string& errText) {
  const std::string pid = std::to_string(processId());
  // A temp file for an existing document starts private; a new file gets the usual mode.
  const mode_t mode = modelPath.empty() ? 0666 : 0600;
  int fd = -1;
  for (int n = 0; n < kTempTries && fd < 0; ++n) {
    tempPath = base + pid + (n == 0 ? std::string() : std::to_string(n));
    fd = openNew(tempPath, mode);
    if (fd < 0 && errno != EEXIST) {
      errText = lastErrText();
      return false;
    }
  }
  if (fd < 0) {  // every name taken
    errText = ::errText(EEXIST);
    return false;
  }
  int err = writeAll(fd, content);
  if (err == 0 && !modelPath.empty()) err = copyAccess(fd, modelPath);
  if (err == 0) err = fsyncRetry(fd);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    errText = ::errText(err);
    ::unlink(tempPath.c_str());
    return false;
  }
  return true;
}

void removeTemp(const std::string& path) { ::unlink(path.c_str()); }

std::string makePrivateFolders(const std::string& folder) {
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    struct stat st;
    // A folder that exists is taken as it is, reached through a link or not.
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 &&
        (errno != EEXIST || ::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
      return errno == EEXIST ? ::errText(ENOTDIR) : lastErrText();
    if (end == std::string::npos) return {};
  }
}

CreateOutcome linkNewFile(const std::string& tempPath, const std::string& target, std::string& errText) {
  if (::renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    if (err == EEXIST) return CreateOutcome::Exists;
    if (err != EINVAL && err != ENOSYS) {
      errText = ::errText(err);
      return CreateOutcome::Failed;
    }
    // A file system without the no-replace move: a hard link fails the same way on a taken name.
    if (::link(tempPath.c_str(), target.c_str()) != 0) {
      err = errno;
      if (err == EEXIST) return CreateOutcome::Exists;
      errText = ::errText(err);
      return CreateOutcome::Failed;
    }
    ::unlink(tempPath.c_str());
  }
  syncDirectory(folderOfArg(target));
  return CreateOutcome::Created;
}

bool replaceFile(const std::string& tempPath, const std::string& target, std::string& errText) {
  if (::rename(tempPath.c_str(), target.c_str()) != 0) {
    errText = lastErrText();
    return false;
  }
  return true;
}

void syncDirectory(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems refuse to sync a folder; the move itself has happened either way.
  fsyncRetry(fd);
  ::close(fd);
}

std::string realPath(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return {};
  std::string out(r);
  std::free(r);
  return out;
}

bool removeFile(const std::string& path, std::string& errText) {
  if (::unlink(path.c_str()) != 0) {
    errText = lastErrText();
    return false;
  }
  return true;
}

bool readRegularNoFollow(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string bytes;
  char buf[65536];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (ok) out = std::move(bytes);
  return ok;
}

bool readInput(int fd, std::size_t limit, std::string& out) {
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    const std::size_t got = static_cast<std::size_t>(n);
    if (got > limit - bytes.size()) return false;
    // Grown by doubling, but never past the limit: a text just under it costs no more. A new
    // string takes the room asked for, where one grown in place may double past the limit.
    if (bytes.size() + got > bytes.capacity()) {
      std::string larger;
      larger.reserve(std::min(limit, std::max(bytes.size() + got, 2 * bytes.capacity())));
      larger.append(bytes);
      bytes.swap(larger);
    }
    bytes.append(buf, got);
  }
  out = std::move(bytes);
  return true;
}

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

HeldFile::Take HeldFile::take(const std::string& path, std::string& errText) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) return Take::Missing;
  for (int waited = 0;; waited += kLockStepMs) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return Take::Held;
    if (errno == EINTR) continue;
    // A file system without locks: the check alone must do, as for other programs.
    if (errno != EWOULDBLOCK) return Take::Held;
    if (waited >= kLockWaitMs) {
      errText = lastErrText();
      return Take::Busy;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockStepMs));
  }
}

bool HeldFile::stillHolds(const std::string& path, std::string_view bytes) const {
  struct stat held, named;
  if (fd_ < 0 || ::fstat(fd_, &held) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  // Another program may have moved a new file over the name since it was opened.
  if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return false;
  char buf[65536];
  std::size_t at = 0;
  for (;;) {
    ssize_t n = ::pread(fd_, buf, sizeof buf, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return at == bytes.size();
    const std::size_t got = static_cast<std::size_t>(n);
    if (got > bytes.size() - at || std::memcmp(buf, bytes.data() + at, got) != 0) return false;
    at += got;
  }
}

struct SavedInterrupt::State {
  struct sigaction previous;
};

SavedInterrupt::SavedInterrupt() = default;
SavedInterrupt::SavedInterrupt(SavedInterrupt&&) noexcept = default;
SavedInterrupt& SavedInterrupt::operator=(SavedInterrupt&& other) noexcept {
  if (this != &other) {
    restoreInterrupt(*this);
    state_ = std::move(other.state_);
  }
  return *this;
}
SavedInterrupt::~SavedInterrupt() { restoreInterrupt(*this); }

SavedInterrupt deferInterrupt() {
  SavedInterrupt saved;
  auto state = std::make_unique<SavedInterrupt::State>();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Ignored, not blocked: a blocked signal would be delivered once unblocked.
  if (::sigaction(SIGINT, &ignore, &state->previous) == 0) saved.state_ = std::move(state);
  return saved;
}

void restoreInterrupt(SavedInterrupt& saved) {
  if (!saved.state_) return;
  ::sigaction(SIGINT, &saved.state_->previous, nullptr);
  saved.state_.reset();
}
