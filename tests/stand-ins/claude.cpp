// A stand-in for the `claude` program in tests; it never calls a model. The build puts it at
// <build>/stand-ins/claude: put that folder first on PATH and name a scratch folder in
// CLAUDE_STANDIN_DIR. Everything it does is read from that folder, and everything it sees is
// written there. (A compiled program rather than a script: it starts in milliseconds even on a
// busy machine, which time-limit tests need.)
//
// Calls are counted in CLAUDE_STANDIN_DIR/calls, under a lock, so parallel runs count right.
// For call N each control file X is read from X.N when that exists, else from X:
//   answer      bytes written to standard output
//   stderr      bytes written to standard error (before the answer)
//   bigout      a byte count: that many "x" written to standard output instead of the answer
//   exit        the exit code (default 0)
//   signal      a signal number: the stand-in kills itself with it instead of exiting
//   sleep       seconds (a decimal) to wait before writing anything
//   waitfor     a path: before writing anything, and after standard input is recorded, waits
//               until that path exists (a minute at most): the test acts while the call runs
//   noread      present: standard input is never read (otherwise it is read to its end first)
//   edit        a path: "-- edited by another program" and a line feed are appended to that
//               file (made when missing) before anything is written: another program at work
//   grandchild  present: starts a process that sleeps for ten minutes holding the standard
//               streams; with the content "escape" that process leaves the process group; with
//               "both" a second one is started too, and only the second one leaves
// Records of call N, in CLAUDE_STANDIN_DIR/call.N/:
//   argv        the arguments after the program name, each followed by a NUL byte
//   program     the path the stand-in runs from (/proc/self/exe)
//   cwd         the working folder
//   stdin       the bytes read from standard input (absent with noread)
//   pid, pgid   its own process id and process group
//   ppid        its parent's process id
//   fds         its open descriptors, blank-separated, in increasing order
//   grandchild.pid  the grandchild's process id
//   escaped.pid the second grandchild's process id ("both")
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string home;

std::optional<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Written beside and renamed into place: a test polling for the file never reads it half made.
void writeFile(const std::string& path, const std::string& bytes) {
  const std::string part = path + ".part." + std::to_string(::getpid());
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  writeAll(fd, bytes);
  ::close(fd);
  if (::rename(part.c_str(), path.c_str()) != 0) ::unlink(part.c_str());
}

int nextCall() {
  int lock = ::open((home + "/calls.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ::flock(lock, LOCK_EX);
  auto old = readFile(home + "/calls");
  int n = old && !old->empty() ? std::atoi(old->c_str()) + 1 : 1;
  writeFile(home + "/calls", std::to_string(n));
  ::close(lock);
  return n;
}

std::optional<std::string> control(const std::string& name, int n) {
  if (auto v = readFile(home + "/" + name + "." + std::to_string(n))) return v;
  return readFile(home + "/" + name);
}

std::string openDescriptors() {
  std::vector<int> fds;
  DIR* d = ::opendir("/proc/self/fd");
  int own = d ? ::dirfd(d) : -1;
  while (dirent* e = d ? ::readdir(d) : nullptr)
    if (e->d_name[0] != '.' && std::atoi(e->d_name) != own) fds.push_back(std::atoi(e->d_name));
  if (d) ::closedir(d);
  std::sort(fds.begin(), fds.end());
  std::string out;
  for (int fd : fds) out += (out.empty() ? "" : " ") + std::to_string(fd);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = std::getenv("CLAUDE_STANDIN_DIR");
  if (!dir) return 99;
  home = dir;
  // Recorded before anything is opened, so the list is what the caller handed over.
  const std::string fds = openDescriptors();
  const int n = nextCall();
  const std::string calls = home + "/call." + std::to_string(n);
  ::mkdir(calls.c_str(), 0755);
  auto record = [&](const std::string& name, const std::string& bytes) {
    writeFile(calls + "/" + name, bytes);
  };

  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + '\0';
  record("argv", args);
  char exe[4096];
  ssize_t len = ::readlink("/proc/self/exe", exe, sizeof exe);
  record("program", len > 0 ? std::string(exe, static_cast<std::size_t>(len)) : "");
  char cwd[4096];
  record("cwd", ::getcwd(cwd, sizeof cwd) ? cwd : "");
  record("pid", std::to_string(::getpid()));
  record("pgid", std::to_string(::getpgid(0)));
  record("ppid", std::to_string(::getppid()));
  record("fds", fds);

  if (!control("noread", n)) {
    std::string in;
    char buf[65536];
    ssize_t got;
    while ((got = ::read(0, buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR))
      if (got > 0) in.append(buf, static_cast<std::size_t>(got));
    record("stdin", in);
  }

  if (auto grandchild = control("grandchild", n)) {
    auto start = [](bool escape) {
      pid_t child = ::fork();
      if (child == 0) {
        if (escape) ::setsid();
        for (int i = 0; i < 600; ++i) ::sleep(1);
        ::_exit(0);
      }
      return std::to_string(child);
    };
    const bool both = grandchild->rfind("both", 0) == 0;
    record("grandchild.pid", start(grandchild->rfind("escape", 0) == 0));
    if (both) record("escaped.pid", start(true));
  }

  if (auto awaited = control("waitfor", n)) {
    const std::string path = awaited->substr(0, awaited->find('\n'));
    struct stat st;
    for (int i = 0; i < 6000 && ::lstat(path.c_str(), &st) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  if (auto pause = control("sleep", n))
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(pause->c_str())));

  if (auto target = control("edit", n)) {
    std::string path = target->substr(0, target->find('\n'));
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      writeAll(fd, "-- edited by another program\n");
      ::close(fd);
    }
  }

  ::signal(SIGPIPE, SIG_IGN);  // a reader that is gone ends the writing, not the program
  if (auto err = control("stderr", n)) writeAll(2, *err);
  if (auto big = control("bigout", n)) {
    long left = std::atol(big->c_str());
    const std::string piece(65536, 'x');
    while (left > 0) {
      std::string part = piece.substr(0, static_cast<std::size_t>(std::min<long>(left, 65536)));
      ssize_t w = ::write(1, part.data(), part.size());
      if (w <= 0 && errno != EINTR) break;
      if (w > 0) left -= w;
    }
  } else if (auto answer = control("answer", n)) {
    writeAll(1, *answer);
  }

  if (auto sig = control("signal", n)) {
    ::signal(std::atoi(sig->c_str()), SIG_DFL);
    ::kill(::getpid(), std::atoi(sig->c_str()));
  }
  auto code = control("exit", n);
  return code ? std::atoi(code->c_str()) : 0;
}
