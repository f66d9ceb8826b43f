// What the editor asks of files and folders beyond the tool's tool/sys.h, which the editor
// also links: the only editor unit besides the child runs (edproc.cpp) and the window that
// talks to the operating system.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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

class DocumentPlace;
class FileAt;

/// Who holds the round of a document, as this window finds it.
enum class RoundHolder : std::uint8_t {
  Nobody = 0,      // no round file, or no lock on it (none this process can see)
  ThisWindow = 1,  // the round this window runs
  Window = 2,      // another window's hold: a lock of an open description on that one byte alone
  Other = 3,       // another program's lock on the byte, of any other kind, which no window takes
};

/// Where the round this window runs on a document stands.
enum class OwnRound : std::uint8_t {
  None = 0,       // this window runs no round on the document
  Held = 1,       // its round, under its hold
  Unheld = 2,     // its round, whose hold cannot be taken now (RoundHolds::bar says why)
  Elsewhere = 3,  // closed elsewhere: its round file is gone, or holds another round
};

/// Why a hold cannot be taken.
enum class HoldBar : std::uint8_t {
  None = 0,
  OtherLock = 1,  // another program's lock on the round file, which no window takes
  ToolLocks = 2,  // a file system on which the hold would stop the tool's own locks (flock)
  System = 3,     // the system refused: the reason in its error number
};

/// Whether two texts of a document's round file hold the same round: what a round keeps from
/// its start to its end.
using SameRound = std::function<bool(std::string_view held, std::string_view now)>;

/// A round of this window's found closed elsewhere: its round file as messages name it, and the
/// text it held when last found holding the round.
struct ClosedRound {
  std::string shown;
  std::string round;
};

/// The rounds of Complete this window runs, held so that every other window on the folder,
/// another person's too, can tell a round open in a window that still runs from one a closed
/// window left. A window knows its round by what it holds, kept here from the text of its round
/// file when the round was taken: the round file at the document's name is its round while it
/// holds the same round (`same`), whatever its inode; a file written over in place, or made
/// anew, with another round is the round closed elsewhere. A hold belongs to the round: a read
/// lock, of an open file description of this window's own, on one byte of the round file opened
/// to read, so that whoever wrote the round file last (a colleague's terminal step, his editor's
/// rename, root) the window that runs the round holds it; it is taken only where no other lock is
/// on that byte, and only by one who may write the round file or its document; no lock taken on
/// the document, of its whole text or of a part, ever meets it, and every save of the document
/// leaves it; it goes with its round file; and the system lets it go with the process that held
/// it, so a killed window leaves nothing behind that looks held. The tool replaces the round file at every step, and other programs
/// may replace it with the same bytes, so the window takes it again on the file that holds its
/// round before each step, after each one, at each look at the folder, and within a moment of
/// the replacement, at the window's next look at the names of its round files. Only such a lock
/// counts as a window's: another program's lock on the round file says nothing of who runs it.
/// Where the tool's own locks (flock) would meet it, as on a file system that makes them record
/// locks, no hold is taken: it would stop the tool.
class RoundHolds {
 public:
  explicit RoundHolds(SameRound same) : same_(std::move(same)) {}
  RoundHolds(const RoundHolds&) = delete;
  RoundHolds& operator=(const RoundHolds&) = delete;
  ~RoundHolds();

  /// Takes the round whose file stands beside the document at `place` now as this window's,
  /// and holds it: the one its first call made, or one it resumes. None when no round file is
  /// there; Unheld when the file is this window's to run but the system will not let it be held.
  OwnRound take(const DocumentPlace& place);
  /// The round this window runs on the document at `place`, looked at again: the round file
  /// that holds its round is held, under whatever inode; any other, or none, is the round
  /// closed elsewhere, let go and remembered so until the window takes a round of the document
  /// again.
  OwnRound own(const DocumentPlace& place);
  /// The text of the round file of this window's round on the document at `place` as it was
  /// when last found holding it, also once closed elsewhere; empty when it runs none there.
  std::string roundText(const DocumentPlace& place) const;
  /// The texts of the round files of every round this window runs, as roundText gives them.
  std::vector<std::string> roundTexts() const;
  /// Why the hold of this window's round on the document at `place` is not taken, with the
  /// system's error number in `err` for HoldBar::System.
  HoldBar bar(const DocumentPlace& place, int& err) const;
  /// Forgets the round of the document at `place`: ended by this window, or never made.
  void release(const DocumentPlace& place);
  /// Who holds the round of the document at `place`.
  RoundHolder holder(const DocumentPlace& place) const;
  /// Looks again at every round this window runs (with `onlyChanged`, only at those whose round
  /// file's name now leads to another file or none, or whose file was written since: a look at
  /// the names, cheap enough to make every moment): one whose file was made anew with it is
  /// held again; with `mayEnd`, one whose file went, or holds another round, is let go and
  /// remembered as closed elsewhere. The rounds so found closed now.
  std::vector<ClosedRound> releaseGone(bool onlyChanged, bool mayEnd);

 private:
  struct Hold {
    int fd = -1;      // the round file, the description the lock goes with; -1 once it is gone
    bool locked = false;
    HoldBar bar = HoldBar::None;  // why it is not locked
    int err = 0;
    int folder = -1;  // the document's folder, to look at its names again
    std::uint64_t folderDevice = 0, folderInode = 0;
    std::string name;                     // the document's name in it
    std::string shown;                    // its round file as messages name it
    std::uint64_t device = 0, inode = 0;  // the round file held
    std::int64_t size = 0, ctimeNs = 0;   // and its size and change time when it was read
    std::string round{};                  // its text, which tells the round
  };
  /// The place in `holds_` of the round of the document named as `place`'s real file is, in
  /// its folder; -1 when none.
  int find(const DocumentPlace& place) const;
  /// Opens the round file beside the document of `h` into it and reads its text, unlocked;
  /// false when no regular file is there or it cannot be read.
  bool open(Hold& h);
  /// Whether the round file at the name of `h` holds its round: then it is the one `h` holds,
  /// and locked once more when it can be.
  bool follow(Hold& h);
  /// Whether the name of the round file of `h` may lead to another text than the one read last:
  /// to another file, to none, or to the file held written since.
  bool changed(const Hold& h) const;
  /// Tries the lock of the round file held in `h`, which it notes.
  void lock(Hold& h);
  /// Closes the file held in `h`: its round is gone, or closed elsewhere.
  void close(Hold& h);
  /// Closes the hold at `at` and forgets it.
  void drop(std::size_t at);
  SameRound same_;
  std::vector<Hold> holds_;
};
