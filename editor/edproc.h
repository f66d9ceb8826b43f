// Running the tool as a child process. The child gets an argv array (never a shell), leads
// its own process group, dies with the editor, and has its three standard streams on files in
// the editor's private temporary folder: the input is written whole before it starts, the
// output read whole after it ended, so there are no pipes to deadlock and no reader threads.
// Synchronous runs block the caller for a bounded time; the one asynchronous run hands its end
// back to the UI thread through a dispatch function that the host supplies.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

/// What an ended child left: its output bytes unchanged and its exit code. A child killed by
/// SIGINT is `interrupted` with code 255; any other signal death, or a status that cannot be
/// read, is code 255 too. `signalNumber` is the signal that killed it, 0 for none.
struct ChildOutcome {
  std::string out;
  std::string err;
  int code = 255;
  bool interrupted = false;
  int signalNumber = 0;
};

/// One started or refused child. Move-only: it owns the child and its three stream files until
/// `raccogli`; dropping a child that was never collected kills its group and reaps it.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  int stdinFile = -1;
  int stdoutFile = -1;
  int stderrFile = -1;
  pid_t pid = 0;         // also the child's process group
  bool started = false;  // false when the start failed, and again once collected
  std::string error;     // why the start failed; may be empty when there is no system reason

  /// Closes the files; a child still owned (started, not collected) is killed with its group
  /// and reaped first.
  void release();
};

/// `text` followed by " (error N)", N the given errno value, in the current language: what a
/// failed run says reaches the window's outcome.
std::string messaggioSistema(std::string_view text, int err);

/// Starts `args[0]` (a path: no search) with `args` as its argv, `input` as its standard
/// input, the editor's environment and current folder. The child dies with the thread that
/// started it (and so with the editor), which must therefore outlive it. On return either
/// `child.started` or `child.error` says why not (empty when the argument list itself cannot be
/// passed).
void avvia(const std::vector<std::string>& args, std::string_view input, ChildProcess& child);

/// One stream file at `path`: created new and private, never through a link, its name removed
/// at once, filled with `content` and rewound; -1 with `error` set on failure. The form used
/// where a file system cannot make a file without a name.
int apriTemporaneo(const std::string& path, std::string_view content, std::string& error);

/// Waits until the child has ended, without reaping it, at most `limit`; true when it ended.
bool aspetta(const ChildProcess& child, std::chrono::milliseconds limit);
/// Waits, without a limit and without reaping, until the child has ended.
void aspetta(const ChildProcess& child);

/// Reaps an ended child (waiting for it when it still runs), reads its two output files and
/// releases everything it held.
ChildOutcome raccogli(ChildProcess& child);

/// Sends SIGINT to the child's whole process group (the tool and what it started). Does
/// nothing for pid 0. Callers pass only the pid of a child that is not reaped yet.
void interrompi(pid_t pid);
/// Kills the child's whole process group; same rule on the pid.
void uccidiGruppo(pid_t pid);

/// The editor's private folder for the stream files ("" before the first start): made with
/// mkdtemp as "vorn-editor-<pid>-XXXXXX" at the first start, after the folders of editors that
/// no longer run are swept; removed when the process ends normally.
std::string cartellaFlussi();
/// How many starts were attempted so far; the next start's files carry this number plus one.
std::uint64_t contatoreAvvii();

/// A synchronous run.
struct RunResult {
  std::string out;
  std::string err;
  int code = 255;
  int signalNumber = 0;  // the signal that killed the child, 0 for none
};

/// What a person reads of a run's standard error: `err` itself, or, when it holds nothing but
/// line ends and the child died of a signal, a sentence that says so.
std::string shownError(const std::string& err, int signalNumber);

/// How long a synchronous run may take before its group is killed and the run fails.
inline constexpr std::chrono::milliseconds limiteSincrono{std::chrono::seconds(300)};

/// Runs a child to its end on the calling thread. A child that cannot start gives code 255
/// with the reason (or message 66) as `err`; one that outlives `limit` is killed with its group
/// and gives code 255 with "<program> (errore 110)".
RunResult lanciaSincrono(const std::vector<std::string>& args, std::string_view input,
                         std::chrono::milliseconds limit = limiteSincrono);

/// Posts a procedure onto the UI thread's loop; must never run it in place.
using Dispatch = std::function<void(std::function<void()>)>;
/// Called once on the UI thread when the asynchronous child has ended.
using Completion = std::function<void(const ChildOutcome&)>;

/// The one asynchronous run. Every member is called on the UI thread; a waiting thread only
/// waits for the child and posts the end through `dispatch`.
class AsyncRun {
 public:
  explicit AsyncRun(Dispatch dispatch);
  ~AsyncRun();
  AsyncRun(const AsyncRun&) = delete;
  AsyncRun& operator=(const AsyncRun&) = delete;

  /// Starts the child; false with `error` set (the reason, or message 66) when it did not
  /// start. Must not be called while a run is in progress.
  bool avviaAsincrono(const std::vector<std::string>& args, std::string_view input,
                      Completion fine, std::string& error);
  /// True from a successful start until the completion is being delivered.
  bool asincronoInCorso() const { return asPid != 0; }
  /// Asks the running child to stop (SIGINT to its group) and returns at once; the end still
  /// arrives through the completion. Does nothing when no run is in progress.
  void fermaAsincrono();
  /// At close: waits at most `limit` for the child to end, then kills its group and reaps it.
  /// The completion is never delivered after this.
  void chiudi(std::chrono::milliseconds limit);

 private:
  // What the waiting thread shares with the UI thread.
  struct Wait {
    std::mutex m;
    std::condition_variable ended;
    bool finished = false;  // the child has ended (seen by the waiting thread)
    bool closed = false;    // chiudi ran: post nothing, deliver nothing
  };
  void fineSulCiclo(const std::shared_ptr<Wait>& wait);
  void joinWaiter();

  Dispatch dispatch;
  ChildProcess asLancio;
  pid_t asPid = 0;
  Completion asFine;
  std::thread filoAttesa;
  std::shared_ptr<Wait> current;
};
