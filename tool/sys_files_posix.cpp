// POSIX forms of the file primitives under guarded replacement and exclusive creation.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "sys.h"
#include "sys_access.h"
#include "sys_waits.h"

namespace {

constexpr std::size_t kWriteChunk = 1048576;
// How many random names a new temporary file tries before it gives up: another writer's name
// is met once in millions; only someone making names on purpose meets more.
constexpr int kTempTries = 21;
// Older names: ten digits for the process id, and a counter up to 20 after it.
constexpr std::size_t kMaxPidDigits = 10;
constexpr std::size_t kMaxCounterDigits = 2;
constexpr int kOldCounters = 21;
// A sweep holds a folder alone for one leftover's judgement: microseconds. A writer that makes
// its temporary file by name waits this long at most for the folder's lock.
constexpr int kFolderWaitMs = 5000;
constexpr int kFolderStepMs = 1;


// A part of a file, as record locks take it: `len` 0 reaches past its end, however far.
struct ByteRange {
  off_t start = 0;
  off_t len = 0;
};

// The parts of a file that vorn locks and asks others' locks about: all of it but the writer's
// byte, which this process may hold on a file it wrote through another description, and, on a
// round file, the window's hold byte beside it.
std::vector<ByteRange> lockedRanges(bool round) {
  return {ByteRange{0, kWriterByte}, ByteRange{(round ? kRoundHoldByte : kWriterByte) + 1, 0}};
}

struct flock recordLock(short type, const ByteRange& range) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = range.start;
  lock.l_len = range.len;
  return lock;
}

// The byte a writer locks on each file it writes.
constexpr ByteRange kWriterLock{kWriterByte, 1};

// Takes the writer's lock on the file it has just made, open as `fd`, before anyone else can
// open it. A file system that cannot lock leaves nothing to take: it tells no lock either.
void lockAsWriter(int fd) {
  struct flock lock = recordLock(F_WRLCK, kWriterLock);
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
  }
}

// Whether a writer that lives holds its lock on the regular file open as `fd`, through another
// description. A file system that cannot tell holds none.
bool writerLocked(int fd) {
  struct flock lock = recordLock(F_RDLCK, kWriterLock);  // met by a write lock alone
  int rc;
  while ((rc = ::fcntl(fd, F_OFD_GETLK, &lock)) != 0 && errno == EINTR) {
  }
  return rc == 0 && lock.l_type == F_WRLCK && lock.l_pid == -1 && lock.l_start == kWriterByte &&
         lock.l_len == 1;
}

// Whether a writer that lives holds its lock on the file at `name` in the folder held as `dir`,
// looked at without following a link: nothing there, or no regular file, holds none. A file
// this process may not open cannot tell, and counts as held: nothing of a writer's is taken on
// a guess.
bool writerHolds(int dir, const std::string& name) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno != ENOENT;
  if (!S_ISREG(st.st_mode)) return false;
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT && errno != ELOOP;
  const bool held = writerLocked(fd);
  ::close(fd);
  return held;
}

// The temporary files of the files vorn writes in a folder of documents are named after a
// document or one of its companions: whether `stem` is one of these names.
bool vornFileName(std::string_view stem) {
  return (stem.size() > kDocumentEnding.size() && stem.ends_with(kDocumentEnding)) ||
         companionName(stem);
}

// Readable too: a writer may keep the file's lock past its move and read it through it.
int openNew(int dir, const std::string& name, mode_t mode) {
  for (;;) {
    int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Letters and digits chosen at random; from the clock and the process id when the system has
// no randomness to give (a name then only has to differ from the last one tried).
std::string randomPart() {
  static constexpr std::string_view kChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kTempRandomChars];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    auto seed = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<std::uint64_t>(::getpid()) << 32);
    for (unsigned char& b : bytes) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      b = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string out;
  for (unsigned char b : bytes) out += kChars[b % kChars.size()];
  return out;
}

