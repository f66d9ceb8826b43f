// Facts about paths, files, the console and the process. The only unit that talks to the
// operating system; everything else asks through these functions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys_access.h"
#include "sys_child.h"

/// What is known of a path. At most one of exists and absent is true; both false means
/// the system refused to tell (reported as "not readable").
struct PathInfo {
  bool exists = false;
  bool absent = false;     // nothing there, or the last component is a device name
  bool isDir = false;
  bool isFile = false;     // a regular file, after following links
  std::int64_t linkCount = 1;
};

PathInfo pathInfo(const std::string& path);
/// Whether a file name is one of the reserved device names (CON, PRN, AUX, NUL, COM1-9,
/// LPT1-9, before the first dot, any letter case). A pure name rule, so documents stay
/// portable to systems that reserve them.
bool isDeviceName(std::string_view name);
/// Whether the path itself exists (a symbolic link counts whatever it points to).
bool pathExistsNoFollow(const std::string& path);
/// What ends a document's name.
inline constexpr std::string_view kDocumentEnding = ".csc";
/// Every file vorn makes beside a document, by what follows the document's name: its undo
/// record, its dialogue, the dialogue's own undo record (the window puts a dialogue back as a
/// document) and its round file.
inline constexpr std::array<std::string_view, 4> kCompanionEndings = {".prima", ".dialogo",
                                                                      ".dialogo.prima", ".giro"};
/// Whether the folder can be listed.
bool dirOpenable(const std::string& folder);
/// Whether the last component is spelled, letter case included, as its folder lists it;
/// true when the folder cannot be listed.
bool nameIsExact(const std::string& path);
/// Whether the path's folder tells its last component apart from the same name in another
/// letter case, so that an existing path is spelled exactly as the folder lists it: the name
/// is ASCII with a letter, and its spelling with every letter's case swapped names no file, or
/// another file. False when that cannot be told (a name beyond ASCII, which a folder may also
/// fold by its Unicode form, or a swapped spelling that reaches the same file).
bool caseKeepsNameApart(const std::string& path);
/// How the listing of a folder went.
enum class ListOutcome : std::uint8_t { Listed = 0, Unopenable = 1, Partial = 2 };
/// The names a folder lists (empty text: the current folder), "." and ".." included;
/// `Partial` when the system reported an error part way, with the names read until then.
/// `why` (when given) gets the system's reason when the outcome is not `Listed`.
ListOutcome listFolder(const std::string& folder, std::vector<std::string>& names, std::string* why = nullptr);
bool isSepChar(char c);
/// The folder part of a path argument, up to and including its last separator.
std::string folderOfArg(std::string_view path);
/// The last component of a path argument (empty when it ends in a separator).
std::string lastComponent(std::string_view path);
/// A folder and a file name joined for searching and display; an empty folder gives the name.
std::string joinShown(std::string_view folder, std::string_view name);
std::int64_t processId();
/// The longest file name, in bytes, that the folder's file system takes (empty: the current
/// folder).
std::size_t nameLimit(const std::string& folder);
/// The letters or digits, chosen at random, that end the name of a temporary file: nobody can
/// make its name before the writer does.
inline constexpr std::size_t kTempRandomChars = 5;
/// The digits of the largest process id the system gives (4194304).
inline constexpr std::size_t kPidDigits = 7;
/// The bytes the name of a temporary file adds to the name of the file it is written for: "."
/// before it, then ".tmp", the process id, "-" and the random part.
inline constexpr std::size_t kTempNameExtra = 1 + 4 + kPidDigits + 1 + kTempRandomChars;
/// The longest name, in bytes, of a file that vorn writes with its companions (FILE.prima,
/// FILE.dialogo, FILE.giro) where names take at most `limit` bytes: each of them, and the
/// temporary files that write them, then fit whole.
constexpr std::size_t longestCompanionedName(std::size_t limit) {
  constexpr std::size_t extra = kTempNameExtra + sizeof(".dialogo") - 1;  // the longest companion
  return limit > extra ? limit - extra : 0;
}
/// The system's text for the current errno, trimmed.
std::string lastErrText();
/// The system's text for a given errno value, trimmed.
std::string errText(int err);
bool stdinIsTty();

