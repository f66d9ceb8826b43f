// POSIX forms of child starts (vfork and exec, for the parent-death signal that posix_spawn
// cannot set) and of the sweep of folders that killed processes left.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "sys_child.h"

extern char** environ;

namespace {

// Deeper trees are left for a later sweep rather than risking the descriptors.
constexpr int kSweepDepth = 32;

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// In the child between vfork and exec, on our memory and our stack: only system calls, nothing
// allocated, nothing returned from. Every signal arrives blocked and stays so until all of them
// are back at their defaults, so that no handler of ours ever runs here. `report` receives the
// reason when the program cannot be run.
[[noreturn]] void becomeChild(pid_t parent, const char* program, char* const* argv,
                              const char* folder, ChildStreams streams, volatile int* report) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);  // the parent died before the line above
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if ((folder[0] == '\0' || ::chdir(folder) == 0) && ::dup2(streams.in, 0) >= 0 &&
      ::dup2(streams.out, 1) >= 0 && ::dup2(streams.err, 2) >= 0) {
    // Nothing of ours but the three streams reaches the program.
    if (::close_range(3, ~0U, 0) != 0)
      for (int fd = 3; fd < 4096; ++fd) ::close(fd);
    ::execve(program, argv, environ);
  }
  *report = errno != 0 ? errno : EINVAL;
  ::_exit(127);
}

// Removes everything inside the open folder `dir`, never following a link; false when
// something stayed.
bool emptyFolder(int dir, int depth) {
  int listFd = ::dup(dir);
  DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (list == nullptr) {
    if (listFd >= 0) ::close(listFd);
    return false;
  }
  bool emptied = true;
  while (dirent* e = ::readdir(list)) {
    const char* name = e->d_name;
    if ((name[0] == '.' && name[1] == '\0') || (name[0] == '.' && name[1] == '.' && name[2] == '\0'))
      continue;
    if (::unlinkat(dir, name, 0) == 0) continue;
    if (errno != EISDIR && errno != EPERM) {
      emptied = false;
      continue;
    }
    int sub = depth < kSweepDepth
                  ? ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                  : -1;
    bool inner = sub >= 0 && emptyFolder(sub, depth + 1);
    closeFd(sub);
    if (!inner || ::unlinkat(dir, name, AT_REMOVEDIR) != 0) emptied = false;
  }
  ::closedir(list);
  return emptied;
}

// The state letter of /proc/PID/stat ("R", "S", "Z"...), 0 when it cannot be read. Fills
// `parent` when given.
char processState(pid_t pid, pid_t* parent = nullptr) {
  char path[32], line[512];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = ::read(fd, line, sizeof line - 1);
  ::close(fd);
  if (n <= 0) return 0;
  line[n] = '\0';
  // "pid (name) state ppid ...": the name may hold anything, so the last ")" ends it.
  const char* nameEnd = std::strrchr(line, ')');
  if (nameEnd == nullptr || nameEnd[1] == '\0') return 0;
  if (parent != nullptr) *parent = static_cast<pid_t>(std::atol(nameEnd + 3));
  return nameEnd[2];
}

// The process id in `name` = prefix + digits + separator + rest; 0 when the name is not one.
long long ownerPid(std::string_view name, std::string_view prefix, char separator) {
  if (name.substr(0, prefix.size()) != prefix) return 0;
  name.remove_prefix(prefix.size());
  const std::size_t sep = name.find(separator);
  // No process has id 0 or an id written with a leading 0; ten digits hold any pid_t.
  if (sep == 0 || sep == std::string_view::npos || sep > 10 || sep + 1 == name.size() ||
      name[0] == '0')
    return 0;
  long long pid = 0;
  for (char c : name.substr(0, sep)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace

pid_t startChild(const std::string& program, const std::vector<std::string>& args,
                 const std::string& folder, ChildStreams streams, int& err) {
  err = 0;
  // Everything the child reads is made before it starts: it may not allocate.
  std::vector<std::string> owned = args;
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  // vfork: the child borrows our memory until the program runs, so a start costs the same
  // however large we are (fork copies the page tables of the whole editor). Our signals stay
  // blocked meanwhile; the child puts them back to their defaults before it lets any through.
  sigset_t all, mask;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &mask);
  volatile int execErr = 0;
  const pid_t parent = ::getpid();
  const pid_t pid = ::vfork();
  if (pid == 0) becomeChild(parent, program.c_str(), argv.data(), folder.c_str(), streams, &execErr);
  const int forkErr = errno;
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  if (pid < 0) {
    err = forkErr;
    return -1;
  }
  // Here the child has started the program or given up: nothing of it is left then.
  if (execErr == 0) return pid;
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  err = execErr;
  return -1;
}

std::vector<pid_t> childProcesses() {
  std::vector<pid_t> children;
  DIR* procs = ::opendir("/proc");
  if (procs == nullptr) return children;
  const pid_t me = ::getpid();
  while (dirent* e = ::readdir(procs)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    pid_t parent = 0;
    if (processState(pid, &parent) != 0 && parent == me) children.push_back(pid);
  }
  ::closedir(procs);
  return children;
}

bool processExists(std::int64_t pid) {
  // 0 and negative ids would name process groups; larger ones fit no pid_t.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  // A killed process whose parent died waits as a zombie until it is reaped, which may take a
  // while; it holds no file any more and its id is still its own.
  return processState(static_cast<pid_t>(pid)) != 'Z';
}

FolderHold::FolderHold(const std::string& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
  if (fd_ >= 0 && ::flock(fd_, LOCK_SH | LOCK_NB) != 0) closeFd(fd_);
}

FolderHold::FolderHold(FolderHold&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderHold& FolderHold::operator=(FolderHold&& other) noexcept {
  if (this != &other) {
    closeFd(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the descriptor lets the lock go.
FolderHold::~FolderHold() { closeFd(fd_); }

void sweepDeadFolders(const std::string& parent, std::string_view prefix, char separator) {
  int top = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int listFd = top >= 0 ? ::dup(top) : -1;
  DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (list == nullptr) {
    closeFd(listFd);
    closeFd(top);
    return;
  }
  const uid_t me = ::geteuid();
  while (dirent* e = ::readdir(list)) {
    const long long pid = ownerPid(e->d_name, prefix, separator);
    if (pid == 0 || processExists(pid)) continue;
    int dir = ::openat(top, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    // Held: its owner lives, seen from another process id space.
    if (dir >= 0 && ::fstat(dir, &st) == 0 && st.st_uid == me &&
        ::flock(dir, LOCK_EX | LOCK_NB) == 0 && emptyFolder(dir, 0))
      ::unlinkat(top, e->d_name, AT_REMOVEDIR);
    closeFd(dir);
  }
  ::closedir(list);
  closeFd(top);
}
