// POSIX form of one run of the model program. The program leads a process group of its own, so
// one kill stops it with everything it started, and runs behind a guardian of ours
// (startGuardedChild) that ends what the program left when the program ends, and everything
// when we end, even killed outright. What the guardian leaves comes back to us
// (PR_SET_CHILD_SUBREAPER) to be killed at the end. One thread does everything: it feeds the
// request, reads both output streams and watches the guardian in one loop over non-blocking
// descriptors, so no wait can outlast the time limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "llm/run.h"
#include "sys.h"

namespace {

constexpr std::size_t kChunk = 65536;
constexpr int kPollMs = 10;
constexpr int kStopWaitMs = 2000;

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A pipe whose ends are close-on-exec and above the standard descriptors, so that placing the
// child's ends on 0, 1 and 2 never overwrites another end.
bool makePipe(int (&ends)[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  for (int& fd : ends) {
    if (fd > 2) continue;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    fd = moved;
  }
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  closeFd(ends[0]);
  closeFd(ends[1]);
  return false;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// One read of what the pipe holds now: the bytes read (kept up to `cap`, the rest dropped),
// 0 when nothing is waiting, -1 at its end or on an error.
long drain(int fd, std::string& into, std::size_t cap, char* buf) {
  for (;;) {
    ssize_t n = ::read(fd, buf, kChunk);
    if (n > 0) {
      if (into.size() < cap)
        into.append(buf, std::min(cap - into.size(), static_cast<std::size_t>(n)));
      return static_cast<long>(n);
    }
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

// Whether the child has ended, learned without reaping it: until it is reaped its pid and its
// group cannot name another process, so signalling them stays safe.
// `gone` says it was reaped elsewhere: then it must never be signalled again.
bool hasEnded(pid_t pid, std::int64_t& code, bool& gone) {
  siginfo_t info{};
  int rc;
  do rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    gone = errno == ECHILD;
    return gone;
  }
  if (info.si_pid == 0) return false;
  code = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  return true;
}

// Descendants of the call that left its process group: while the call runs, a process whose
// parent ends comes back to us rather than to init, and at the end each one is killed and
// reaped. Their own children come back in turn as they die, so the sweep goes on until none is
// left, for as long as a stop may take.
class Adopted {
 public:
  Adopted() : before_(childProcesses()) { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~Adopted() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    while (std::chrono::steady_clock::now() < end) {
      bool any = false;
      for (pid_t child : childProcesses()) {
        if (std::find(before_.begin(), before_.end(), child) != before_.end()) continue;
        any = true;
        // Ours and not reaped: the id cannot name another process.
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, WNOHANG);
      }
      if (!any) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  Adopted(const Adopted&) = delete;
  Adopted& operator=(const Adopted&) = delete;

 private:
  std::vector<pid_t> before_;  // children that are not the call's
};

// Keeps a write to a closed pipe from killing the process while the request is fed, whatever
// the process does with SIGPIPE elsewhere; a SIGPIPE raised meanwhile is taken back.
class QuietPipe {
 public:
  QuietPipe() {
    sigset_t pipeOnly;
    ::sigemptyset(&pipeOnly);
    ::sigaddset(&pipeOnly, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &old_);
  }
  ~QuietPipe() {
    sigset_t pending;
    ::sigpending(&pending);
    if (::sigismember(&pending, SIGPIPE) && !::sigismember(&old_, SIGPIPE)) {
      sigset_t pipeOnly;
      ::sigemptyset(&pipeOnly);
      ::sigaddset(&pipeOnly, SIGPIPE);
      timespec zero{};
      ::sigtimedwait(&pipeOnly, nullptr, &zero);
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t old_;
};

using Clock = std::chrono::steady_clock;

// The three pipes of a run: the program's ends go to it at the start, ours stay until the end.
struct Pipes {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};

  Pipes() = default;
  Pipes(const Pipes&) = delete;
  Pipes& operator=(const Pipes&) = delete;
  ~Pipes() { closeAll(); }
  bool make() { return makePipe(in) && makePipe(out) && makePipe(err); }
  void closeAll() {
    for (int* p : {in, out, err}) {
      closeFd(p[0]);
      closeFd(p[1]);
    }
  }
};

// One run of the program, from its start to its reaping.
struct Run {
  Pipes pipes;
  GuardedChild child;  // the guardian ends as the program did: it stands for the program
  Clock::time_point start;
  bool exited = false;  // the guardian has ended (not reaped yet)
  bool gone = false;    // it was reaped elsewhere: never to be signalled again
  std::int64_t code = 0;
  std::vector<char> chunk = std::vector<char>(kChunk);

  std::int64_t elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }
  // Takes what standard error still holds.
  void drainErr(ProviderResult& res) {
    while (pipes.err[0] >= 0 && drain(pipes.err[0], res.err, kProviderErrCap, chunk.data()) > 0) {
    }
  }
};

// Starts the program behind its guardian with the three pipes as its streams; false with the
// outcome in `res` when it did not start.
bool spawn(Run& run, const std::string& program, const std::vector<std::string>& argv,
           const std::string& workDir, ProviderResult& res) {
  Pipes& p = run.pipes;
  run.start = Clock::now();
  int startErr = 0;
  run.child = startGuardedChild(program, argv, workDir, {p.in[0], p.out[1], p.err[1]}, startErr);
  closeFd(p.in[0]);
  closeFd(p.out[1]);
  closeFd(p.err[1]);
  if (run.child.guardian < 0) {
    res.outcome = ProviderOutcome::NotStarted;
    res.errorText = errText(startErr);
    return false;
  }
  setNonBlocking(p.in[1]);
  setNonBlocking(p.out[0]);
  setNonBlocking(p.err[0]);
  return true;
}

// Feeds the request and reads both output streams until the program has ended and said all,
// or until a reason to stop it: the time limit, Ctrl+C or too long an output (returned; Ok
// when it ended by itself).
ProviderOutcome pump(Run& run, std::string_view request, std::int64_t seconds,
                     ProviderResult& res) {
  Pipes& p = run.pipes;
  char* buf = run.chunk.data();
  std::size_t sent = 0;
  if (request.empty()) closeFd(p.in[1]);
  const std::int64_t limitMs = seconds * 1000;
  if (interrupted()) return ProviderOutcome::Interrupted;
  for (;;) {
    if (run.elapsedMs() >= limitMs) return ProviderOutcome::TimedOut;
    const bool exitedBefore = run.exited;
    bool delivered = false;
    if (p.in[1] >= 0) {
      std::size_t piece = std::min(kChunk, request.size() - sent);
      ssize_t n = ::write(p.in[1], request.data() + sent, piece);
      if (n > 0) sent += static_cast<std::size_t>(n);
      // The end of the request, or a reader that is gone: either way the input has ended.
      if (sent == request.size() || (n < 0 && errno != EAGAIN && errno != EINTR) || n == 0)
        closeFd(p.in[1]);
    }
    if (p.out[0] >= 0) {
      long n = drain(p.out[0], res.out, kProviderOutCap, buf);
      if (n < 0) closeFd(p.out[0]);
      delivered |= n > 0;
      if (res.out.size() > kProviderOutMax) return ProviderOutcome::TooLong;
    }
    if (p.err[0] >= 0) {
      long n = drain(p.err[0], res.err, kProviderErrCap, buf);
      if (n < 0) closeFd(p.err[0]);
      delivered |= n > 0;
    }
    if (!run.exited) run.exited = hasEnded(run.child.guardian, run.code, run.gone);
    // Ends only once a pass after the exit found both pipes quiet, so nothing written
    // before the exit is lost.
    if (exitedBefore && !delivered) {
      run.drainErr(res);
      return ProviderOutcome::Ok;
    }
    if (!delivered && !run.exited) {
      pollfd fds[3];
      nfds_t n = 0;
      if (p.out[0] >= 0) fds[n++] = {p.out[0], POLLIN, 0};
      if (p.err[0] >= 0) fds[n++] = {p.err[0], POLLIN, 0};
      if (p.in[1] >= 0) fds[n++] = {p.in[1], POLLOUT, 0};
      ::poll(fds, n, kPollMs);
    }
    if (interrupted()) return ProviderOutcome::Interrupted;
  }
}

// Stops the program when `stop` says so, takes the duration, and ends what is left of the run:
// the pipes, the program's group and the guardian, reaped.
void reap(Run& run, ProviderOutcome stop, ProviderResult& res) {
  const pid_t guardian = run.child.guardian;
  if (stop != ProviderOutcome::Ok && !run.gone) {
    ::kill(-run.child.program, SIGKILL);
    ::kill(guardian, SIGKILL);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    while (!run.exited) {
      run.exited = hasEnded(guardian, run.code, run.gone);
      if (run.exited || std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    run.drainErr(res);
  }
  res.elapsedMs = run.elapsedMs();
  run.pipes.closeAll();
  // Whatever the program started and left behind goes with it; the program is reaped only by
  // the clean-up of what came back to us, so its group cannot be another's.
  if (!run.gone) {
    ::kill(-run.child.program, SIGKILL);
    int status;
    // A guardian that not even SIGKILL ended in time is left unreaped rather than waited for.
    while (::waitpid(guardian, &status, run.exited ? 0 : WNOHANG) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace

void installSigint() { catchInterrupt(); }

bool interrupted() { return interruptCaught(); }

ProviderResult callProvider(const std::vector<std::string>& argv, std::string_view request,
                            std::int64_t seconds, const std::string& workDir) {
  ProviderResult res;
  Run run;
  if (!run.pipes.make()) {
    res.outcome = ProviderOutcome::NotStarted;
    res.errorText = lastErrText();
    return res;
  }
  const std::string program = findClaude();
  if (program.empty()) {
    res.outcome = ProviderOutcome::NotFound;
    res.searched = claudeSearched();
    return res;
  }

  QuietPipe quiet;
  // What the guardian leaves behind, should it be killed before it ended everything, comes
  // back to us.
  Adopted adopted;
  if (!spawn(run, program, argv, workDir, res)) return res;
  const ProviderOutcome stop = pump(run, request, seconds, res);
  reap(run, stop, res);
  res.exitCode = run.code;
  if (stop != ProviderOutcome::Ok)
    res.outcome = stop;
  else
    res.outcome = run.code != 0 ? ProviderOutcome::Failed : ProviderOutcome::Ok;
  return res;
}