/// Readies the allocator for a working set of about `bytes`: the heap is grown once to that
/// size, kept rather than given back, and backed by huge pages where the system allows, so
/// a large check is not spent faulting in memory page by page.
void reserveHeap(std::size_t bytes);
/// Called first in main: makes a closed pipe a write error rather than a kill, and holds a
/// closed standard descriptor so that no file the tool opens takes its number.
void prepareStreams();
/// Puts back what prepareStreams changed; safe to call any number of times.
void restoreConsole();
/// Flushes the standard streams and ends the process at once with `code`.
[[noreturn]] void exitProcess(int code);
/// Writes all bytes to a file descriptor; false (errno set) on a write error.
bool writeFd(int fd, std::string_view bytes);
/// Writes all bytes to standard output, flushes and closes it, so that an error that shows
/// only at the last flush is seen too; false with the system's reason.
bool writeOutput(std::string_view bytes, std::string& reason);
/// Writes all bytes to standard output and leaves it open, for output written in pieces;
/// false with the system's reason.
bool writeOutputPiece(std::string_view bytes, std::string& reason);
/// Reads a whole regular file; false (errno set) on failure.
bool readWholeFile(const std::string& path, std::string& out);
/// The value of an environment variable; empty when unset.
std::string envVar(const char* name);
/// The user's home folder: $HOME, else the password file; empty when neither knows it.
std::string homeFolder();
/// The home folder the password file records for this user; empty when it knows none.
std::string accountHome();
/// The name the group file gives the group `gid`, else its number.
std::string groupName(std::uint32_t gid);
/// The local date and time with its offset from UTC, as 2026-03-07T09:05:00+01:00.
std::string localIsoTime();

// ---- Files by their name in a folder held open ----

struct FolderFd;

/// A file by its name in a folder held open: every open, lock, move and removal of it is made
/// relative to that folder, so that its path is never looked up again, and a symbolic link at
/// the name is never followed. A document's companions are such files, in the folder of the
/// document's real file; so is a document's real file while it is written.
class FileAt {
 public:
  FileAt() = default;
  /// The file `name` in `folder` (empty: the current one; a folder reached through links is
  /// where they lead), shown in messages as `shown`. The folder is opened now.
  FileAt(const std::string& folder, std::string name, std::string shown);
  /// Another file of the same folder held.
  FileAt beside(std::string name, std::string shown) const;
  /// The file of the same folder whose name is this one's and `ending` (a companion of it).
  FileAt plus(std::string_view ending) const {
    return beside(name_ + std::string(ending), shown_ + std::string(ending));
  }
  const std::string& name() const { return name_; }
  /// The path as messages name the file.
  const std::string& shown() const { return shown_; }
  /// The folder as it was given (empty: the current one).
  const std::string& folder() const { return folder_; }
  /// The folder's descriptor, or -1 when it could not be opened (folderError says why).
  int dir() const;
  int folderError() const;
  /// Opens the file to read, never through a link at its name, and never waiting on a FIFO;
  /// -1 when it cannot be.
  int openRead() const;

 private:
  std::shared_ptr<const FolderFd> held_;
  std::string folder_, name_, shown_;
};

/// Which file it is on its file system, whatever its names.
struct FileId {
  std::uint64_t dev = 0, ino = 0;
  bool operator==(const FileId&) const = default;
};

class TempFile;