// Writes every byte in chunks of at most 1 MiB; 0 on success, else the errno to report.
int writeAll(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    std::size_t chunk = std::min(kWriteChunk, content.size() - done);
    ssize_t n = ::write(fd, content.data() + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // no progress: the disk takes nothing more
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The access list of a file, kept by the kernel as this extended attribute; the mode's group
// bits are its mask.
constexpr const char* kAccessList = "system.posix_acl_access";
// A folder's list for the files made in it: a file has none.
constexpr const char* kDefaultList = "system.posix_acl_default";
// How often a list of attributes, or one attribute, is asked for again when it grew between
// asking its size and reading it.
constexpr int kAttrTries = 4;

// Reads what `get(buffer, size)` gives (a size with a null buffer first); false when it cannot.
template <class Get>
bool readSized(std::string& out, Get get) {
  for (int tries = 0; tries < kAttrTries; ++tries) {
    ssize_t n = get(nullptr, 0);
    if (n < 0) return false;
    out.resize(static_cast<std::size_t>(n));
    if (n == 0) return true;
    n = get(out.data(), out.size());
    if (n >= 0) {
      out.resize(static_cast<std::size_t>(n));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// Whether an attribute that cannot be set is one this writer may not set, or that the file
// system does not take: left as the system gives it to a new file.
bool attrNotOurs(int err) { return err == EPERM || err == EACCES || err == ENOTSUP || err == EOPNOTSUPP; }

// Attributes that describe the old text, not who may use the file: the system's own copy tool
// leaves them too.
bool describesText(std::string_view name) { return name == "security.ima" || name == "security.evm"; }

// Root's mark on a record he wrote, holding the record's name: only root may set or read an
// attribute of this space, so nobody else can make a record of his look like root's.
constexpr const char* kRootsRecord = "trusted.vorn.record";

// The extended attributes of the file open as `model` that a new file in its place takes: every
// one the writer can read, but the access lists, which the plan gives, and those of the old
// text. False, with the verdict, when they cannot be listed.
bool readAttributes(int model, Attributes& out, AccessVerdict& failed) {
  out.clear();
  std::string names;
  if (!readSized(names, [&](char* b, std::size_t n) { return ::flistxattr(model, b, n); })) {
    if (errno == ENOTSUP || errno == EOPNOTSUPP) return true;
    failed = accessFailure(errno, AccessPart::Attribute);
    return false;
  }
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = std::min(names.find('\0', at), names.size());
    const std::string name = names.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == kAccessList || name == kDefaultList || name == kRootsRecord ||
        name == kDocumentOwner || describesText(name))
      continue;
    std::string value;
    if (readSized(value, [&](char* b, std::size_t n) { return ::fgetxattr(model, name.c_str(), b, n); }))
      out[name] = std::move(value);  // else one we may not read, or gone meanwhile
  }
  return true;
}

// Gives the new file the attributes `want`, and takes away those that `given` (what it was given
// before) holds and `want` no longer does: the model's as they are now. `given` becomes what the
// file holds of them. The verdict of a failure.
AccessVerdict copyAttributes(int fd, const Attributes& want, Attributes& given) {
  for (auto it = given.begin(); it != given.end();) {
    if (want.count(it->first) != 0) {
      ++it;
      continue;
    }
    if (::fremovexattr(fd, it->first.c_str()) != 0 && errno != ENODATA)
      return accessFailure(errno, AccessPart::Attribute, it->first);
    it = given.erase(it);
  }
  for (const auto& [name, value] : want) {
    if (auto had = given.find(name); had != given.end() && had->second == value) continue;
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0)
      given[name] = value;
    else if (!attrNotOurs(errno))
      return accessFailure(errno, AccessPart::Attribute, name);
  }
  return {};
}

// Gives the new file what the plan says: its owner (root) or group, the attributes `want` (what
// it holds of them kept in `given`), its access list (or none, also none that its folder gave
// it: a user named there would gain), and the mode last, which sets the list's mask. The group
// goes before the mode: a change of group clears the set-id bits.
AccessVerdict applyPlan(int fd, const Attributes& want, Attributes& given, const AccessPlan& plan) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return accessFailure(errno, AccessPart::Whole);
  if (::geteuid() == 0) {
    if (::fchown(fd, plan.owner, plan.group) != 0) return accessFailure(errno, AccessPart::Owner);
  } else if (now.st_gid != plan.group && ::fchown(fd, static_cast<uid_t>(-1), plan.group) != 0) {
    return accessFailure(errno, AccessPart::Group);
  }
  if (AccessVerdict copied = copyAttributes(fd, want, given); copied.bar != AccessBar::None) return copied;
  if (plan.acl) {
    const std::string bytes = aclBytes(*plan.acl);
    if (::fsetxattr(fd, kAccessList, bytes.data(), bytes.size(), 0) != 0) return accessFailure(errno, AccessPart::List);
  } else if (::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP &&
             errno != EOPNOTSUPP) {
    return accessFailure(errno, AccessPart::List);
  }
  if (::fchmod(fd, plan.mode) != 0) return accessFailure(errno, AccessPart::Mode);
  return {};
}

// A share of a folder's lock while a temporary file is made there by name, until it is locked:
// a sweep takes the folder's lock alone before it judges a leftover there, so it never meets a
// file between its create and its lock. Without it, a sweep from another process id space
// (where the writer's id names no process) could take it in between. Only a file system
// without unnamed files needs it.
class FolderCreating {
 public:
  // Waits at most kFolderWaitMs for the share; a folder that cannot be opened, or a file system
  // without locks, gives no share and is not busy (no sweep of ours can lock it either).
  // A description of the folder of its own: a lock goes with it.
  explicit FolderCreating(int dir) : fd_(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    LockWait wait(kFolderWaitMs, kFolderStepMs);
    while (fd_ >= 0) {
      if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) return;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) break;
      // Longer than any sweep of ours: another program holds it.
      if (!wait.pause()) {
        busy_ = true;
        break;
      }
    }
    release();
  }
  FolderCreating(const FolderCreating&) = delete;
  FolderCreating& operator=(const FolderCreating&) = delete;
  ~FolderCreating() { release(); }
  bool busy() const { return busy_; }
  // Gives the share back: what was made is locked now.
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool busy_ = false;
};

