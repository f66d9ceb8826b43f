// POSIX forms of console input with a time limit, scratch folders and appended logs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "sys.h"

namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr int kSleepMs = 10;
constexpr int kAppendLockMs = 2000;

// $TMPDIR when it names an existing folder by an absolute path, else /tmp: a relative
// value would put private folders wherever the tool happens to run.
std::string tempFolder() {
  std::string dir = envVar("TMPDIR");
  struct stat st;
  if (dir.empty() || dir[0] != '/' || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return "/tmp/";
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

struct InputReader::Shared {
  std::mutex lock;
  std::string buf;
  bool eof = false;
};

InputReader::InputReader(int fd) : fd_(fd), shared_(std::make_shared<Shared>()) {}

// The thread keeps its own share of the buffer, so it may stay blocked after this is gone.
InputReader::~InputReader() = default;

WaitResult InputReader::wait(std::string& acc, int timeoutMs) {
  if (!started_) {
    started_ = true;
    try {
      std::thread(readLoop, fd_, shared_).detach();
    } catch (const std::system_error&) {
      // No thread, no input: the same answer as a failed read.
      std::lock_guard<std::mutex> g(shared_->lock);
      shared_->eof = true;
    }
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    bool ended;
    {
      std::lock_guard<std::mutex> g(shared_->lock);
      if (!shared_->buf.empty()) {
        acc += shared_->buf;
        shared_->buf.clear();
        return WaitResult::Data;
      }
      ended = shared_->eof;
    }
    if (ended) return WaitResult::Ended;
    if (std::chrono::steady_clock::now() >= end) return WaitResult::TimedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSleepMs));
  }
}

void InputReader::readLoop(int fd, std::shared_ptr<Shared> shared) {
  char chunk[kReadChunk];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard<std::mutex> g(shared->lock);
    if (n <= 0) {  // the end of input, or an error treated as the end
      shared->eof = true;
      return;
    }
    shared->buf.append(chunk, static_cast<std::size_t>(n));
  }
}

WaitResult waitStdin(std::string& acc, int timeoutMs) {
  // Standard input is one stream for the whole process, so it has one reader.
  static InputReader stdinReader(0);
  return stdinReader.wait(acc, timeoutMs);
}

std::string makeTempDir(FolderHold& hold) {
  const std::string folder = tempFolder();
  // What killed runs left: nobody else will ever remove it.
  sweepDeadFolders(folder, ScratchForm::Tool);
  // A part nobody can foresee, drawn again while the name is taken: nobody can stop the tool
  // by making its folders' names first.
  std::string path = folder + "vorn" + std::to_string(processId()) + "_XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) return {};
  // Sweepable only once held and marked: from another process id space we look gone.
  hold = FolderHold(path, ScratchForm::Tool);
  return path;
}

std::string appendToFile(const HeldFolder& folder, const std::string& name, std::string_view header,
                         std::string_view line, EntryKind& found) {
  found = EntryKind::Plain;
  struct stat st;
  // Only a plain file with one name takes the lines: a named pipe, a device or a socket there is
  // never opened, and a second name would show them elsewhere. A link or a folder is left to the
  // open, which refuses it.
  if (::fstatat(folder.fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode) &&
      !S_ISDIR(st.st_mode) && (found = kindOfMode(st.st_mode, st.st_nlink)) != EntryKind::Plain)
    return "not a plain file";
  // Non-blocking open: a FIFO put there meanwhile is an error here, never a hang.
  int fd = ::openat(folder.fd_, name.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
  if (fd < 0) return lastErrText();
  // Looked at again on the file opened: what took the name meanwhile gets nothing either.
  if (::fstat(fd, &st) != 0) {
    const std::string why = lastErrText();
    ::close(fd);
    return why;
  }
  if ((found = kindOfMode(st.st_mode, st.st_nlink)) != EntryKind::Plain) {
    ::close(fd);
    return "not a plain file";
  }
  // Runs appending to one new file at once: under the lock only one of them finds it empty and
  // writes the header. The wait is bounded; without the lock the line is still one append.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAppendLockMs);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(kSleepMs));
  std::string bytes;
  if (::fstat(fd, &st) == 0 && st.st_size == 0) bytes = header;
  bytes += line;
  bool ok = writeFd(fd, bytes);
  // A failed close can be the first sign that the bytes never reached the file.
  if (::close(fd) != 0) ok = false;
  return ok ? std::string() : std::string("cannot write string to file");
}