/// Whether `name` is that of a document's companion: a name ending in ".csc" and one of
/// kCompanionEndings. Such a file is never reached through a link, also when a command is
/// given it as its document (the window puts a dialogue back so).
bool companionName(std::string_view name);
/// Where a document is, found once when a command starts: the folder of its real file held open
/// and its name there, reached through the links at the name the person gave (followed to their
/// end, also when that names nothing, as after a removal); a companion given as a document is
/// never reached through a link. The document, every companion, the model of their access and
/// the file an undo puts back are reached from here only: the name as given is looked up again
/// only to check, after the last wait, that it still leads here.
class DocumentPlace {
 public:
  DocumentPlace() = default;
  /// The place of the document named `given`, as it is now.
  explicit DocumentPlace(const std::string& given);
  /// The name as the person gave it.
  const std::string& given() const { return given_; }
  /// The real file, in its folder held; messages name it as given.
  const FileAt& real() const { return real_; }
  /// The name as given, in the folder it is in, never followed: where a new document is made.
  const FileAt& named() const { return named_; }
  /// The path of the real file (the name as given when no link leads elsewhere).
  const std::string& realPath() const { return realPath_; }
  /// The companion whose name is the real file's and `ending` (FILE.prima, FILE.dialogo,
  /// FILE.giro), beside the real file; shown by the real file's path and the ending.
  FileAt companion(std::string_view ending) const { return real_.beside(real_.name() + std::string(ending), realPath_ + std::string(ending)); }
  /// The document as messages about its companions name it before the ending: its last
  /// component, or for a document reached through a link its real path, where they are.
  std::string companionsShown() const;
  /// Whether the name as given, looked up now, still leads to this place: to the same folder,
  /// held, the same name in it and, where a file stood there, the same file: the one found at
  /// the start, or the one this command wrote there since.
  bool stillLeadsHere() const;
  /// From now on the file at the place is the one `temp` wrote and moved there: this command's
  /// own, which the checks after it expect.
  void nowHolds(const TempFile& temp) const;
  /// From now on nothing is at the place: this command removed the file.
  void nowEmpty() const;
  /// Whether a file stood at the place when the command found it.
  bool foundFile() const { return found_; }
  /// Reads the real file whole, in its folder held, never through a link at its name nor
  /// waiting on a FIFO; false (`out` untouched) when it is no regular file or cannot be read.
  bool read(std::string& out) const;

 private:
  std::string given_, realPath_;
  FileAt real_, named_;
  // The file at the place, shared by every copy: the command's writes change it.
  std::shared_ptr<std::optional<FileId>> file_;
  bool found_ = false;
};

/// What stands at a file's name, looked at without following a link.
enum class EntryKind : std::uint8_t {
  Absent = 0,
  Plain = 1,      // a regular file with one link
  Link = 2,       // a symbolic link
  HardLinks = 3,  // a regular file with more than one name
  Fifo = 4,
  Folder = 5,
  Other = 6,      // a socket or a device
  Unknown = 7,    // the system did not tell
};
/// What stands at `at`'s name.
EntryKind kindAt(const FileAt& at);
/// What a file of the mode `mode` (its type bits, as stat gives them) with `links` names is.
EntryKind kindOfMode(std::uint32_t mode, std::uint64_t links);
/// How readAt went.
enum class ReadAt : std::uint8_t { Read = 0, Absent = 1, NotPlain = 2, Failed = 3 };
/// Reads the whole file at `at` when it is a regular file with one link, opened without
/// following a link; `out` untouched otherwise.
ReadAt readAt(const FileAt& at, std::string& out);
/// Whether an editor window that still runs holds the round file at `at`: a lock of an open file
/// description, of either kind, on the one byte a window's hold takes, and on no other. False when
/// it cannot be told.
bool heldByWindow(const FileAt& at);
/// Why this process cannot read the file at `at`'s name, for the words of a refusal: the
/// system's reason for its open (0 when it opens), its reason against a write (0 when this
/// process may write it) and its owner (nothing when the system does not tell), looked at
/// without following a link.
struct ReadBar {
  int err = 0;
  int writeErr = 0;
  std::optional<std::uint32_t> owner;
};
ReadBar readBarAt(const FileAt& at);
/// What the plain file at `at` has besides its text (owner, group, mode, list, marks), read
/// through one descriptor held only to look at it: no right to read it is needed, and a link at
/// the name is never followed. False when no plain file is there, or its facts cannot be read.
bool factsAt(const FileAt& at, AccessFacts& out);
/// Deletes the name at `at` (a link itself, never what it leads to); false with the reason.
bool removeAt(const FileAt& at, std::string& errText);

// ---- Files written whole: a temporary file beside the target, flushed, then moved ----

/// The result of creating a file that must not exist yet.
enum class CreateOutcome : std::uint8_t {
  Created = 0,
  Exists = 1,
  Failed = 2,
  Changed = 3,  // the name no longer leads to the folder it was found in: nothing made
};

/// How writeTempFile ended.
enum class TempWrite : std::uint8_t {
  Written = 0,
  Failed = 1,        // the reason in errText
  FolderLocked = 2,  // another program held the folder's lock past a bounded wait
};

class HeldFile;

/// Extended attributes by name, with their values.
using Attributes = std::map<std::string, std::string>;