// Whether an unnamed create failed only because this system or file system has no such files.
bool noUnnamedFiles(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// A new file in the folder held as `dir`, made without a name, under a shared lock; -1 with
// errno set when it cannot be made.
int openUnnamed(int dir, mode_t mode) {
  for (;;) {
    const int fd = ::openat(dir, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
    if (fd >= 0) {
      // A file system without locks leaves the process id alone to tell.
      ::flock(fd, LOCK_SH | LOCK_NB);
      lockAsWriter(fd);
      return fd;
    }
    if (errno != EINTR) return -1;
  }
}

// Gives the unnamed file open as `fd` the name `name` in the folder held as `dir`; 0, or the
// errno (EEXIST: the name is taken; ENOENT: it cannot be named from here).
int nameUnnamed(int fd, int dir, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  // No /proc: by the descriptor itself, which needs a privilege.
  return ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// The name as the temporary names carry it: whole when they fit the folder's limit, else cut
// (at a character's start) so that they do.
std::string tempStem(int dir, const std::string& name) {
  errno = 0;
  const long got = dir >= 0 ? ::fpathconf(dir, _PC_NAME_MAX) : -1;
  const std::size_t limit = got > 0 ? static_cast<std::size_t>(got) : NAME_MAX;
  if (name.size() + kTempNameExtra <= limit) return name;
  std::size_t cut = limit > kTempNameExtra ? limit - kTempNameExtra : 0;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// The name of a temporary file of `name` in the folder held as `dir` without its random part:
// "." before it, then ".tmp", the process id and "-".
std::string tempNameBase(int dir, const std::string& name) {
  return "." + tempStem(dir, name) + ".tmp" + std::to_string(processId()) + "-";
}

int fsyncRetry(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

TempFile::~TempFile() {
  tempGone(this);
  if (fd_ >= 0) ::close(fd_);  // the lock goes with the last descriptor
}

TempWrite writeTempFile(const FileAt& target, std::string_view content, bool modelled,
                        TempFile& temp, std::string& errText) {
  const int dir = target.dir();
  if (dir < 0) {
    errText = ::errText(target.folderError());
    return TempWrite::Failed;
  }
  // "." first, so that listings leave it out; the process id, so that a sweep knows whose.
  const std::string base = tempNameBase(dir, target.name());
  const std::string shownFolder = folderOfArg(target.shown());
  // A temp file that takes a document's access starts private; a new file gets the usual mode.
  const mode_t mode = modelled ? 0600 : 0666;
  temp.at_ = FileAt();
  std::string name;
  // Made without a name and locked before it gets one: no sweep ever sees it unlocked, so no
  // lock on the folder is needed, and no other program can stop the write by holding one.
  int fd = openUnnamed(dir, mode);
  if (fd < 0 && !noUnnamedFiles(errno)) {
    errText = lastErrText();
    return TempWrite::Failed;
  }
  int err = EEXIST;
  for (int n = 0; fd >= 0 && n < kTempTries && err == EEXIST; ++n) {
    name = base + randomPart();
    err = nameUnnamed(fd, dir, name);
  }
  if (fd >= 0 && err != 0) {
    ::close(fd);
    fd = -1;
    if (err != ENOENT) {  // ENOENT: it cannot be named here; made by name below
      errText = ::errText(err);
      return TempWrite::Failed;
    }
  }
  if (fd < 0) {
    // Made by name, so locked only after it exists: no sweep takes a file of this folder from
    // its create to its lock, since a sweep holds the folder alone. The wait is bounded, and a
    // lock held past it is another program's.
    FolderCreating creating(dir);
    if (creating.busy()) return TempWrite::FolderLocked;
    for (int n = 0; n < kTempTries && fd < 0; ++n) {
      name = base + randomPart();
      fd = openNew(dir, name, mode);
      if (fd < 0 && errno != EEXIST) {
        errText = lastErrText();
        return TempWrite::Failed;
      }
    }
    if (fd < 0) {  // every name taken
      errText = ::errText(EEXIST);
      return TempWrite::Failed;
    }
    // Held before any sweep may look at it; a file system without locks leaves the process id
    // alone to tell, and there the sweep takes nothing (it cannot lock the folder either).
    ::flock(fd, LOCK_SH | LOCK_NB);
    lockAsWriter(fd);
  }
  temp.at_ = target.beside(name, shownFolder + name);
  temp.target_ = target.name();
  struct stat made;
  temp.gid_ = ::fstat(fd, &made) == 0 ? made.st_gid : ::getegid();
  temp.given_.reset();
  err = writeAll(fd, content);
  if (err == 0) err = fsyncRetry(fd);
  // A second descriptor keeps the lock past the close, whose error still counts.
  const int held = err == 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
  if (err == 0 && held < 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    if (held >= 0) ::close(held);
    errText = ::errText(err);
    ::unlinkat(dir, name.c_str(), 0);
    return TempWrite::Failed;
  }
  if (temp.fd_ >= 0) ::close(temp.fd_);
  temp.fd_ = held;
  tempNamed(&temp);
  return TempWrite::Written;
}

namespace {

bool samePlan(const AccessPlan& a, const AccessPlan& b) {
  return a.owner == b.owner && a.group == b.group && a.mode == b.mode && a.acl == b.acl;
}

}  // namespace

AccessVerdict giveAccess(TempFile& temp, const HeldFile& model, bool replacing,
                         const HeldFile* existing, CompanionText text, bool companion,
                         bool ownersRecord, bool fromRecord) {
  if (model.fd_ < 0) return {};  // no model: nothing to give
  // The group the folder gave the writer's new file is the one it was made with.
  AccessPlan plan;
  if (existing != nullptr && existing->fd_ >= 0) {
    plan = planCompanionHeld(existing->fd_, model.fd_, temp.gid_, text);
  } else if (ownersRecord || (fromRecord && companion && text == CompanionText::Removal)) {
    // A removal's record, or its mark, stands for the document it keeps.
    plan = planRecordsDocument(model.fd_, temp.gid_, ownersRecord);
  } else {
    plan = planHeld(model.fd_, temp.gid_, replacing);
  }
  if (plan.verdict.bar != AccessBar::None) return plan.verdict;
  // A removal's record keeps, whoever writes it, whose the document was and what each person
  // might do with it.
  std::optional<std::uint32_t> whose;
  if (companion && text == CompanionText::Removal) whose = carryHeld(plan, model.fd_, fromRecord);
  if (plan.verdict.bar != AccessBar::None) return plan.verdict;
  // A record is written anew by replacing it: only its owner may write it in place, so a record
  // there is one he wrote. The others read it as the document lets them; with a list, the mask
  // the group bits are takes write from every entry.
  if (companion && text == CompanionText::Record) plan.mode &= ~std::uint32_t{022};
  // The writer may read and write the companion he wrote, whatever the file it takes its access
  // from gave him: its owner may set its mode as he likes, so nobody gains by it.
  if (companion && ::geteuid() != 0 && plan.owner == ::geteuid()) plan.mode |= 0600;
  Attributes want;
  if (AccessVerdict failed; !readAttributes(model.fd_, want, failed)) return failed;
  // A record root writes says so, for his own next step to tell it from another's.
  if (companion && text != CompanionText::Kept && ::geteuid() == 0)
    want[kRootsRecord] = temp.target_;
  if (whose) want[kDocumentOwner] = std::to_string(*whose);
  // Given already, and nothing changed since: the file is as the plan wants it, and flushed.
  if (temp.given_ && samePlan(*temp.given_, plan) && temp.wanted_ == want) return {};
  // Given before, with a mode that may keep even its owner from setting attributes: open to
  // him again while it is given anew.
  if (temp.given_ && ::fchmod(temp.fd_, 0600) != 0) return accessFailure(errno, AccessPart::Mode);
  temp.given_.reset();
  temp.wanted_ = want;
  AccessVerdict verdict = applyPlan(temp.fd_, want, temp.attrs_, plan);
  if (verdict.bar == AccessBar::None) {
    if (const int err = fsyncRetry(temp.fd_); err != 0)
      verdict = accessFailure(err, AccessPart::Flush);
  }
  if (verdict.bar == AccessBar::None) temp.given_ = plan;
  return verdict;
}

std::vector<std::int64_t> tempFileWriters(std::string_view name) {
  const std::size_t mark = name.rfind(".tmp");
  if (name.empty() || name[0] != '.' || mark == std::string_view::npos || mark == 0) return {};
  const std::string_view tail = name.substr(mark + 4);
  const std::size_t dash = tail.find('-');
  const std::string_view digits = tail.substr(0, dash);
  auto allDigits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // No process has id 0 or an id written with a leading 0.
  auto idOf = [&](std::string_view s) -> std::int64_t {
    if (!allDigits(s) || s.size() > kMaxPidDigits || s[0] == '0') return 0;
    return std::stoll(std::string(s));
  };
  if (dash != std::string_view::npos) {
    // After the "-": the random part, or an older build's counter.
    const std::string_view after = tail.substr(dash + 1);
    const bool random = after.size() == kTempRandomChars &&
                        std::all_of(after.begin(), after.end(), [](char c) {
                          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                        });
    const bool counter = allDigits(after) && after.size() <= kMaxCounterDigits &&
                         (after.size() == 1 || after[0] != '0') && std::stoi(std::string(after)) < kOldCounters;
    if (!random && !counter) return {};
    const std::int64_t id = idOf(digits);
    return id == 0 ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{id};
  }
  // The older form: the id alone, or the id followed by a counter 1..20.
  if (!allDigits(digits) || digits.size() > kMaxPidDigits + kMaxCounterDigits) return {};
  std::vector<std::int64_t> ids;
  const std::size_t n = digits.size();
  for (std::size_t cut = 0; cut <= kMaxCounterDigits && cut < n; ++cut) {
    const std::string_view counter = digits.substr(n - cut);
    if (cut > 0 && (counter[0] == '0' || std::stoi(std::string(counter)) >= kOldCounters)) continue;
    if (const std::int64_t id = idOf(digits.substr(0, n - cut)); id != 0) ids.push_back(id);
  }
  return ids;
}

namespace {

// Whether `name`, already read as a temporary name, is one of a document or a companion.
bool namedAfterVornFile(std::string_view name) {
  return vornFileName(name.substr(1, name.rfind(".tmp") - 1));
}

// Whether `name`, already read as a temporary name, is one of the file whose names begin with
// `base`, in a form with the "-": the oldest form, digits alone, is as likely another program's.
bool ownTempName(std::string_view name, std::string_view base) {
  if (base.empty() || !name.starts_with(base)) return false;
  const std::string_view tail = name.substr(base.size());
  const std::size_t dash = tail.find('-');
  return dash != std::string_view::npos && dash > 0 &&
         tail.substr(0, dash).find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether `name` is a kept file's name that begins with `base` ("." + a record's name +
// ".old"): the writer's process id, "-" and the random part of the file it wrote.
bool keptAsideName(std::string_view name, std::string_view base) {
  if (!name.starts_with(base)) return false;
  const std::string_view tail = name.substr(base.size());
  const std::size_t dash = tail.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > kMaxPidDigits || tail[0] == '0')
    return false;
  const std::string_view digits = tail.substr(0, dash), after = tail.substr(dash + 1);
  const auto alnum = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  return digits.find_first_not_of("0123456789") == std::string_view::npos &&
         after.size() == kTempRandomChars && std::all_of(after.begin(), after.end(), alnum);
}

// Sweeps the folder open as `top` (which the sweep closes), with `ownBase`'s leftovers too.
void sweepFolder(int top, std::string_view ownBase);

}  // namespace

bool tempOfVornFile(std::string_view name) {
  return !tempFileWriters(name).empty() && namedAfterVornFile(name);
}

void sweepDeadTempFiles(const std::string& folder) {
  const int top = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // What writers killed between their moves left beside the files vorn writes goes first,
  // so that no record moved aside is ever met as a leftover. Listed through a description of
  // its own: the sweep's listing starts from the folder's beginning.
  const int listFd = top >= 0 ? ::openat(top, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
    std::vector<std::string> records;
    while (dirent* e = ::readdir(list)) {
      const std::string_view name = e->d_name;
      const std::size_t mark = name.rfind(".old");
      std::string_view stem;
      if (name.size() > 1 && name[0] == '.' && mark != std::string_view::npos && mark > 1 &&
          keptAsideName(name, name.substr(0, mark + 4)))
        stem = name.substr(1, mark - 1);
      else if (!tempFileWriters(name).empty() && namedAfterVornFile(name))
        stem = name.substr(1, name.rfind(".tmp") - 1);
      if (vornFileName(stem) && std::find(records.begin(), records.end(), stem) == records.end())
        records.emplace_back(stem);
    }
    ::closedir(list);
    const std::string shown = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
    for (const std::string& record : records)
      settleKeptFiles(FileAt(folder, record, shown + record));
  } else if (listFd >= 0) {
    ::close(listFd);
  }
  sweepFolder(top, {});
}

void sweepDeadTempFiles(const FileAt& own) {
  if (own.dir() < 0) return;
  const std::string base = "." + tempStem(own.dir(), own.name()) + ".tmp";
  // A description of the folder of its own: the sweep locks it.
  sweepFolder(::openat(own.dir(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), base);
}

namespace {

void sweepFolder(int top, std::string_view ownBase) {
  const int listFd = top >= 0 ? ::fcntl(top, F_DUPFD_CLOEXEC, 3) : -1;
  DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (list == nullptr) {
    if (listFd >= 0) ::close(listFd);
    if (top >= 0) ::close(top);
    return;
  }
  const uid_t me = ::geteuid();
  while (dirent* e = ::readdir(list)) {
    const std::string_view name = e->d_name;
    // Only the leftovers of the documents and companions, and those of the file being written:
    // every other file is the user's, whatever its name.
    const std::vector<std::int64_t> writers = tempFileWriters(name);
    if (writers.empty() || (!ownTempName(name, ownBase) && !namedAfterVornFile(name))) continue;
    if (std::any_of(writers.begin(), writers.end(), processExists)) continue;
    // Looked at where it stands first: a device or a FIFO is never opened.
    struct stat named, held;
    if (::fstatat(top, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != me)
      continue;
    // Alone in the folder: no writer that makes its file by name is between its create and its
    // lock meanwhile. Busy (also held by another program), or a file system without locks: left
    // for a later sweep, never waited for.
    if (::flock(top, LOCK_EX | LOCK_NB) != 0) continue;
    const int fd = ::openat(top, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Held: its writer lives, seen from another process id space. The name is checked again
    // just before it goes, so that only the file looked at is removed.
    if (fd >= 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == me &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(top, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      ::unlinkat(top, e->d_name, 0);
    if (fd >= 0) ::close(fd);
    ::flock(top, LOCK_UN);
  }
  ::closedir(list);
  ::close(top);
}

}  // namespace

void removeTemp(const TempFile& temp) {
  if (temp.at().dir() >= 0 && !temp.at().name().empty())
    ::unlinkat(temp.at().dir(), temp.at().name().c_str(), 0);
}

PrivateFolder makePrivateFolders(const std::string& folder, bool own, HeldFolder& held,
                                 std::string& why) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    const bool last = end == std::string::npos;
    struct stat st;
    // A folder above that exists is taken as it is, reached through a link or not; the last
    // one is judged below, as it is held.
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 &&
        (errno != EEXIST || (!last && (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))))) {
      why = errno == EEXIST ? ::errText(ENOTDIR) : lastErrText();
      return PrivateFolder::Failed;
    }
    if (last) break;
  }
  // Held without reading it, so that a folder the user may only write in is held too.
  const int fd = ::open(path.empty() ? "." : path.c_str(),
                        O_PATH | O_DIRECTORY | O_CLOEXEC | (own ? O_NOFOLLOW : 0));
  if (fd < 0) {
    // A link there, or something that is no folder: not ours to write in.
    if (own && (errno == ENOTDIR || errno == ELOOP)) return PrivateFolder::NotOurs;
    why = lastErrText();
    return PrivateFolder::Failed;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    why = lastErrText();
    ::close(fd);
    return PrivateFolder::Failed;
  }
  // Another user's folder, or one others may enter, would let them read or plant what goes in.
  if (own && (st.st_uid != ::geteuid() || (st.st_mode & 0777) != 0700)) {
    ::close(fd);
    return PrivateFolder::NotOurs;
  }
  if (held.fd_ >= 0) ::close(held.fd_);
  held.fd_ = fd;
  return PrivateFolder::Held;
}

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool writeFileIn(const HeldFolder& folder, const std::string& name, std::string_view content) {
  const std::string temp = name + ".tmp";
  ::unlinkat(folder.fd_, temp.c_str(), 0);  // whatever a failed write left there, even a link
  const int fd =
      ::openat(folder.fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeFd(fd, content) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::renameat(folder.fd_, temp.c_str(), folder.fd_, name.c_str()) == 0;
  if (!ok) ::unlinkat(folder.fd_, temp.c_str(), 0);
  return ok;
}

CreateOutcome linkNewFile(const TempFile& temp, const FileAt& target, std::string& errText) {
  writeMoves();
  const int dir = target.dir();
  const char* from = temp.at().name().c_str();
  const char* to = target.name().c_str();
  if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) != 0) {
    int err = errno;
    if (err == EEXIST) return CreateOutcome::Exists;
    if (err != EINVAL && err != ENOSYS) {
      errText = ::errText(err);
      return CreateOutcome::Failed;
    }
    // A file system without the no-replace move: a hard link fails the same way on a taken name.
    if (::linkat(dir, from, dir, to, 0) != 0) {
      err = errno;
      if (err == EEXIST) return CreateOutcome::Exists;
      errText = ::errText(err);
      return CreateOutcome::Failed;
    }
    ::unlinkat(dir, from, 0);
  }
  syncDirectory(target);
  return CreateOutcome::Created;
}

FileId TempFile::id() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool replaceFile(const TempFile& temp, const FileAt& target, std::string& errText) {
  writeMoves();
  if (::renameat(target.dir(), temp.at().name().c_str(), target.dir(), target.name().c_str()) != 0) {
    errText = lastErrText();
    return false;
  }
  return true;
}

void syncDirectory(const FileAt& at) {
  // Some file systems refuse to sync a folder (and one held only to pass through cannot be);
  // the move itself has happened either way.
  if (at.dir() >= 0) fsyncRetry(at.dir());
}

std::string realPath(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return {};
  std::string out(r);
  std::free(r);
  return out;
}

bool readInput(int fd, std::size_t limit, std::string& out) {
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    const std::size_t got = static_cast<std::size_t>(n);
    if (got > limit - bytes.size()) return false;
    // Grown by doubling, but never past the limit: a text just under it costs no more. A new
    // string takes the room asked for, where one grown in place may double past the limit.
    if (bytes.size() + got > bytes.capacity()) {
      std::string larger;
      larger.reserve(std::min(limit, std::max(bytes.size() + got, 2 * bytes.capacity())));
      larger.append(bytes);
      bytes.swap(larger);
    }
    bytes.append(buf, got);
  }
  out = std::move(bytes);
  return true;
}

namespace {

// Whether `name` is a round file's, whose hold byte a window locks.
bool roundFileName(std::string_view name) { return companionName(name) && name.ends_with(".giro"); }

// What other programs' record locks on a file say to a lock of ours.
enum class RecordLocks : std::uint8_t {
  Free = 0,
  Held = 1,
  Untold = 2,  // the file system keeps none, or cannot say
};

// Whether another open file description holds a record lock, of a process (lockf, fcntl) or of
// a description, on any part of the file open as `fd` (a read lock counts: its reader would
// read a file that is no longer at the name). On a round file, a lock on the hold byte alone
// that is a window's hold is no other's.
RecordLocks recordLocks(int fd, bool round) {
  const ByteRange holdByte{kRoundHoldByte, 1};
  std::vector<ByteRange> asked = lockedRanges(round);
  // Another writer's lock on its byte is waited for as any other lock is.
  asked.push_back(kWriterLock);
  if (round) asked.push_back(holdByte);
  for (const ByteRange& range : asked) {
    struct flock lock = recordLock(F_WRLCK, range);
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return RecordLocks::Untold;
    if (lock.l_type == F_UNLCK) continue;
    // A window's hold: of a description (no process to name), on that byte alone, of either
    // kind (a read lock, which anyone who may read the round file takes).
    const bool window = range.start == holdByte.start && lock.l_pid == -1 &&
                        lock.l_start == holdByte.start && lock.l_len == 1;
    if (!window) return RecordLocks::Held;
  }
  return RecordLocks::Free;
}

// Whether a read lock of `range` through the description `fd` meets a write lock of the whole
// file: what an exclusive flock is where the file system makes it a record lock.
bool flockMet(int fd, const ByteRange& range) {
  struct flock lock = recordLock(F_RDLCK, range);
  return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_WRLCK && lock.l_start == 0 &&
         lock.l_len == 0;
}

// Whether the descriptor is open on the file that `st` describes.
bool openOn(int fd, const struct stat& st) {
  struct stat held;
  return fd >= 0 && ::fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino;
}

// Whether `at`'s name, looked at without following a link, names the file open on the
// descriptor. Another program may have moved a new file over the name since it was opened.
bool namesOpenFile(const FileAt& at, int fd) {
  struct stat named;
  return at.dir() >= 0 && ::fstatat(at.dir(), at.name().c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         openOn(fd, named);
}

// The kept file of a record moved aside, or given a second name, where two names cannot be
// swapped: "." + the record's name + ".old" + the process id + "-" + the random part of the
// file written (whose writer's lock says whether the writer lives). No sweep of temporary files
// takes it; the next command of anyone settles it once its writer is gone (settleKeptFiles).
std::string keptAsideBase(int dir, const std::string& name) {
  return "." + tempStem(dir, name) + ".old" + std::to_string(processId()) + "-";
}

// A kept file that stays after a withdrawal that failed, or whose record's name another file
// took that does not carry it, for its owner to put back: no sweep and no command takes it.
std::string keptStaysBase(int dir, const std::string& name) {
  return "." + tempStem(dir, name) + ".kept-";
}

// A name beginning with `base` that nothing in the folder held as `dir` has: "" when every one
// tried is taken.
std::string freeName(int dir, const std::string& base) {
  struct stat st;
  for (int n = 0; n < kTempTries; ++n) {
    std::string name = base + randomPart();
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return name;
  }
  return {};
}

// Moves `from` to `to` in the folder held as `dir` only where nothing is at `to`: in one step,
// or, where the system cannot, by a second name (which a taken name refuses) and the first one
// removed; only where neither can be made, by a move looked at just before. 0, or the errno
// (EEXIST: `to` is taken).
int moveToFree(int dir, const std::string& from, const std::string& to) {
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0) {
    ::unlinkat(dir, from.c_str(), 0);
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat st;
  if (::fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

// Deletes `at`'s name while it names the file open as `fd`: only the file looked at goes.
void removeNamed(const FileAt& at, int fd) {
  if (!at.name().empty() && namesOpenFile(at, fd)) ::unlinkat(at.dir(), at.name().c_str(), 0);
}

// Puts the kept file at `kept` (open as `fd`) back at `target`, a name of the same folder held,
// only where nothing is there: no other file is ever moved in its place or over another. 0 once
// `target` names it (put back by another meanwhile too), else the errno (EEXIST: it is taken).
int putBack(const FileAt& kept, const FileAt& target, int fd) {
  int err = ENOENT;
  if (!kept.name().empty() && namesOpenFile(kept, fd))
    err = moveToFree(kept.dir(), kept.name(), target.name());
  if (err != 0 && namesOpenFile(target, fd)) err = 0;
  if (err == 0) syncDirectory(target);
  return err;
}

// Reads the whole file open as `fd` from its start, whatever was read of it before.
bool preadAll(int fd, std::string& out) {
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(bytes.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  out = std::move(bytes);
  return true;
}

// Whether the file open as `fd` holds exactly `bytes`.
bool holdsBytes(int fd, std::string_view bytes) {
  char buf[65536];
  std::size_t at = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return at == bytes.size();
    const std::size_t got = static_cast<std::size_t>(n);
    if (got > bytes.size() - at || std::memcmp(buf, bytes.data() + at, got) != 0) return false;
    at += got;
  }
}

}  // namespace

HeldFile::HeldFile(HeldFile&& other) noexcept
    : fd_(other.fd_), shown_(other.shown_), tells_(other.tells_) {
  other.fd_ = -1;
  other.shown_ = -1;
  other.tells_ = false;
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    release();
    std::swap(fd_, other.fd_);
    std::swap(shown_, other.shown_);
    std::swap(tells_, other.tells_);
  }
  return *this;
}

HeldFile::~HeldFile() { release(); }

void HeldFile::release() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  if (shown_ >= 0) ::close(shown_);
  fd_ = -1;
  shown_ = -1;
  tells_ = false;
}

void HeldFile::keep(TempFile& temp) {
  release();
  std::swap(fd_, temp.fd_);
}

HeldFile::Take HeldFile::take(const FileAt& at, std::string& errText, int waitMs,
                              const HeldFile* under) {
  release();
  fd_ = at.openRead();
  return lock(errText, waitMs, under, roundFileName(at.name()));
}

HeldFile::Take HeldFile::lock(std::string& errText, int waitMs, const HeldFile* under, bool round) {
  struct stat st;
  if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) release();
  if (fd_ < 0) return Take::Missing;
  // Locks go with descriptors: through a new one, this process would wait for itself.
  if (under != nullptr && openOn(under->fd_, st)) return Take::Held;
  bool flocks = true;
  for (LockWait wait(waitMs);;) {
    if (!tells_ && flocks) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
        tells_ = true;
      else if (errno == EINTR)
        continue;
      else if (errno != EWOULDBLOCK)
        flocks = false;  // a file system without flock: record locks may still tell
    }
    // Once no vorn holds it, the programs that lock records: where nothing tells, the check
    // alone must do, as for programs that take no lock.
    if (tells_ || !flocks) {
      const RecordLocks others = recordLocks(fd_, round);
      if (others == RecordLocks::Untold || (others == RecordLocks::Free && showHold(round)))
        return Take::Held;
    }
    if (!wait.pause()) {
      // What was taken goes with the file.
      errText = ::errText(EWOULDBLOCK);
      return Take::Busy;
    }
  }
}

bool HeldFile::showHold(bool round) {
  // A description of its own: on the one held, it would merge with the locks this process
  // keeps there (a file system that makes flock a record lock, a writer's own lock), and the
  // file held is the one locked, wherever its name is now.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  const int fd = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat held;
  if (fd < 0 || ::fstat(fd_, &held) != 0 || !openOn(fd, held)) {
    if (fd >= 0) ::close(fd);
    return true;  // not shown: held by the flock alone, as before
  }
  for (const ByteRange& range : lockedRanges(round)) {
    struct flock lock = recordLock(F_RDLCK, range);
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) continue;
    const int err = errno;
    // Where flock is itself a record lock of the whole file, this process's own flock refuses
    // the read lock, and already shows the hold: no other description holds a lock, and the
    // one met is a write lock of all of it, before and after that is looked at.
    const bool ownFlock = (err == EAGAIN || err == EACCES) && flockMet(fd, range) &&
                          recordLocks(fd_, round) == RecordLocks::Free && flockMet(fd, range);
    ::close(fd);
    return ownFlock || (err != EAGAIN && err != EACCES);
  }
  if (shown_ >= 0) ::close(shown_);
  shown_ = fd;
  return true;
}

bool HeldFile::open(const FileAt& at, bool oneName) {
  release();
  fd_ = at.openRead();
  struct stat st;
  if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || (oneName && st.st_nlink != 1)))
    release();
  return fd_ >= 0;
}

