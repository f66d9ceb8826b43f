// Child processes that never outlive their owner, and the private folders that a killed owner
// left behind. Shared by the tool (the model call) and the editor (its tool runs), so that
// both start a child and judge a leftover the same way.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The three descriptors that become a child's standard input, output and error; each must be
/// above 2.
struct ChildStreams {
  int in = -1;
  int out = -1;
  int err = -1;
};

/// Starts `program` (a path: no search) with `args` as its argument list, never through a
/// shell, in `folder` (empty: the current one), with the three streams as its standard ones
/// and no other descriptor of ours. The child leads a process group of its own, starts with
/// every signal at its default and none blocked, and is killed as soon as the calling thread
/// ends (PR_SET_PDEATHSIG), even when that happens before it has set this up. Returns its pid;
/// -1 with `err` the reason when it could not be started or could not run the program (then
/// nothing is left of it).
pid_t startChild(const std::string& program, const std::vector<std::string>& args,
                 const std::string& folder, ChildStreams streams, int& err);

/// A program started behind a guardian by startGuardedChild.
struct GuardedChild {
  pid_t guardian = -1;  // our child
  pid_t program = -1;   // the guardian's child, leading its own process group
};

/// Starts `program` as startChild does, but as the child of a guardian of ours that sees to it
/// that nothing the program starts outlives it or us: when the program ends, and when we end
/// (the calling thread, as with startChild), the guardian kills the program's process group and
/// every descendant that left it (they come back to the guardian, a child subreaper), then
/// ends itself with the program's exit code, or 128 + the signal that killed the program.
/// The guardian never reaps the program: once the guardian ends, the program comes back to us
/// when we are a child subreaper, so until we reap it its id and group cannot name another
/// process. The guardian ignores every other signal but SIGKILL. Returns both ids, or
/// guardian -1 with `err` the reason when nothing could be started or the program could not be
/// run (then nothing is left of either).
GuardedChild startGuardedChild(const std::string& program, const std::vector<std::string>& args,
                               const std::string& folder, ChildStreams streams, int& err);

/// The ids of this process's children, running or ended but not yet reaped.
std::vector<pid_t> childProcesses();

/// Whether a process with this id exists (also one of another user) and can still act: a zombie
/// waiting to be reaped does not count; false for ids no process can have.
bool processExists(std::int64_t pid);

/// The two kinds of private folders made in the temporary folder.
enum class ScratchForm {
  Tool,    // "vorn<pid>_" and the six letters or digits that mkdtemp puts there, as makeTempDir
           // names it; or "vorn<pid>_<n>", n below kOlderScratchNumbers, as older runs named it
  Editor,  // "vorn-editor-<pid>-" and the six letters or digits that mkdtemp puts there
};

/// The numbers that the tool's scratch folders of older runs end with.
constexpr int kOlderScratchNumbers = 51;

/// A scratch folder that we have just made, held (a lock on it) for as long as this lives, so
/// that no sweep takes it while we live, whatever our process id looks like from where the
/// sweep runs. Once held it is marked as ours: a file in it names this very folder (its device
/// and inode, so that no copy or restored backup carries a valid one), written under a name
/// that names the folder too and then given its own, so that it is whole or not there. A sweep
/// takes only a marked folder, so a folder is never sweepable before its maker holds it, and
/// no lock on the temporary folder itself is needed. A folder that cannot be held is not
/// marked either.
class FolderHold {
 public:
  FolderHold() = default;
  FolderHold(const std::string& folder, ScratchForm form);
  FolderHold(FolderHold&& other) noexcept;
  FolderHold& operator=(FolderHold&& other) noexcept;
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;
  ~FolderHold();
  /// Whether the folder is held and marked.
  bool marked() const { return marked_; }
  /// Removes the folder held, with what a sweep would take from it (everything in the tool's
  /// form; only the editor's stream files in the editor's), never following a link; then lets
  /// it go. Failures are ignored: what stays is never swept unless still marked.
  void remove();

 private:
  int fd_ = -1;
  bool marked_ = false;
  std::string path_;
  ScratchForm form_ = ScratchForm::Tool;
};

/// The process id in `name` when it is exactly a scratch folder name of this form; 0 otherwise.
std::int64_t scratchOwner(std::string_view name, ScratchForm form);

/// Whether `name` is one that the editor gives a stream file of its process `pid`:
/// "<pid>-<n>.in", ".out" or ".err".
bool editorStreamName(std::string_view name, std::int64_t pid);

/// Removes from `parent` each folder of this form that a process of this user left: only a real
/// folder (a symbolic link is never followed) whose name is exactly of the form, that carries
/// our mark for this very folder, or the mark's draft (FolderHold), and that nobody holds: the
/// hold tells, not the process id in the name, which another process may have now. What goes
/// from inside is what FolderHold::remove takes; the folder goes only when that leaves it
/// empty. A folder without the mark is the user's, whatever its name, owner and mode: never
/// emptied, never removed. Failures are ignored: a leftover stays for the next sweep.
void sweepDeadFolders(const std::string& parent, ScratchForm form);