/// A temporary file that writeTempFile wrote. Until this ends it stays under a shared lock (the
/// file itself stays), so that no sweep takes it from a writer that lives, whatever its process
/// id looks like from where the sweep runs; and under the writer's own lock, an exclusive lock
/// of its open file description on one byte, which only a writer that lives holds (it needs
/// the file open to write) and which goes with a kill: settleKeptFiles judges by it.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();
  /// Its name, in the folder of the file it is written for; no name when none was made.
  const FileAt& at() const { return at_; }
  /// The file written, wherever its name is now.
  FileId id() const;

 private:
  friend TempWrite writeTempFile(const FileAt& target, std::string_view content, bool modelled,
                                 TempFile& temp, std::string& errText);
  friend AccessVerdict giveAccess(TempFile& temp, const HeldFile& model, bool replacing,
                                  const HeldFile* existing, CompanionText text, bool companion,
                                  bool ownersRecord, bool fromRecord);
  friend class HeldFile;
  friend class KeptFile;
  FileAt at_;
  std::string target_;  // the name it is written for
  int fd_ = -1;
  std::uint32_t gid_ = 0;             // the group the folder gave it
  std::optional<AccessPlan> given_;   // what giveAccess gave it last
  Attributes wanted_;                 // the model's attributes then
  Attributes attrs_;                  // those of them it holds
};

/// Creates a new file beside `target`, named "." + its name (cut to fit the folder's limit) +
/// ".tmp" + the process id + "-" + letters or digits chosen at random (others again when that
/// name is taken), writes `content` and flushes it to the disk. A `modelled` file starts
/// private (mode 0600) until giveAccess gives it a document's access; else it has the mode a
/// new file normally gets. The file is locked before any sweep can take it: made unnamed and
/// named once locked, so no lock on the folder is taken. Only a file system without unnamed
/// files needs the folder's lock (shared, waited for a few seconds at most) while the file is
/// made by name. On failure no file is left; temp's name is then the file that failed, or
/// none when none was made.
TempWrite writeTempFile(const FileAt& target, std::string_view content, bool modelled,
                        TempFile& temp, std::string& errText);
/// Gives the temporary file what the file open as `model` has besides its text, as planAccess
/// plans it (`replacing`: the temporary file takes that file's place), read from that very file
/// now (what its owner changed while the writer waited
/// stays); then flushes it. Given again, only what changed since is given. A verdict that bars
/// the write leaves the file as it was; no model open gives nothing. With `existing`, the
/// companion of the document `model` that the file replaces: it is planned as planCompanion
/// plans it, from both, for what the new file does with its `text`. A `companion` that is a
/// record (not `Kept`) nobody but its owner may write in place; root's carries his mark
/// (HeldFile::madeByRoot).
/// `ownersRecord`: the model is a removal's record, which the document is made from again: the
/// document it stands for (planRecordsDocument). A removal's record (or its mark) that another
/// than the document's owner writes keeps what the document was (carryHeld), the document's
/// owner named by kDocumentOwner; `fromRecord`: its model is the record it replaces.
AccessVerdict giveAccess(TempFile& temp, const HeldFile& model, bool replacing,
                         const HeldFile* existing = nullptr,
                         CompanionText text = CompanionText::Record, bool companion = false,
                         bool ownersRecord = false, bool fromRecord = false);
/// The process ids that may have written a temporary file of this name ("." + a file name +
/// ".tmp" + what writeTempFile adds to it): one for the form writeTempFile makes and for the
/// older one with a counter after the "-"; for the oldest form without the "-", whose digits run
/// the id and the counter together, every id they can be read as. Empty when the name is not a
/// temporary file's.
std::vector<std::int64_t> tempFileWriters(std::string_view name);
/// Whether this is the name of a temporary file of a file vorn writes in a folder of documents:
/// a document "X.csc" or one of its companions (kCompanionEndings after "X.csc").
/// A name cut to fit the folder's limit is not one: what it was cut from cannot be told.
bool tempOfVornFile(std::string_view name);
/// Removes from `folder` (empty: the current one) the temporary files that writers killed
/// before their move left there: those of the files vorn writes there (tempOfVornFile) and,
/// given `own` (a file of that folder), those of that one file in the forms with the "-".
/// Only a regular file of our user, never through a symbolic link nor a link itself, when no
/// process its name can name exists any more (a zombie counts as gone) and no writer holds it.
/// Every other file is the user's and stays. Failures are ignored: a leftover stays for the
/// next sweep.
void sweepDeadTempFiles(const std::string& folder);
/// As sweepDeadTempFiles, in the folder that `own` is held in, with `own`'s leftovers too.
void sweepDeadTempFiles(const FileAt& own);
/// Deletes the temporary file's name, when it still names it; a failure is ignored.
void removeTemp(const TempFile& temp);
/// How makePrivateFolders went.
enum class PrivateFolder : std::uint8_t {
  Held = 0,
  NotOurs = 1,  // an `own` folder that is not the user's alone: not used
  Failed = 2,   // the reason in `why`
};
/// A folder held open: what is made in it goes into the folder that was checked, wherever its
/// name leads by then.
class HeldFolder {
 public:
  HeldFolder() = default;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder();