std::int64_t HeldFile::linkCount() const {
  struct stat st;
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_nlink) : 1;
}

AccessVerdict HeldFile::writeVerdict(const FileAt& at) const {
  if (fd_ < 0) return accessFailure(EBADF);
  const AccessVerdict verdict = planHeld(fd_, newFileGroup(at.dir()), true).verdict;
  return verdict.bar != AccessBar::None ? verdict : folderVerdict(at);
}

AccessVerdict HeldFile::folderVerdict(const FileAt& at) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return accessFailure(fd_ < 0 ? EBADF : errno);
  return ::folderVerdict(at.dir(), st.st_uid);
}

bool HeldFile::madeByRoot(const FileAt& at) const {
  std::string mark;
  return fd_ >= 0 && !at.name().empty() &&
         readSized(mark,
                   [&](char* b, std::size_t n) { return ::fgetxattr(fd_, kRootsRecord, b, n); }) &&
         mark == at.name();
}

bool HeldFile::facts(AccessFacts& out) const {
  AccessVerdict failed;
  return fd_ >= 0 && readAccessFacts(fd_, out, failed);
}

AccessVerdict HeldFile::companionVerdict(const FileAt& at, const HeldFile& document,
                                         CompanionText text) const {
  if (fd_ < 0 || document.fd_ < 0) return {};
  return planCompanionHeld(fd_, document.fd_, newFileGroup(at.dir()), text).verdict;
}

