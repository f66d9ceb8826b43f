// What the editor asks of files and folders beyond the tool's tool/sys.h, which the editor
// also links: the only editor unit besides the child runs (edproc.cpp) and the window that
// talks to the operating system.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class FileKind : std::uint8_t { Missing = 0, Folder = 1, Regular = 2, Other = 3 };

/// What the system says of a file: its kind, identity, size and times (nanoseconds since
/// the epoch).
struct FileStatus {
  FileKind kind = FileKind::Missing;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
};

/// What `path` names, links followed; `Missing` when the system cannot tell.
FileStatus fileStatus(const std::string& path);
/// Whether `path` is a regular file (links followed) that this process may run.
bool isExecutableFile(const std::string& path);
/// Whether the file is a regular file read whole, handed to `take` piece by piece, with
/// `status` what the system says of the file opened. It is opened without waiting, so a
/// FIFO put in its place never blocks; `take` returning false stops the reading (false).
bool readRegularFile(const std::string& path, FileStatus& status,
                     const std::function<bool(std::string_view)>& take);
/// Reads the regular file `name` of `folder`, at most `limit` bytes, only when the folder is the
/// user's alone (his, mode 0700, not reached through a link at its own name) and the file is not
/// a link: settings nobody else could have put there. False otherwise.
bool readPrivateFile(const std::string& folder, const std::string& name, std::size_t limit,
                     std::string& out);
/// What stands at the name of a file that goes with a document (its undo copy, dialogue or round
/// file), seen without following a symbolic link.
enum class CompanionKind : std::uint8_t {
  Missing = 0,    // nothing there
  Plain = 1,      // a regular file with one link: the only kind read or written
  Link = 2,       // a symbolic link
  HardLinks = 3,  // a regular file with more than one link
  Other = 4,      // a folder, a FIFO, a device, a socket
  Unreadable = 5, // a regular file this process cannot open or read
};
/// What stands at `path`, and with `text` (when given) its bytes when it is Plain, read from
/// the very file that was found so.
CompanionKind readCompanion(const std::string& path, std::string* text = nullptr);
/// Whether `path` is a symbolic link that leads to nothing (its file removed, or never there).
bool danglingLink(const std::string& path);
/// Whether the process now works in `folder`, where every relative name resolves.
bool enterFolder(const std::string& folder);
/// The system's reason when `folder` is one removed while still open, as the current folder
/// can be (its listing is then empty, without even "." and no error); "" otherwise.
std::string removedFolderReason(const std::string& folder);
/// Whether the current folder is gone: removed while this process works in it, or no longer
/// reachable at all (its file system gone). A folder renamed is not gone.
bool currentFolderGone();
/// `path` made absolute from the current folder, itself as `realPath` gives it; `path` stays
/// as written, so that it reaches whatever stands there later. Empty when the current
/// folder's path is unknown.
std::string absolutePath(const std::string& path);
/// The path of the running program as the system records it; empty when unknown.
std::string programPath();
/// The current time in nanoseconds since the epoch.
std::int64_t nowNs();

struct stat;
class FileAt;

/// The rounds of Complete this window runs, held so that every other window on the folder,
/// another person's too, can tell a round open in a window that still runs from one a closed
/// window left. A hold is a shared record lock, of an open file description of this window's
/// own, on one byte of the round file's folder chosen by the round file's name: the folder
/// stays while the round file is replaced at every step, anyone who may list the folder may
/// look, the tool's own locks (flock, on files) never meet it, and the system lets it go with
/// the process that held it, so a killed window leaves nothing behind that looks held.
class RoundHolds {
 public:
  RoundHolds() = default;
  RoundHolds(const RoundHolds&) = delete;
  RoundHolds& operator=(const RoundHolds&) = delete;
  ~RoundHolds();

  /// Holds the round file `giro`; false when the system cannot (a folder this process may not
  /// list, a file system without such locks).
  bool hold(const FileAt& giro);
  /// Lets go of the round file `giro`, when held.
  void release(const FileAt& giro);
  /// Whether this window holds the round file `giro`.
  bool holds(const FileAt& giro) const;
  /// Whether another process holds the round file `giro`: a window that still runs. False when
  /// nobody does, or when the system cannot tell.
  bool heldElsewhere(const FileAt& giro) const;
  /// Lets go of every round whose file is gone from its folder.
  void releaseGone();

 private:
  struct Folder {
    int fd = -1;  // the description the holds go with
    std::uint64_t device = 0, inode = 0;
    std::vector<std::string> names;  // the round files held in it
  };
  /// The folder of `giro` as held here (opening it when `open`); nullptr when it cannot be
  /// opened, or is not held and `open` is false.
  Folder* folderOf(const FileAt& giro, bool open);
  /// The place in `folders_` of the folder of `giro` (-1: none) and, in `fresh` and `st`, a
  /// description of the folder opened now (-1 when it cannot be), for the caller to close, and
  /// what the system says of it.
  int find(const FileAt& giro, int& fresh, struct stat& st) const;
  std::vector<Folder> folders_;
};