 private:
  friend PrivateFolder makePrivateFolders(const std::string& folder, bool own, HeldFolder& held,
                                          std::string& why);
  friend std::string appendToFile(const HeldFolder& folder, const std::string& name,
                                  std::string_view header, std::string_view line,
                                  EntryKind& found);
  friend bool writeFileIn(const HeldFolder& folder, const std::string& name,
                          std::string_view content);
  int fd_ = -1;
};
/// Makes `folder` and every folder missing above it, each private to the user (mode 0700), and
/// holds `folder` open. A folder above it that exists is the user's, taken as it is, and so is
/// `folder` itself unless it is one that vorn keeps for itself (`own`): that one is taken only
/// when the folder held is the user's, has mode 0700 and was not reached through a link.
PrivateFolder makePrivateFolders(const std::string& folder, bool own, HeldFolder& held,
                                 std::string& why);
/// Writes `name` whole in the folder held: under `name` + ".tmp" first (whatever stood there
/// goes, a link too, never followed), mode 0600, flushed, then moved over `name`; true when done.
bool writeFileIn(const HeldFolder& folder, const std::string& name, std::string_view content);
/// Moves the temporary file to `target`, in its folder, only when nothing (not even a dangling
/// link) is there.
CreateOutcome linkNewFile(const TempFile& temp, const FileAt& target, std::string& errText);
/// Moves the temporary file over `target`, in its folder, in one step; false with the reason.
bool replaceFile(const TempFile& temp, const FileAt& target, std::string& errText);
/// Makes the moves inside the folder that `at` is held in durable.
void syncDirectory(const FileAt& at);
/// The absolute path with every symbolic link resolved; empty when it cannot be learned.
std::string realPath(const std::string& path);
/// Reads a descriptor to its end; false on a read error or when more than `limit` bytes come
/// (reading stops there, so no more than `limit` bytes are ever held).
bool readInput(int fd, std::size_t limit, std::string& out);

/// How long a file's lock is waited for, by the clock: another vorn holds it from its last check
/// to its move. A command's waits for locks end together at this limit after the first of them
/// began, however many files it waits on; a model's call (waitsAnew) starts them over.
inline constexpr int kLockWaitMs = 5000;
/// From now on the waits for locks share one limit, counted from the first of them that has to
/// wait: a command calls it as it starts, and again once the model's call (no wait for a lock)
/// is over. Until a first call, each wait has its own.
void waitsAnew();

/// The one byte of a round file that an editor window's hold locks: a lock of an open file
/// description (a read lock, which needs no write on the file) on that byte and on no other is a
/// window's.
inline constexpr std::int64_t kRoundHoldByte = 0x7fffffff;
/// The byte beside it that a writer locks on each file it writes (an exclusive lock of its open
/// file description) from the file's making until it lets the file go: only a writer that lives
/// holds it, since such a lock needs the file open to write, and a kill lets it go. Whoever
/// finds a kept file knows by it whether its writer lives (settleKeptFiles); another vorn waits
/// for it as for any lock.
inline constexpr std::int64_t kWriterByte = 0x7ffffffe;