bool HeldFile::readNamed(const FileAt& at, std::string& out) const {
  return fd_ >= 0 && namesOpenFile(at, fd_) && preadAll(fd_, out);
}

bool HeldFile::stillHolds(const FileAt& at, std::string_view bytes) const {
  return fd_ >= 0 && namesOpenFile(at, fd_) && holdsBytes(fd_, bytes);
}

KeptFile::KeptFile(KeptFile&& other) noexcept
    : at_(std::move(other.at_)),
      target_(std::move(other.target_)),
      old_(std::move(other.old_)),
      written_(std::move(other.written_)) {
  other.at_ = FileAt();
}

KeptFile& KeptFile::operator=(KeptFile&& other) noexcept {
  if (this != &other) {
    drop();
    at_ = std::move(other.at_);
    target_ = std::move(other.target_);
    old_ = std::move(other.old_);
    written_ = std::move(other.written_);
    other.at_ = FileAt();
  }
  return *this;
}

KeptFile::~KeptFile() { drop(); }

int KeptFile::writtenDescriptor(const TempFile& temp, bool keepsLock) {
  // Unless the caller keeps it, without the lock the temporary file took, which only kept
  // sweeps from it while it had no name of its own.
  const int fd = temp.fd_ >= 0 ? ::fcntl(temp.fd_, F_DUPFD_CLOEXEC, 3) : -1;
  if (fd >= 0 && !keepsLock) {
    ::flock(fd, LOCK_UN);
    // Where flock is a record lock of the whole file, that let go of the writer's lock too.
    lockAsWriter(fd);
  }
  return fd;
}

