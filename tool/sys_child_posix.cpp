// POSIX forms of child starts (vfork and exec, for the parent-death signal that posix_spawn
// cannot set; a guardian process where what the child starts must not outlive it) and of the
// sweep of folders that killed processes left.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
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
// Rounds of 10 ms in which the guardian ends what the program left: as long as a stop may take.
constexpr int kGuardRounds = 200;
// The file that marks a scratch folder as ours, written once its maker holds it.
constexpr char kMarkName[] = ".vorn-scratch";
constexpr std::size_t kMarkMax = 128;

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

// What the guardian tells its starter once the program runs or could not be run.
struct StartReport {
  pid_t program;
  int err;
};

// The guardian's children, up to `max` of them; none when the system does not list them. The
// guardian has one thread, so the thread's children are all of them.
int guardianChildren(pid_t* ids, int max) {
  const int fd = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  // Each id is followed by a blank: a number the buffer cut short is not taken.
  int count = 0;
  pid_t id = 0;
  for (ssize_t i = 0; i < n && count < max; ++i) {
    if (buf[i] >= '0' && buf[i] <= '9') {
      id = id * 10 + (buf[i] - '0');
    } else {
      if (id > 0) ids[count++] = id;
      id = 0;
    }
  }
  return count;
}

// The guardian's last act, once the program has ended: its group goes at once, then each
// descendant that had left the group and came back to us, round after round, since their own
// children come back in turn as they die. The program stays unreaped, so that our starter may
// still signal its group. Then the guardian ends as the program did.
[[noreturn]] void endGuard(pid_t program, int code) {
  ::kill(-program, SIGKILL);
  const timespec pause{0, 10 * 1000 * 1000};
  for (int round = 0; round < kGuardRounds; ++round) {
    pid_t ids[256];
    const int n = guardianChildren(ids, 256);
    bool others = false;
    for (int i = 0; i < n; ++i) {
      if (ids[i] == program) continue;
      others = true;
      // Ours and not reaped: the id cannot name another process.
      ::kill(ids[i], SIGKILL);
      ::waitpid(ids[i], nullptr, WNOHANG);
    }
    if (!others) break;
    ::nanosleep(&pause, nullptr);
  }
  ::_exit(code);
}

// The guardian, forked from our starter without exec: on a copy of its memory, with its other
// threads gone, so only system calls here and nothing allocated. Every signal arrives blocked
// and stays so; the guardian waits for the two it acts on. The starter's end comes as SIGTERM,
// catchable unlike the program's SIGKILL, so that the guardian can clean up before it goes.
[[noreturn]] void guard(pid_t starter, const char* program, char* const* argv, const char* folder,
                        ChildStreams streams, int report) {
  // A group of its own: a kill of the starter's group (the editor stopping vorn) leaves the
  // guardian alive to end the rest.
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != starter) ::_exit(127);  // the starter died before the line above
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  // With SIGCHLD ignored the system would reap the program behind our back.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGCHLD, &dfl, nullptr);

  volatile int execErr = 0;
  const pid_t self = ::getpid();
  const pid_t child = ::vfork();
  if (child == 0) becomeChild(self, program, argv, folder, streams, &execErr);
  const StartReport started{child, child < 0 ? errno : execErr};
  ssize_t written;
  do written = ::write(report, &started, sizeof started);
  while (written < 0 && errno == EINTR);
  if (started.err != 0) {
    if (child > 0) ::waitpid(child, nullptr, 0);
    ::_exit(127);
  }
  // No copy of the starter's descriptors stays here: one end of a stream's pipe would keep the
  // program's input from ending, or the starter from seeing the output end.
  if (::close_range(0, ~0U, 0) != 0)
    for (int fd = 0; fd < 4096; ++fd) ::close(fd);

  sigset_t wake;
  ::sigemptyset(&wake);
  ::sigaddset(&wake, SIGCHLD);
  ::sigaddset(&wake, SIGTERM);
  for (;;) {
    // The starter is gone: the program goes, and its end brings the rest.
    if (::sigwaitinfo(&wake, nullptr) == SIGTERM) ::kill(-child, SIGKILL);
    for (;;) {
      siginfo_t ended{};
      if (::waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == 0) break;
      if (ended.si_pid == child)
        endGuard(child, ended.si_code == CLD_EXITED ? ended.si_status : 128 + ended.si_status);
      // A descendant that came back to us and ended by itself.
      ::waitpid(ended.si_pid, nullptr, 0);
    }
  }
}

