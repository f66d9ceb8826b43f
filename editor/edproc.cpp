// POSIX forms of the child processes: starts of our own (so that a child dies with the
// editor), process groups, stream files, waits.
#include "edproc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "edtesti.h"
#include "sys_child.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr std::size_t writePiece = 1 << 20;
constexpr std::size_t readPiece = 1 << 16;

// The folder the stream files live in: one per process, private to the user, named with the
// process id, held and marked as ours while the process lives, made at the first start and
// removed when the process ends. The files in it have no names (or lose them at once), so a
// crash leaves the folder with its mark and at most those names, and the next editor to start
// removes just that.
class StreamFolder {
 public:
  ~StreamFolder() { held.remove(); }

  // The folder, made on first use; "" with `error` set when it cannot be made.
  std::string get(std::string& error) {
    std::lock_guard<std::mutex> lock(m);
    if (path.empty()) {
      sweepDeadFolders(base(), ScratchForm::Editor);
      std::string tmpl = base() + "/vorn-editor-" + std::to_string(getpid()) + "-XXXXXX";
      if (mkdtemp(tmpl.data()) == nullptr) {
        error = messaggioSistema(tx(Tx::tempFileNamed, {tmpl}), errno);
        return {};
      }
      path = tmpl;
      // Sweepable only once held and marked: from another process id space we look gone.
      held = FolderHold(path, ScratchForm::Editor);
    }
    return path;
  }

  std::string peek() {
    std::lock_guard<std::mutex> lock(m);
    return path;
  }

  std::uint64_t next() { return ++counter; }
  std::uint64_t count() const { return counter; }

 private:
  static std::string base() {
    const char* t = std::getenv("TMPDIR");
    struct stat st {};
    if (t != nullptr && t[0] == '/' && stat(t, &st) == 0 && S_ISDIR(st.st_mode)) return t;
    return "/tmp";
  }

  std::mutex m;
  std::string path;
  FolderHold held;  // while the process lives, no sweep takes the folder
  std::atomic<std::uint64_t> counter{0};
};

// Process-wide on purpose: the folder belongs to the process, not to any one window or run.
StreamFolder& streamFolder() {
  static StreamFolder folder;
  return folder;
}

// A descriptor moved above 0-2, so that putting the three files in place in the child can never
// overwrite one of them (the editor may have been started with a standard stream closed).
int aboveStandardStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int e = errno;
  close(fd);
  errno = e;
  return moved;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), std::min(bytes.size(), writePiece));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A new stream file's descriptor moved above 0-2, filled with `content` and rewound; -1 with