void KeptFile::madeNew(const TempFile& temp, const FileAt& target, bool keepsLock) {
  drop();
  written_.fd_ = writtenDescriptor(temp, keepsLock);
  target_ = target;
}

namespace {

// Gives the kept file that `at` names (open as `fd`) a name of the kind that stays, for its
// owner to put back: no sweep takes it. `at` becomes where it is, under that name or not.
void keepStaying(FileAt& at, const FileAt& target, int fd) {
  if (at.name().empty() || !namesOpenFile(at, fd)) return;
  const int dir = at.dir();
  const std::string name = freeName(dir, keptStaysBase(dir, target.name()));
  if (name.empty() || ::renameat(dir, at.name().c_str(), dir, name.c_str()) != 0) return;
  at = target.beside(name, folderOfArg(target.shown()) + name);
  syncDirectory(at);
}

// Gives the temporary file of `target` at `at` another random part, where the kept file's name
// that carries its present one was made first by someone else: its new name, or nothing (`err`
// says why).
std::string renamedTemp(const FileAt& at, const FileAt& target, int& err) {
  const int dir = target.dir();
  const std::string fresh = freeName(dir, tempNameBase(dir, target.name()));
  err = fresh.empty() ? EEXIST : moveToFree(dir, at.name(), fresh);
  return err == 0 ? fresh : std::string();
}

// The random part that ends the name of a temporary or kept file.
std::string_view randomOf(std::string_view name) { return name.substr(name.rfind('-') + 1); }

}  // namespace

