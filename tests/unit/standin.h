// The stand-in `claude` (tests/stand-ins/claude.cpp) from a test's side: a scratch folder that
// holds its control files and its records, with the environment that makes every model call of the
// test reach it. The environment is put back when the object goes.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_util.h"

namespace testutil {

/// Sets an environment variable (nullptr: unsets it) and puts the old value back at the end.
class EnvGuard {
 public:
  EnvGuard() = default;
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
  }
  void set(const std::string& name, const char* value) {
    const char* old = ::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    apply(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  void set(const std::string& name, const std::string& value) { set(name, value.c_str()); }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

/// A scratch folder for one test with the stand-in first on PATH, TMPDIR and the call log
/// inside the folder, and HOME there too, so nothing of the user's is touched.
class StandIn {
 public:
  StandIn() {
    char tmpl[] = "/tmp/vorn-standin-XXXXXX";
    root = ::mkdtemp(tmpl);
    control = root / "claude";
    std::filesystem::create_directory(control);
    std::filesystem::create_directory(root / "tmp");
    env.set("CLAUDE_STANDIN_DIR", control.string());
    const char* path = ::getenv("PATH");
    env.set("PATH", standInFolder() + ":" + (path ? path : "/usr/bin:/bin"));
    env.set("TMPDIR", (root / "tmp").string());
    env.set("HOME", root.string());
    env.set("VORN_REGISTRO", (root / "log" / "chiamate.tsv").string());
    env.set("XDG_STATE_HOME", nullptr);
  }
  ~StandIn() { std::filesystem::remove_all(root); }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  static std::string standInFolder() { return VORN_STANDIN_DIR; }
  static std::string program() { return standInFolder() + "/claude"; }

  /// Writes the control file `name` (for example "answer" or "answer.2").
  void set(const std::string& name, const std::string& content) const {
    put(control / name, content);
  }
  /// A record of call n, or nullopt when it was not written.
  std::optional<std::string> recorded(int n, const std::string& name) const {
    std::filesystem::path p = control / ("call." + std::to_string(n)) / name;
    if (!std::filesystem::exists(p)) return std::nullopt;
    return slurp(p);
  }
  /// How many times the stand-in was started.
  int calls() const {
    std::filesystem::path p = control / "calls";
    return std::filesystem::exists(p) ? std::stoi(slurp(p)) : 0;
  }
  /// Waits (at most 20 s) until call n has recorded `name`; whether it did.
  bool awaitRecord(int n, const std::string& name) const {
    for (int i = 0; i < 2000; ++i) {
      if (recorded(n, name)) return true;
      ::usleep(10000);
    }
    return false;
  }
  std::string log() const { return slurp(root / "log" / "chiamate.tsv"); }

  std::filesystem::path root, control;
  EnvGuard env;
};

/// How a function that ends the process ended it: its exit code and all it wrote on stderr.
struct Ending {
  int code = -1;
  std::string err;
};

/// Runs `body` in a child process and reports how it ended (-1: it returned instead).
inline Ending endingOf(const std::function<void()>& body) {
  char tmpl[] = "/tmp/vorn-ending-XXXXXX";
  int errFd = ::mkstemp(tmpl);
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(errFd, 2);
    body();
    ::_exit(255);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  Ending end{WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1,
             slurp(tmpl)};
  ::close(errFd);
  ::unlink(tmpl);
  return end;
}

/// Whether a process runs (a zombie does not count).
inline bool processRuns(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

/// Waits (at most 5 s, for a loaded machine to reap) until a process no longer runs; whether
/// it stopped running.
inline bool endsSoon(long pid) {
  for (int i = 0; i < 500 && processRuns(pid); ++i) ::usleep(10000);
  return !processRuns(pid);
}

}  // namespace testutil