/// A file held open under an exclusive lock that every vorn process takes before its last
/// check of a file and releases after the move or deletion, so that two guarded writes of one
/// file never interleave between check and move. Another program's lock of any kind is waited
/// for alike: a flock, a record lock (lockf, fcntl) or an OFD lock, on the whole file or a part
/// of it; and while vorn holds the file, a read lock of its own shows its hold to programs that
/// lock records, as the flock shows it to those that flock (on every byte but kWriterByte, which
/// a writer of this process may hold on it through another description: no vorn waits for its
/// own lock). The locks are advisory: a program that takes none is caught only by the check
/// itself.
/// A writer of several files keeps the shared lock of the record it wrote first (keep) for its
/// whole write: whoever finds that lock held knows the writer lives, whatever its process id
/// looks like from there, and a kill releases it.
class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  ~HeldFile();
  /// Opens the regular file at `at`, never through a link, and takes the lock, waiting `waitMs`
  /// at most while another holds a lock of any kind on any part of it; on a round file, a
  /// window's hold (kRoundHoldByte) is no other's lock. Missing: anything at the name but a
  /// regular file. Busy: the wait ran out (reason in errText). A file system that cannot lock
  /// gives Held without the lock. With `under`, a lock this process holds already: on the same
  /// file it counts as this one.
  enum class Take : std::uint8_t { Held = 0, Missing = 1, Busy = 2 };
  Take take(const FileAt& at, std::string& errText, int waitMs = kLockWaitMs,
            const HeldFile* under = nullptr);
  /// Opens the regular file at `at` without a lock, never through a link, to read what it has
  /// besides its text; false when there is none, or (`oneName`) when it has other names too.
  bool open(const FileAt& at, bool oneName = true);
  /// Whether `at`'s name, looked at without following a link, still names the file that was
  /// opened, and its bytes are exactly `bytes`.
  bool stillHolds(const FileAt& at, std::string_view bytes) const;
  /// The bytes of the file held, when `at`'s name still names it; false otherwise.
  bool readNamed(const FileAt& at, std::string& out) const;
  /// Whether a file is held.
  bool holds() const { return fd_ >= 0; }
  /// The number of names the file held has (1 when nothing is held).
  std::int64_t linkCount() const;
  /// The verdict for a new file in place of the file held, as `at` in its folder held: who may
  /// write it, read from the file itself at this moment (planHeld), then whether its folder lets
  /// him replace or remove it (folderVerdict); nothing held bars the write.
  AccessVerdict writeVerdict(const FileAt& at) const;
  /// The verdict for a new file in place of the companion held, as `at` in its folder held, that
  /// goes with the document `document` (held) and does with its text as `text` says:
  /// planCompanionHeld; nothing held bars nothing.
  AccessVerdict companionVerdict(const FileAt& at, const HeldFile& document,
                                 CompanionText text = CompanionText::Record) const;
  /// Whether the folder `at` is held in lets the writer replace or remove the file held there.
  AccessVerdict folderVerdict(const FileAt& at) const;
  /// What the file held has besides its text (owner, group, mode, list, marks), read through
  /// its descriptor; false when nothing is held or it cannot be read.
  bool facts(AccessFacts& out) const;
  /// Whether the file held is a record root wrote for `at`'s name: it carries the mark that
  /// root alone can give a file, and which his writes of a companion give it. False for any
  /// other reader than root, who cannot read the mark.
  bool madeByRoot(const FileAt& at) const;
  /// Whether a lock that another process holds would have been seen: false after a file
  /// system that cannot lock, and when nothing is held.
  bool tellsHolders() const { return fd_ >= 0 && tells_; }
  /// Holds from now on the shared lock that `temp` took on its file before the file had its
  /// name (what was held before is let go).
  void keep(TempFile& temp);
  /// Lets the file and its lock go.
  void release();

 private:
  friend AccessVerdict giveAccess(TempFile& temp, const HeldFile& model, bool replacing,
                                  const HeldFile* existing, CompanionText text, bool companion,
                                  bool ownersRecord, bool fromRecord);
  friend class KeptFile;
  // Locks the file just opened (or lets it go when it is not a regular file); `round`: it is a
  // round file, whose hold byte is a window's.
  Take lock(std::string& errText, int waitMs, const HeldFile* under, bool round);
  // Takes the read lock that shows the hold to programs that lock records; false when another's
  // lock came in since it was looked for.
  bool showHold(bool round);
  int fd_ = -1;
  int shown_ = -1;  // an open description of its own that holds that read lock
  bool tells_ = false;
};