Swap KeptFile::swapIn(TempFile& temp, const FileAt& target, HeldFile& old, bool keepsLock,
                      std::string& errText) {
  writeMoves();
  drop();
  const int dir = target.dir();
  const int written = writtenDescriptor(temp, keepsLock);
  if (written < 0) {
    errText = lastErrText();
    return Swap::Failed;
  }
  FileAt kept = temp.at_;
  if (::renameat2(dir, temp.at_.name().c_str(), dir, target.name().c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      errText = lastErrText();
      ::close(written);
      return Swap::Failed;
    }
    // A file system that cannot swap two names: the file replaced gets a second name first, so
    // that it is never gone from the folder, then the new file is moved over it. Where it
    // cannot be linked, it is moved aside instead, for the moment between the two moves. That
    // name is of the kind no sweep takes, and carries the random part of the file written,
    // whose writer's lock tells whoever finds it that its writer lives: a writer killed between
    // the moves leaves it for the next command of anyone to put back, or to take away.
    const std::string base = keptAsideBase(dir, target.name());
    std::string name;
    int err = EEXIST;
    bool aside = false;
    for (int n = 0; n < kTempTries && err == EEXIST; ++n) {
      // The name taken (made by someone who saw the temporary file's): the file written gets
      // another random part, and the kept file with it.
      if (n > 0) {
        const std::string fresh = renamedTemp(temp.at_, target, err);
        if (err != 0) break;
        temp.at_ = target.beside(fresh, folderOfArg(target.shown()) + fresh);
      }
      name = base + std::string(randomOf(temp.at_.name()));
      if (!aside) {
        err = nameUnnamed(old.fd_, dir, name);
        // No link (the system lets only its owner link it, say): moved aside.
        aside = err != 0 && err != EEXIST;
      }
      if (aside) {
        // Only to a name nothing has, and only the file looked at.
        struct stat st;
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
          err = EEXIST;
        else if (errno != ENOENT)
          err = errno;
        else if (!namesOpenFile(target, old.fd_))
          err = ENOENT;
        else
          err = ::renameat(dir, target.name().c_str(), dir, name.c_str()) == 0 ? 0 : errno;
      }
    }
    if (err != 0) {
      errText = ::errText(err);
      ::close(written);
      return Swap::Failed;
    }
    kept = target.beside(name, folderOfArg(target.shown()) + name);
    if (!replaceFile(temp, target, errText)) {
      // Nothing moved after all: the file replaced keeps its own name, put back only where
      // nothing took it meanwhile, else kept where no sweep takes it.
      if (aside) {
        if (putBack(kept, target, old.fd_) != 0) keepStaying(kept, target, old.fd_);
      } else {
        removeNamed(kept, old.fd_);
      }
      ::close(written);
      return Swap::Failed;
    }
  }
  syncDirectory(target);
  temp.at_ = FileAt();
  at_ = kept;
  target_ = target;
  old_ = std::move(old);
  written_.fd_ = written;
  return Swap::Swapped;
}