// An argument list as execve reads it, made before a child starts, since the child may not
// allocate.
class ExecArgs {
 public:
  explicit ExecArgs(const std::vector<std::string>& args) : owned_(args) {
    argv_.reserve(owned_.size() + 1);
    for (std::string& a : owned_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
  }
  ExecArgs(const ExecArgs&) = delete;
  ExecArgs& operator=(const ExecArgs&) = delete;
  char* const* argv() const { return argv_.data(); }

 private:
  std::vector<std::string> owned_;
  std::vector<char*> argv_;
};

// Blocks every signal of the calling thread while a child is made: it puts them back to their
// defaults (or keeps them blocked, the guardian) before it lets any through, so that no handler
// of ours ever runs in it.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Removes everything inside the open folder `dir` but the entries named `keep` and `keepToo`
// (none when empty), never following a link; false when something stayed.
bool emptyFolder(int dir, int depth, std::string_view keep = {}, std::string_view keepToo = {}) {
  int listFd = ::dup(dir);
  DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (list == nullptr) {
    if (listFd >= 0) ::close(listFd);
    return false;
  }
  bool emptied = true;
  while (dirent* e = ::readdir(list)) {
    const char* name = e->d_name;
    if ((name[0] == '.' && name[1] == '\0') ||
        (name[0] == '.' && name[1] == '.' && name[2] == '\0') || name == keep || name == keepToo)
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

// Whether every byte of `s` is an ASCII letter or digit, as mkdtemp's replacements are.
bool lettersAndDigits(std::string_view s) {
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The number `digits` stands for, written as we write numbers (no sign, no leading 0, at most
// `maxDigits`); -1 when it is not one.
std::int64_t plainNumber(std::string_view digits, std::size_t maxDigits) {
  if (digits.empty() || digits.size() > maxDigits || (digits[0] == '0' && digits.size() > 1))
    return -1;
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

pid_t startChild(const std::string& program, const std::vector<std::string>& args,
                 const std::string& folder, ChildStreams streams, int& err) {
  err = 0;
  const ExecArgs exec(args);
  volatile int execErr = 0;
  const pid_t parent = ::getpid();
  pid_t pid;
  int forkErr;
  {
    // vfork: the child borrows our memory until the program runs, so a start costs the same
    // however large we are (fork copies the page tables of the whole editor).
    const SignalsHeld held;
    pid = ::vfork();
    if (pid == 0)
      becomeChild(parent, program.c_str(), exec.argv(), folder.c_str(), streams, &execErr);
    forkErr = errno;
  }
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

GuardedChild startGuardedChild(const std::string& program, const std::vector<std::string>& args,
                               const std::string& folder, ChildStreams streams, int& err) {
  err = 0;
  const ExecArgs exec(args);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    err = errno;
    return {};
  }
  const pid_t starter = ::getpid();
  pid_t guardian;
  StartReport started{-1, 0};
  {
    // fork, not vfork: the guardian lives on beside us. It keeps every signal blocked.
    const SignalsHeld held;
    guardian = ::fork();
    if (guardian == 0)
      guard(starter, program.c_str(), exec.argv(), folder.c_str(), streams, report[1]);
    started.err = errno;
  }
  closeFd(report[1]);
  if (guardian >= 0) {
    ssize_t n;
    do n = ::read(report[0], &started, sizeof started);
    while (n < 0 && errno == EINTR);
    // No report: the guardian died before it could tell.
    if (n != sizeof started) started = {-1, ECHILD};
  }
  closeFd(report[0]);
  if (started.err == 0) return {guardian, started.program};
  // The guardian ends at once when the program could not be run.
  if (guardian > 0)
    while (::waitpid(guardian, nullptr, 0) < 0 && errno == EINTR) {
    }
  err = started.err;
  return {};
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

std::int64_t scratchOwner(std::string_view name, ScratchForm form) {
  const std::string_view prefix = form == ScratchForm::Tool ? "vorn" : "vorn-editor-";
  const char separator = form == ScratchForm::Tool ? '_' : '-';
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  const std::size_t sep = name.find(separator);
  if (sep == std::string_view::npos) return 0;
  // Ten digits hold any process id; none is 0.
  const std::int64_t pid = plainNumber(name.substr(0, sep), 10);
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return 0;
  const std::string_view rest = name.substr(sep + 1);
  const bool random = rest.size() == 6 && lettersAndDigits(rest);
  // The tool's folders of older runs were numbered.
  const bool numbered = form == ScratchForm::Tool && plainNumber(rest, 2) >= 0 &&
                        plainNumber(rest, 2) < kOlderScratchNumbers;
  const bool exact = random || numbered;
  return exact ? pid : 0;
}

bool editorStreamName(std::string_view name, std::int64_t pid) {
  const std::string prefix = std::to_string(pid) + "-";
  if (pid <= 0 || !name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ending = name.substr(dot);
  // The counter of starts, which no editor runs past nineteen digits.
  return plainNumber(name.substr(0, dot), 19) > 0 &&
         (ending == ".in" || ending == ".out" || ending == ".err");
}

namespace {

// The mark's bytes for the folder that `st` describes: they name that very folder, so that a
// copy of it, or a folder restored from a backup, carries no valid mark.
std::string markText(const struct stat& st) {
  return "vorn scratch folder " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) +
         "\n";
}

// The name the mark of the folder that `st` describes is written under before it takes its
// own, so that it appears whole or not at all. The name itself names that very folder: a run
// killed while writing it leaves a folder still known as ours, whatever its bytes.
std::string markDraftName(const struct stat& st) {
  return std::string(kMarkName) + "-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
}

// Writes the mark into the open folder `dir`, which `st` describes; false when it is not there
// whole.
bool writeMark(int dir, const struct stat& st) {
  const std::string text = markText(st), draft = markDraftName(st);
  const int fd =
      ::openat(dir, draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ssize_t n;
  do n = ::write(fd, text.data(), text.size());
  while (n < 0 && errno == EINTR);
  const bool written = n == static_cast<ssize_t>(text.size());
  if (::close(fd) == 0 && written && ::renameat(dir, draft.c_str(), dir, kMarkName) == 0)
    return true;
  ::unlinkat(dir, draft.c_str(), 0);
  return false;
}

// Whether the open folder `dir`, which `st` describes, carries our mark written for it, or the
// draft of that mark (its maker was killed before giving it its name): the mark is read where
// it stands, never through a link; the draft is known by its name.
bool carriesMark(int dir, const struct stat& st) {
  struct stat draft;
  if (::fstatat(dir, markDraftName(st).c_str(), &draft, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(draft.st_mode) && draft.st_uid == ::geteuid())
    return true;
  const int fd = ::openat(dir, kMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat mark;
  char bytes[kMarkMax];
  ssize_t n = -1;
  if (::fstat(fd, &mark) == 0 && S_ISREG(mark.st_mode) && mark.st_uid == ::geteuid() &&
      mark.st_size < static_cast<off_t>(sizeof bytes))
    do n = ::read(fd, bytes, sizeof bytes);
    while (n < 0 && errno == EINTR);
  ::close(fd);
  return n > 0 && std::string_view(bytes, static_cast<std::size_t>(n)) == markText(st);
}

// Removes from the open scratch folder `dir` of the process `pid`, which `st` describes, what
// we put there: the tool's work folder holds what the model program made, all of it ours; the
// editor's stream folder only the stream files it names, as regular files. The mark (or its
// draft) goes last, once the rest went, so that a sweep stopped on the way leaves a folder
// that the next one still knows.
bool clearScratch(int dir, const struct stat& st, ScratchForm form, std::int64_t pid) {
  const std::string draft = markDraftName(st);
  bool cleared = true;
  if (form == ScratchForm::Tool) {
    cleared = emptyFolder(dir, 0, kMarkName, draft);
  } else {
    const int listFd = ::dup(dir);
    DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (list == nullptr) {
      if (listFd >= 0) ::close(listFd);
      return false;
    }
    while (dirent* e = ::readdir(list)) {
      struct stat entry;
      if (editorStreamName(e->d_name, pid) &&
          (::fstatat(dir, e->d_name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode) ||
           ::unlinkat(dir, e->d_name, 0) != 0))
        cleared = false;
    }
    ::closedir(list);
  }
  if (!cleared) return false;
  const bool draftGone = ::unlinkat(dir, draft.c_str(), 0) == 0 || errno == ENOENT;
  const bool markGone = ::unlinkat(dir, kMarkName, 0) == 0 || errno == ENOENT;
  return draftGone && markGone;
}

// Whether two descriptions are of one file.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the folder `name` of the open `parent` when it is still the one open as `dir`, which
// `st` describes, and empty.
void removeEmptied(int parent, const char* name, const struct stat& st) {
  struct stat named;
  if (::fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, st))
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

FolderHold::FolderHold(const std::string& folder, ScratchForm form)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
      path_(folder),
      form_(form) {
  // Marked only once held: a sweep that finds the mark finds the lock too while we live.
  struct stat st;
  marked_ = fd_ >= 0 && ::flock(fd_, LOCK_SH | LOCK_NB) == 0 && ::fstat(fd_, &st) == 0 &&
            writeMark(fd_, st);
}

FolderHold::FolderHold(FolderHold&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      marked_(std::exchange(other.marked_, false)),
      path_(std::move(other.path_)),
      form_(other.form_) {}

FolderHold& FolderHold::operator=(FolderHold&& other) noexcept {
  if (this != &other) {
    closeFd(fd_);
    fd_ = std::exchange(other.fd_, -1);
    marked_ = std::exchange(other.marked_, false);
    path_ = std::move(other.path_);
    form_ = other.form_;
  }
  return *this;
}

// Closing the descriptor lets the lock go.
FolderHold::~FolderHold() { closeFd(fd_); }

void FolderHold::remove() {
  // Not open since its making failed to open it: opened now, by its maker.
  if (fd_ < 0 && !path_.empty())
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0) {
    clearScratch(fd_, st, form_, ::getpid());
    const std::size_t slash = path_.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    const int top = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top >= 0) {
      removeEmptied(top, path_.c_str() + (slash == std::string::npos ? 0 : slash + 1), st);
      ::close(top);
    }
  }
  closeFd(fd_);
  marked_ = false;
}

void sweepDeadFolders(const std::string& parent, ScratchForm form) {
  int top = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int listFd = top >= 0 ? ::dup(top) : -1;
  DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (list == nullptr) {
    closeFd(listFd);
    closeFd(top);
    return;
  }
  while (dirent* e = ::readdir(list)) {
    const std::int64_t pid = scratchOwner(e->d_name, form);
    struct stat named, opened;
    if (pid == 0 || ::fstatat(top, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(named.st_mode) || named.st_uid != ::geteuid())
      continue;
    int dir = ::openat(top, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Ours only with the mark that names this folder; held: its owner lives, whatever its
    // process id says (ids are reused, and another process id space sees none of ours). The
    // mark is written after the hold, so no maker is between the two.
    if (dir >= 0 && ::fstat(dir, &opened) == 0 && sameFile(opened, named) &&
        carriesMark(dir, opened) && ::flock(dir, LOCK_EX | LOCK_NB) == 0 &&
        clearScratch(dir, opened, form, pid))
      removeEmptied(top, e->d_name, opened);
    closeFd(dir);
  }
  ::closedir(list);
  closeFd(top);
}