// `error` (naming `what` when the descriptor cannot be moved) on failure.
int filledStream(int fd, const std::string& what, std::string_view content, std::string& error) {
  fd = aboveStandardStreams(fd);
  if (fd < 0) {
    error = messaggioSistema(what, errno);
    return -1;
  }
  if (!writeAll(fd, content) || lseek(fd, 0, SEEK_SET) < 0) {
    error = messaggioSistema(tx(Tx::tempFileWriting), errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int apriTemporaneo(const std::string& path, std::string_view content, std::string& error) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = messaggioSistema(tx(Tx::tempFileNamed, {path}), errno);
    return -1;
  }
  // A name that stays would keep the stream's content in the folder after the run.
  if (unlink(path.c_str()) != 0) {
    error = messaggioSistema(tx(Tx::tempFileNamed, {path}), errno);
    close(fd);
    return -1;
  }
  return filledStream(fd, tx(Tx::tempFileNamed, {path}), content, error);
}

namespace {

// One stream file in `dir`, made without a name where the file system allows it, so that not
// even a crash at the worst moment leaves one behind; else as apriTemporaneo with `name`.
int openStream(const std::string& dir, const std::string& name, std::string_view content,
               std::string& error) {
  int fd = open(dir.c_str(), O_RDWR | O_TMPFILE | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return apriTemporaneo(dir + "/" + name, content, error);
  return filledStream(fd, tx(Tx::tempFileNamed, {dir + "/" + name}), content, error);
}

// The whole content of a stream file, from its beginning.
std::string leggiTutto(int fd) {
  std::string out;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[readPiece];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  return out;
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Whether the child has ended, looked at without reaping it. A child that is gone altogether
// (reaped by someone else) counts as ended.
bool hasEnded(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0)
    return errno != EINTR;
  return info.si_pid == pid;
}

void waitEnd(pid_t pid) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

bool waitEnd(pid_t pid, milliseconds limit) {
  limit = std::clamp(limit, milliseconds(0), milliseconds(std::chrono::hours(24)));
  const auto deadline = Clock::now() + limit;
  auto left = [&] {
    auto d = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    return std::max(d, milliseconds(0));
  };
  // Called through syscall: Debian 12's header declares it without C linkage.
  int pfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pfd >= 0) {
    for (;;) {
      pollfd p{pfd, POLLIN, 0};
      int r = poll(&p, 1, static_cast<int>(left().count()));
      if (r > 0 || (r == 0 && left().count() == 0)) {
        close(pfd);
        return r > 0;
      }
      if (r < 0 && errno != EINTR) break;
    }
    close(pfd);
  }
  // No pidfd on this system: look again every few milliseconds.
  milliseconds pause(1);
  for (;;) {
    if (hasEnded(pid)) return true;
    if (left().count() == 0) return false;
    std::this_thread::sleep_for(std::min(pause, left()));
    pause = std::min(pause * 2, milliseconds(50));
  }
}

bool passable(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  return std::none_of(args.begin(), args.end(),
                      [](const std::string& a) { return a.find('\0') != std::string::npos; });
}

std::string cannotLaunch(const std::vector<std::string>& args) {
  return tx(Tx::cannotLaunch, {args.empty() ? std::string() : args[0]});
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    stdinFile = std::exchange(other.stdinFile, -1);
    stdoutFile = std::exchange(other.stdoutFile, -1);
    stderrFile = std::exchange(other.stderrFile, -1);
    pid = std::exchange(other.pid, 0);
    started = std::exchange(other.started, false);
    error = std::move(other.error);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  if (started && pid > 0) {
    uccidiGruppo(pid);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  started = false;
  pid = 0;
  closeFd(stdinFile);
  closeFd(stdoutFile);
  closeFd(stderrFile);
}

std::string messaggioSistema(std::string_view text, int err) {
  return tx(Tx::systemErrorNumber, {std::string(text), std::to_string(err)});
}

std::string cartellaFlussi() { return streamFolder().peek(); }

std::uint64_t contatoreAvvii() { return streamFolder().count(); }

void avvia(const std::vector<std::string>& args, std::string_view input, ChildProcess& child) {
  child = ChildProcess();
  StreamFolder& folder = streamFolder();
  std::uint64_t n = folder.next();
  if (!passable(args)) return;
  std::string dir = folder.get(child.error);
  if (dir.empty()) return;
  std::string base = std::to_string(getpid()) + "-" + std::to_string(n);
  child.stdinFile = openStream(dir, base + ".in", input, child.error);
  if (child.stdinFile < 0) return;
  child.stdoutFile = openStream(dir, base + ".out", {}, child.error);
  if (child.stdoutFile < 0) return child.release();
  child.stderrFile = openStream(dir, base + ".err", {}, child.error);
  if (child.stderrFile < 0) return child.release();

  int err = 0;
  const pid_t pid = startChild(args[0], args, "",
                               {child.stdinFile, child.stdoutFile, child.stderrFile}, err);
  if (pid < 0) {
    child.error = messaggioSistema(args[0], err);
    return child.release();
  }
  child.pid = pid;
  child.started = true;
}

bool aspetta(const ChildProcess& child, milliseconds limit) {
  return !child.started || waitEnd(child.pid, limit);
}

void aspetta(const ChildProcess& child) {
  if (child.started) waitEnd(child.pid);
}

ChildOutcome raccogli(ChildProcess& child) {
  ChildOutcome o;
  if (child.started) {
    int status = 0;
    pid_t r;
    do r = waitpid(child.pid, &status, 0);
    while (r < 0 && errno == EINTR);
    // Reaped: the pid may belong to someone else from now on.
    child.started = false;
    child.pid = 0;
    if (r > 0 && WIFEXITED(status)) o.code = WEXITSTATUS(status);
    if (r > 0 && WIFSIGNALED(status)) {
      o.signalNumber = WTERMSIG(status);
      o.interrupted = o.signalNumber == SIGINT;
    }
    o.out = leggiTutto(child.stdoutFile);
    o.err = leggiTutto(child.stderrFile);
  }
  child.error.clear();
  child.release();
  return o;
}

void interrompi(pid_t pid) {
  if (pid > 0) kill(-pid, SIGINT);
}

void uccidiGruppo(pid_t pid) {
  if (pid > 0) kill(-pid, SIGKILL);
}

RunResult lanciaSincrono(const std::vector<std::string>& args, std::string_view input,
                         milliseconds limit) {
  ChildProcess child;
  avvia(args, input, child);
  if (!child.started) return {{}, child.error.empty() ? cannotLaunch(args) : child.error, 255, 0};
  bool ended = aspetta(child, limit);
  if (!ended) {
    uccidiGruppo(child.pid);
    aspetta(child);
  }
  ChildOutcome o = raccogli(child);
  if (!ended) return {std::move(o.out), messaggioSistema(args[0], ETIMEDOUT), 255, o.signalNumber};
  return {std::move(o.out), std::move(o.err), o.code, o.signalNumber};
}

std::string shownError(const std::string& err, int signalNumber) {
  if (signalNumber == 0 || err.find_first_not_of("\r\n") != std::string::npos) return err;
  return tx(Tx::endedWithoutMessage, {std::to_string(signalNumber)});
}

AsyncRun::AsyncRun(Dispatch d) : dispatch(std::move(d)) {}

AsyncRun::~AsyncRun() { chiudi(milliseconds(0)); }

bool AsyncRun::avviaAsincrono(const std::vector<std::string>& args, std::string_view input,
                              Completion fine, std::string& error) {
  if (asincronoInCorso()) {
    error = cannotLaunch(args);
    return false;
  }
  joinWaiter();
  ChildProcess child;
  avvia(args, input, child);
  asLancio = std::move(child);
  if (!asLancio.started) {
    error = asLancio.error.empty() ? cannotLaunch(args) : asLancio.error;
    return false;
  }
  asFine = std::move(fine);
  asPid = asLancio.pid;
  current = std::make_shared<Wait>();
  filoAttesa = std::thread([this, wait = current, pid = asPid] {
    waitEnd(pid);
    std::lock_guard<std::mutex> lock(wait->m);
    wait->finished = true;
    wait->ended.notify_all();
    if (!wait->closed) dispatch([this, wait] { fineSulCiclo(wait); });
  });
  return true;
}

void AsyncRun::fermaAsincrono() { interrompi(asPid); }

void AsyncRun::fineSulCiclo(const std::shared_ptr<Wait>& wait) {
  {
    // After chiudi the run object may be gone: touch nothing of it.
    std::lock_guard<std::mutex> lock(wait->m);
    if (wait->closed) return;
  }
  joinWaiter();
  ChildOutcome o = raccogli(asLancio);
  Completion fine = std::move(asFine);
  asFine = nullptr;
  asPid = 0;
  current.reset();
  if (fine) fine(o);
}

void AsyncRun::chiudi(milliseconds limit) {
  if (current) {
    {
      std::unique_lock<std::mutex> lock(current->m);
      current->ended.wait_for(lock, limit, [&] { return current->finished; });
      current->closed = true;
    }
    // The leader is not reaped yet, so its group id still names this group only.
    uccidiGruppo(asPid);
    joinWaiter();
    raccogli(asLancio);
    asPid = 0;
    asFine = nullptr;
    current.reset();
  }
  joinWaiter();
}

void AsyncRun::joinWaiter() {
  if (filoAttesa.joinable()) filoAttesa.join();
}