/// A file kept for a record, and the file that stands at the record's name now, as
/// settleKeptFiles shows them to the judge it is given: `name` is the record's name (which
/// tells its kind), `kept` and `named` the two files' bytes, `sameOwner` whether one person
/// owns both.
struct KeptBeside {
  std::string_view name, kept, named;
  bool sameOwner = false;
};
/// Whether the file at a record's name makes the file kept for it needless (true): a record of
/// the same document, in the form vorn writes, that carries the kept file's text, or a later
/// one of the kept file's owner; false: the kept file stays; nothing: this judge knows no such
/// record, and leaves it to one that does. The sys layer knows no record's form; its callers do.
using KeptJudge = std::function<std::optional<bool>(const KeptBeside&)>;

/// Settles what a writer of `record` (a file of vorn's in its folder held) killed between the
/// moves of a write where two names cannot be swapped left beside it, before its names are
/// counted: a second name of the record that its writer made, with the temporary or the kept
/// kind of name, goes (the record keeps its own name, so nothing is lost); a record moved
/// aside goes back at its name where that is empty; one whose name another file took goes
/// where `judge` finds that file makes it needless, else it stays under a name that no sweep
/// or command removes (with no judge, or one that cannot tell, it is left as it is). Only once
/// its writer is gone, judged by the writer's lock alone (a lock on the file it wrote, at its
/// temporary name or at the record's, that only a living writer holds and nobody who may only
/// read it can take), never by a process id; failures leave it for the next command.
void settleKeptFiles(const FileAt& record, const KeptJudge& judge = {});

/// How KeptFile::swapIn went.
enum class Swap : std::uint8_t {
  Swapped = 0,
  Failed = 1,  // the reason in errText: nothing moved
};

/// How KeptFile::withdraw went.
enum class Withdrawal : std::uint8_t {
  Nothing = 0,     // no write was kept
  Back = 1,        // the name holds again what it held before the write (nothing, where nothing was)
  Superseded = 2,  // a later write took the name where nothing had been: it stays
  Stays = 3,       // the write could not be taken back: withdraw says what is left where
};

/// A write of a companion that the command may still take back: the file it replaced, kept
/// whole under a temporary name in its folder, or that nothing was there. Once the command knows
/// whether its write stands, the kept file is let go, or the write is withdrawn: the very file
/// that was there is put back at its name (inode, owner, mode, access list, attributes), never
/// a copy, or the file written is removed where nothing was. The file written stays open here
/// from its move on, so that taking it back never needs its writer to open it again, whatever
/// access it came to have. The kept file's lock stays taken meanwhile, so no sweep takes it from
/// a writer that lives; one killed meanwhile leaves it, under a temporary name, for the next
/// sweep of its owner. Where the names cannot be swapped, the kept file's name carries the
/// random part of the file written, whose writer's lock lasts until the kept file is let go or
/// put back: whoever finds a killed writer's kept file knows by that lock alone that it is gone.
class KeptFile {
 public:
  KeptFile() = default;
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;
  KeptFile(KeptFile&& other) noexcept;
  KeptFile& operator=(KeptFile&& other) noexcept;
  /// Lets the kept file go, as drop does.
  ~KeptFile();
  /// Whether a write is kept, to be let go or withdrawn.
  bool holds() const { return written_.holds(); }
  /// The file written, held from its move on.
  const HeldFile& written() const { return written_; }
  /// Gives `temp` the name `target`, where the file `old` (held under its lock) stands, and
  /// keeps `old` under a temporary name, held from now on here: the two names swapped in one
  /// step, or, on a file system that cannot swap them, `old` given a second name first (or
  /// moved aside to it, where it cannot be linked), tied to `temp`'s by its random part, and
  /// the new file moved over `target` then. `keepsLock`: the caller goes on holding the lock
  /// `temp` took on its file.
  Swap swapIn(TempFile& temp, const FileAt& target, HeldFile& old, bool keepsLock,
              std::string& errText);
  /// Notes that `temp`, now at `target`, was made where nothing was.
  void madeNew(const TempFile& temp, const FileAt& target, bool keepsLock);
  /// Takes the write back, when the name still names the file written (checked under its lock;
  /// `under`: a lock of the caller's that holds it): the kept file back at its name, or the file
  /// written removed where nothing was. A later write that took the name stays; the kept file
  /// goes back only where the name is empty. No move replaces a file it did not check: the two
  /// names swapped and the one moved off looked at, or, where they cannot be swapped, the file
  /// written moved to a name of its own first and looked at there, and the kept file moved
  /// only where nothing is. Stays: `left` says what is left where, the kept file under a name
  /// that no sweep takes.
  struct Left {
    // Why it stays: the system's reason, another program's lock on the file written, another
    // file at the name, or the file replaced gone from where it was kept (`kept`: where).
    enum class Reason : std::uint8_t { System = 0, Locked = 1, NameTaken = 2, KeptGone = 3 };
    std::string written;  // the name that still holds the file written, as shown
    std::string kept;     // where the file it replaced is now, as shown; empty: nowhere
    std::string why;      // the system's reason
    Reason reason = Reason::System;
  };
  /// `beforeMove`, when given, runs once the name is found to hold the file written and just
  /// before the first move: tests act there as another program.
  Withdrawal withdraw(Left& left, const HeldFile* under = nullptr,
                      const std::function<void()>& beforeMove = {});
  /// Lets the kept file go, while its temporary name still names it: the write stands.
  void drop();