Withdrawal KeptFile::withdraw(Left& left, const HeldFile* under,
                              const std::function<void()>& beforeMove) {
  if (!holds()) return Withdrawal::Nothing;
  left = {};
  std::string why;
  // Another vorn that wrote the name since holds it from its check to its move; the lock is
  // taken on the file written, open here, never by opening its name again. What was moved is
  // put back whatever Ctrl+C says meanwhile.
  bool locked = false;
  {
    const PuttingBack back;
    locked = written_.lock(why, kLockWaitMs, under, roundFileName(target_.name())) == HeldFile::Take::Held;
  }
  const bool keeps = old_.holds();
  const int dir = target_.dir();
  const auto done = [&](Withdrawal how) {
    at_ = FileAt();
    old_.release();
    written_.release();
    return how;
  };
  // Never dropped unsaid: what was kept stays under a name no sweep takes, and the words say
  // where.
  const auto stays = [&](Left::Reason reason) {
    if (keeps) keepStaying(at_, target_, old_.fd_);
    left = {target_.shown(), keeps ? at_.shown() : std::string(), why, reason};
    return done(Withdrawal::Stays);
  };
  if (keeps && !namesOpenFile(at_, old_.fd_)) {
    // What was kept went meanwhile: the name goes on holding whatever it holds.
    left = {target_.shown(), at_.shown(), {}, Left::Reason::KeptGone};
    return done(Withdrawal::Stays);
  }
  if (!namesOpenFile(target_, written_.fd_)) {
    if (!keeps) return done(Withdrawal::Superseded);
    // The name was removed meanwhile: what was there goes back, where nothing took it since.
    // One that another write took is kept, and said: that write may not hold what it held.
    if (locked && putBack(at_, target_, old_.fd_) == 0) return done(Withdrawal::Back);
    return stays(Left::Reason::NameTaken);
  }
  if (!locked) return stays(Left::Reason::Locked);
  if (beforeMove) beforeMove();
  if (keeps && ::renameat2(at_.dir(), at_.name().c_str(), dir, target_.name().c_str(),
                           RENAME_EXCHANGE) == 0) {
    // Swapped in one step: the file written is under the kept name now, unless another file
    // took the name just before; that one goes back at once.
    if (namesOpenFile(at_, written_.fd_)) {
      ::unlinkat(at_.dir(), at_.name().c_str(), 0);
      syncDirectory(target_);
      return done(Withdrawal::Back);
    }
    ::renameat2(at_.dir(), at_.name().c_str(), dir, target_.name().c_str(), RENAME_EXCHANGE);
    return stays(Left::Reason::NameTaken);
  }
  if (keeps && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    why = lastErrText();
    return stays(Left::Reason::System);
  }
  // The file written goes to a name of its own first, and is looked at there: a file that
  // another program moved over the name just before goes back, never removed. That name is
  // the one it had before its move, where the kept file's name says its writer's lock is, so
  // that nobody takes the writer for gone meanwhile; another where that was taken since.
  const std::string tempBase = tempNameBase(dir, target_.name());
  std::string aside = keeps ? tempBase + std::string(randomOf(at_.name())) : std::string();
  struct stat st;
  if (aside.empty() || ::fstatat(dir, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
      errno != ENOENT)
    aside = freeName(dir, tempBase);
  if (aside.empty() || ::renameat(dir, target_.name().c_str(), dir, aside.c_str()) != 0) {
    why = aside.empty() ? errText(EEXIST) : lastErrText();
    return stays(Left::Reason::System);
  }
  const FileAt moved = target_.beside(aside, aside);
  if (!namesOpenFile(moved, written_.fd_)) {
    moveToFree(dir, aside, target_.name());
    if (!keeps) return done(Withdrawal::Superseded);
    return stays(Left::Reason::NameTaken);
  }
  // The name is empty until the kept file is back: a writer killed now leaves it under a
  // name the next command of anyone puts back.
  const int back = keeps ? putBack(at_, target_, old_.fd_) : 0;
  removeNamed(moved, written_.fd_);
  syncDirectory(target_);
  if (back == 0) return done(Withdrawal::Back);
  why = errText(back);
  return stays(back == EEXIST ? Left::Reason::NameTaken : Left::Reason::System);
}

void KeptFile::drop() {
  if (old_.holds()) removeNamed(at_, old_.fd_);
  at_ = FileAt();
  old_.release();
  written_.release();
}

namespace {

// The temporary file's name `name` (of the form with the "-") is a second name of `record`,
// left by a create killed between its link and its unlink: it goes once its writer is gone.
void settleSecondName(const FileAt& record, const std::string& name) {
  const FileAt at = record.beside(name, name);
  const int fd =
      ::openat(record.dir(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held;
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && namesOpenFile(record, fd) &&
      !writerLocked(fd)) {
    removeNamed(at, fd);
    syncDirectory(record);
  }
  ::close(fd);
}

// Reads the regular file at `at` whole, when it is still the file open as `fd` (held without the
// right to read, perhaps); false when this process may not read it.
bool readKept(const FileAt& at, int fd, std::string& out) {
  const int read = at.openRead();
  struct stat held;
  const bool ok = read >= 0 && ::fstat(fd, &held) == 0 && openOn(read, held) && preadAll(read, out);
  if (read >= 0) ::close(read);
  return ok;
}

// Whether `judge` finds the file at `record`'s name (another than the kept file at `kept`, open
// as `fd`) makes the kept file needless; nothing when it cannot be told (a file this process may
// not read, a record the judge does not know). Anything there but a regular file is no record.
std::optional<bool> keptNeedless(const FileAt& record, const FileAt& kept, int fd,
                                 const KeptJudge& judge, int& named) {
  struct stat there, held;
  if (::fstatat(record.dir(), record.name().c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstat(fd, &held) != 0)
    return std::nullopt;
  if (!S_ISREG(there.st_mode)) return false;
  named = record.openRead();
  std::string keptBytes, namedBytes;
  if (named < 0 || !openOn(named, there) || !preadAll(named, namedBytes) ||
      !readKept(kept, fd, keptBytes))
    return std::nullopt;
  return judge({record.name(), keptBytes, namedBytes, there.st_uid == held.st_uid});
}

// Settles the kept file `name` of `record`, whose writer's file had the temporary name `tied`.
void settleKept(const FileAt& record, const std::string& name, const std::string& tied,
                const KeptJudge& judge) {
  const int dir = record.dir();
  FileAt kept = record.beside(name, folderOfArg(record.shown()) + name);
  // Held by its name alone: settling it needs no right to read it.
  const int fd = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held, at;
  const bool present = ::fstatat(dir, record.name().c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0;
  const bool empty = !present && errno == ENOENT;
  const bool looked = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && namesOpenFile(kept, fd);
  const bool second = looked && present && at.st_dev == held.st_dev && at.st_ino == held.st_ino;
  // Its writer lives while the file it wrote holds its lock, before its move (at its temporary
  // name) or after (at the record's, unless that is the kept file itself), whatever its process
  // id looks like from here and whatever lock a reader holds on the kept file.
  if (!looked || writerHolds(dir, tied) || (!second && writerHolds(dir, record.name()))) {
    ::close(fd);
    return;
  }
  if (second) {
    // A second name of the record that keeps its own: nothing is lost with it.
    removeNamed(kept, fd);
  } else if (empty) {
    // The record moved aside by a writer killed before its new file's move: back. It has that
    // one name; a file of other names was never moved aside.
    if (held.st_nlink == 1) putBack(kept, record, fd);
  } else if (present && judge) {
    // Another file took the name: the kept one goes only where that file carries its text, or
    // is a later record of its owner's; else it stays, under a name nothing takes.
    int named = -1;
    const std::optional<bool> needless = keptNeedless(record, kept, fd, judge, named);
    if (needless && *needless && namesOpenFile(record, named))
      removeNamed(kept, fd);
    else if (needless && !*needless)
      keepStaying(kept, record, fd);
    if (named >= 0) ::close(named);
  }
  syncDirectory(record);
  ::close(fd);
}

}  // namespace

void settleKeptFiles(const FileAt& record, const KeptJudge& judge) {
  const int dir = record.dir();
  if (dir < 0 || record.name().empty()) return;
  const int listFd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (list == nullptr) {
    if (listFd >= 0) ::close(listFd);
    return;
  }
  const std::string oldBase = "." + record.name() + ".old", tmpBase = "." + record.name() + ".tmp";
  std::vector<std::string> names;
  while (dirent* e = ::readdir(list))
    if (std::string_view(e->d_name).starts_with(oldBase) ||
        std::string_view(e->d_name).starts_with(tmpBase))
      names.emplace_back(e->d_name);
  ::closedir(list);
  for (const std::string& name : names) {
    if (keptAsideName(name, oldBase))
      settleKept(record, name, tmpBase + name.substr(oldBase.size()), judge);
    else if (ownTempName(name, tmpBase))
      settleSecondName(record, name);
  }
}