 private:
  static int writtenDescriptor(const TempFile& temp, bool keepsLock);
  FileAt at_, target_;
  HeldFile old_, written_;
};

/// The Ctrl+C disposition that deferInterrupt found; put back by restoreInterrupt or, at the
/// latest, when this is destroyed.
class SavedInterrupt {
 public:
  SavedInterrupt();
  SavedInterrupt(SavedInterrupt&&) noexcept;
  SavedInterrupt& operator=(SavedInterrupt&&) noexcept;
  ~SavedInterrupt();

 private:
  struct State;
  std::unique_ptr<State> state_;
  friend SavedInterrupt deferInterrupt();
  friend void restoreInterrupt(SavedInterrupt& saved);
};
/// From now on Ctrl+C is ignored, but during a wait for a lock: a press is lost, not delivered
/// later, and ends the command (as a press does outside the write) only while nothing is moved
/// yet, during the write's waits. A process that ignored Ctrl+C, or handles it in a way of its
/// own, goes on ignoring it.
SavedInterrupt deferInterrupt();
/// Puts back the disposition deferInterrupt found (a handler stays that handler); once only.
void restoreInterrupt(SavedInterrupt& saved);
/// From now on Ctrl+C only raises the flag that interruptCaught answers (never cleared).
void catchInterrupt();
/// Whether Ctrl+C was pressed since catchInterrupt.
bool interruptCaught();
/// How a command ends when Ctrl+C comes during a wait for a lock, before anything is moved:
/// `stop`, which never returns, says so and ends it. Without one, the command ends as Ctrl+C
/// ends a program that leaves it to the system.
void onInterruptedWait(std::function<void()> stop);

// ---- Console input with a time limit, scratch folders, logs ----

/// What a wait for input found.
enum class WaitResult : std::uint8_t { Data = 0, TimedOut = 1, Ended = 2 };

/// Reads a descriptor on a thread of its own, started by the first wait, so that the caller
/// can wait for input with a time limit. The descriptor is not closed; the thread ends at the
/// end of input or on a read error, and outlives this object when it is still blocked.
class InputReader {
 public:
  explicit InputReader(int fd);
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;
  /// Appends everything read so far to `acc` (Data); else waits in sleeps of 10 ms, counted up
  /// to `timeoutMs` (TimedOut); Ended once the input has ended and nothing is left.
  WaitResult wait(std::string& acc, int timeoutMs);

 private:
  struct Shared;
  static void readLoop(int fd, std::shared_ptr<Shared> shared);
  int fd_;
  bool started_ = false;
  std::shared_ptr<Shared> shared_;
};

/// InputReader::wait on standard input, through one reader for the whole process.
WaitResult waitStdin(std::string& acc, int timeoutMs);
/// A new private folder (mode 0700) "vorn<pid>_XXXXXX" in the temporary folder, the six letters
/// or digits drawn as mkdtemp draws them, held and marked as ours by `hold`; empty on failure.
/// The folders of this kind that killed processes left there go first. No lock on the
/// temporary folder is taken or waited for.
std::string makeTempDir(FolderHold& hold);
/// Appends `line` to the file `name` of the folder held, after `header` when the file is new or
/// empty; new files get mode 0600. A symbolic link at its place is refused, not followed; so is
/// anything else but a plain file with one name, never opened when it is a named pipe, a device
/// or a socket: `found` then says what it is (Plain otherwise). The empty text on success, else
/// the reason.
std::string appendToFile(const HeldFolder& folder, const std::string& name, std::string_view header,
                         std::string_view line, EntryKind& found);
