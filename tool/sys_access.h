// Who may read and write a file that takes a document's place. A writer who is not root cannot
// give a new file its owner, nor always its group: what the new file gets instead is planned
// here so that nobody gains or loses read, write or execute, or the write is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// Rights as a mode writes them: 4 read, 2 write, 1 execute.
inline constexpr unsigned kRead = 4, kWrite = 2, kExecute = 1;

/// One entry of an access list, as the kernel keeps it.
struct AclEntry {
  std::uint16_t tag = 0;
  std::uint16_t perm = 0;
  std::uint32_t id = 0;
  bool operator==(const AclEntry&) const = default;
};
/// The kernel's entry tags.
inline constexpr std::uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04,
                               kAclGroup = 0x08, kAclMask = 0x10, kAclOther = 0x20;

/// The entries of the kernel's form of an access list (system.posix_acl_access); nothing when
/// the bytes are not one.
std::optional<std::vector<AclEntry>> parseAcl(const std::string& bytes);
/// The kernel's form of the entries, ordered as it wants them.
std::string aclBytes(std::vector<AclEntry> entries);

/// What keeps a file as it is, for every writer and whatever its permissions say.
enum class Fixed : std::uint8_t {
  No = 0,
  Mount = 1,       // the file system it is on is mounted read-only
  Immutable = 2,   // it is marked immutable
  AppendOnly = 3,  // it is marked append-only: it can grow, never be replaced or removed
};

/// What the file a new one replaces has, besides its text.
struct AccessFacts {
  std::uint32_t uid = 0, gid = 0;
  std::uint32_t mode = 0;                       // permission and set-id bits
  std::optional<std::vector<AclEntry>> acl;     // its access list, when it has one
  Fixed fixed = Fixed::No;
  bool keepsLists = true;                       // its file system keeps access lists
  // A removal's record written by another than the document's owner: that owner, whose own
  // bits an entry of his in its list keeps (kDocumentOwner names him; unread elsewhere).
  std::optional<std::uint32_t> whose = std::nullopt;
};

/// The attribute by which a removal's record that another wrote names the document's owner.
inline constexpr const char* kDocumentOwner = "user.vorn.owner";

/// What the kernel lets one person do to a file: the bit 1 << want is set when it grants the
/// request `want` (read, write and execute as a mode writes them, any of them together). It
/// grants a request from one entry of an access list, never from rights pieced together from
/// two, so that one who may read and may write need not be let read and write at once.
using Requests = std::uint8_t;
/// Every request within `rights`: what one entry that gives `rights` grants.
Requests requestsWithin(unsigned rights);
/// Every request that asks no write: reading, searching, both, or none.
inline constexpr Requests kRequestsWithoutWrite = 0x33;

/// One who asks for access: a user (none: one whom no file in question owns or names) and the
/// groups he is in.
struct Person {
  std::optional<std::uint32_t> uid;
  std::vector<std::uint32_t> groups;
};
/// What the kernel grants `who` on a file with `facts`: the owner the owner's bits; the access
/// list only when its mask (the mode's group bits) is not empty, each request from one entry
/// (his named entry, else any one group entry of his, within the mask, else others' rights);
/// without it, the group's bits to the group's members and others' bits to everyone else.
Requests grantedTo(const AccessFacts& facts, const Person& who);

/// What the writer is, and may do, for that file.
struct WriterFacts {
  bool root = false;
  std::uint32_t uid = 0;
  bool mayGiveGroup = false;          // root, or a member of the file's group
  std::uint32_t defaultGroup = 0;     // the group a new file of the writer's gets there
  unsigned rights = 0;                // what the writer may do to the file now (kRead...)
  Requests granted = 0;               // every request the check grants him (0: as `rights`)
  int writeRefused = 0;               // why the system's check refuses him write (EACCES...)
  std::vector<std::uint32_t> ownerGroups;  // the groups the file's owner is in (account files)
  // The groups of each user the file's access list names (account files).
  std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> namedGroups;
  // The owner or named users whom no account file lists: which groups they are in cannot be told.
  std::vector<std::uint32_t> unlisted;
};

/// Why a new file cannot take the document's place.
enum class AccessBar : std::uint8_t {
  None = 0,
  ReadOnly = 1,          // its mode and access list do not let this writer write it
  ReadOnlyToAll = 2,     // its mode lets nobody write it: root included
  OwnerWouldLose = 3,    // no plan bars so now: a list with the owner's entry keeps everyone
  GroupWouldChange = 4,  // the new file cannot have its group, and the group's rights differ from others'
  Failed = 5,            // the system refused: `err`, on `part`
  Mount = 6,             // the file system it is on is mounted read-only
  Immutable = 7,         // it is marked immutable
  AppendOnly = 8,        // it is marked append-only
  OwnerNeedsList = 9,    // as OwnerWouldLose, where the file system keeps no access lists
  SomeoneWouldChange = 10,  // no new file can leave everyone what they may do: `people` say who
  // The folder, not the file: no name in it may be made, replaced or removed by this writer.
  FolderMount = 11,       // the folder is on a file system mounted read-only
  FolderImmutable = 12,   // the folder is marked immutable
  FolderAppendOnly = 13,  // the folder is marked append-only: names are made there, never replaced or removed
  FolderClosed = 14,      // the folder's permissions do not let this writer write and search it
  FolderSticky = 15,      // a sticky folder: only the file's owner, the folder's owner or root may replace or remove it
  // A companion whose text a new file keeps (the dialogue), of `owner`, whom its document does
  // not let read it: the new file would take his own text from him, or give it to another.
  OwnerCannotRead = 16,
  // What `owner` may do cannot be told, the account files not listing him, and it decides the plan.
  GroupsUnknown = 17,
};

/// What of a file could not be read or kept (Flush: the new file could not be flushed after).
enum class AccessPart : std::uint8_t { Whole = 0, Owner = 1, Group = 2, List = 3, Attribute = 4, Mode = 5, Flush = 6 };

/// What the members of `group` would lose and gain; with `named`, those who are members of
/// that group too, which the access list names (`alone`: and of no other group it names).
struct GroupChange {
  std::uint32_t group = 0;
  std::optional<std::uint32_t> named;
  bool alone = false;
  unsigned lost = 0, gained = 0;
  // Rights kept (or had) each alone, but lost (or gained) together in one request.
  unsigned lostTogether = 0, gainedTogether = 0;
  bool operator==(const GroupChange&) const = default;
};

/// One who would lose or gain: a user (the writer among them), or anyone whom no file in
/// question owns or names and who is in `groups` (none: in none of theirs).
struct PersonChange {
  std::optional<std::uint32_t> user;
  std::vector<std::uint32_t> groups;
  unsigned lost = 0, gained = 0, lostTogether = 0, gainedTogether = 0;
  bool operator==(const PersonChange&) const = default;
};

/// Whether a new file may take the document's place, and if not why.
struct AccessVerdict {
  AccessBar bar = AccessBar::None;
  std::uint32_t owner = 0;     // the document's owner
  std::uint32_t group = 0;     // the document's group
  std::uint32_t newGroup = 0;  // the group the new file would get instead
  unsigned lost = 0;           // the owner's, or the group's members', rights lost
  unsigned gained = 0;         // the owner's, or the group's members', rights gained
  unsigned lostTogether = 0, gainedTogether = 0;  // as GroupChange's
  std::vector<GroupChange> changes;  // by their groups, where the access list names groups
  std::vector<PersonChange> people;  // for SomeoneWouldChange
  int err = 0;
  AccessPart part = AccessPart::Whole;
  std::string attribute;       // the attribute not kept, for AccessPart::Attribute
  std::string folder;          // the folder, for a folder's bar: its path as the system gives it
  std::uint32_t folderOwner = 0;
};

/// The verdict of a failure of the system's.
inline AccessVerdict accessFailure(int err, AccessPart part = AccessPart::Whole, std::string attribute = {}) {
  AccessVerdict v;
  v.bar = AccessBar::Failed;
  v.err = err;
  v.part = part;
  v.attribute = std::move(attribute);
  return v;
}

/// What the new file is given.
struct AccessPlan {
  AccessVerdict verdict;
  std::uint32_t owner = 0, group = 0;
  std::uint32_t mode = 0;
  std::optional<std::vector<AclEntry>> acl;  // none: the new file has no list
};

/// The new file's owner, group, mode and list, for a writer who writes a new file in place of
/// one with `old` (`replacing`: the file itself is replaced, so it must be writable; else the
/// new file is one that goes with it, a companion made now, and only takes its access). Root
/// keeps everything. A file that is fixed as it is, or whose mode lets nobody write it, is
/// read-only to every writer. Another writer's file is his: the old owner keeps his rights by a
/// named entry, each other entry first narrowed to what it grants so that the wider mask gives
/// nobody more (root, who may do anything, needs none); a group the writer cannot give is
/// replaced by his own only where it made no difference to anyone. Whatever changes, every
/// person may do exactly what he could, as the kernel judges it, or the plan refuses naming who
/// would lose or gain.
AccessPlan planAccess(const AccessFacts& old, const WriterFacts& writer, bool replacing);
/// What a new file in place of a companion does with the companion's text.
enum class CompanionText : std::uint8_t {
  // A record written whole by replacing it (a save's undo file, the round file): judged as its
  // owner, and nobody but its owner writes it in place.
  Record = 0,
  // The record of a removal: it takes the document's access, write included, which its undo
  // gives the document back; an earlier record it replaces narrows only who reads it.
  Removal = 1,
  Kept = 2,  // kept, with more after it (the dialogue): its earlier owner's own text
};

/// The access of a new file in place of the companion `companion` of the document `document`,
/// with the writer's facts for each. Its owner may change its mode, so what he may do to it is
/// his: a writer's new file is his, which he may read and write. A record is judged as its
/// owner: root gives his to the document's owner, who could write the document. A companion
/// whose text the new file keeps stays its owner's own: root keeps its owner, and any writer
/// refuses one whose owner the document does not let read it. The earlier owner, when another,
/// keeps what both files gave him (root, nothing: he needs no entry), and nobody else gets more
/// than both give him: the document's access where that is narrower, the companion's own
/// elsewhere. One whom no account file lists is judged in each of the groups he may be in. Where
/// no plan can, it refuses, naming who would gain (or the earlier owner, who would lose), or
/// whose groups decide it and cannot be told.
AccessPlan planCompanion(const AccessFacts& companion, const WriterFacts& onCompanion,
                         const AccessFacts& document, const WriterFacts& onDocument,
                         CompanionText text = CompanionText::Record);

/// The document a removal's record (with `record`) stands for: the record itself, or, where it
/// names the document's owner (`whose`) and keeps his bits in an entry of his, his document,
/// that entry his own bits whatever the record's mask says (the mask is the record's). Its
/// writer is then one more person, with what the rest of the list gives him.
AccessFacts documentOfRecord(const AccessFacts& record);
/// Makes `plan`, the access of a removal's record (or its mark) that a writer other than the
/// document's owner writes for the document `document`, keep what the document was: an entry of
/// its owner's with his own bits, and one of the writer's (`writer`, in `groups`) with his rights
/// there (`had`) where the rest of the list would not give him those. False where it needs
/// nothing (the record is the document's owner's).
bool carryDocument(AccessPlan& plan, const AccessFacts& document, std::uint32_t writer,
                   const std::vector<std::uint32_t>& groups, Requests had);

/// Reads the owner, group, mode, access list and marks of the file open as `fd`, and whether
/// its file system is read-only or keeps access lists; false with why in `failed`.
bool readAccessFacts(int fd, AccessFacts& facts, AccessVerdict& failed);
/// The writer's facts for the file open as `fd` that has `facts`, where a new file of his gets
/// the group `defaultGroup`: his rights as the system's check gives them for that very file, and
/// why it refuses him write.
WriterFacts writerFacts(const AccessFacts& facts, int fd, std::uint32_t defaultGroup);
/// The group a new file made in the folder open as `dir` gets: the folder's, when it gives its
/// own to new files, else the writer's.
std::uint32_t newFileGroup(int dir);
/// The plan for a new file of the group `newGroup` in place of (`replacing`) or beside the file
/// open as `fd`, with the writer's facts read from the system for that very file: the check made
/// on the file held. A failure to read what it needs bars the write.
AccessPlan planHeld(int fd, std::uint32_t newGroup, bool replacing);
/// planCompanion for the companion open as `fd` and its document open as `documentFd`, the
/// facts read from the system for those very files.
AccessPlan planCompanionHeld(int fd, int documentFd, std::uint32_t newGroup,
                             CompanionText text = CompanionText::Record);

/// The plan for a file that takes a document's access from the removal's record open as `fd`,
/// for the one who runs, of the group `newGroup`: the document the record stands for
/// (documentOfRecord) as planAccess gives it to him, with the rights it gave him. For the
/// document its `undo` makes, a record that names no other owner is its owner's, who may make
/// it his to read and write whenever he likes: another's new file leaves him both.
AccessPlan planRecordsDocument(int fd, std::uint32_t newGroup, bool undo);
/// Makes `plan`, that of a removal's record this process writes, keep what the document was
/// (carryDocument): the document open as `model`, or, `fromRecord`, the one the record open as
/// `model` stands for. The document's owner where the record names him, else nothing.
std::optional<std::uint32_t> carryHeld(AccessPlan& plan, int model, bool fromRecord);

/// What the folder a file is made, replaced or removed in has, for the writer.
struct FolderFacts {
  std::uint32_t uid = 0;   // its owner
  std::uint32_t mode = 0;  // its permission bits, the sticky bit among them
  Fixed fixed = Fixed::No;
  int writeRefused = 0;    // why the system's check refuses the writer write and search in it
};

/// Why a writer (`root`, else the user `uid`) may not make a name in a folder with `folder`,
/// or, with `replaced` (the owner of the file at the name), replace or remove the file there,
/// as the system decides a move or a removal. Every file vorn writes is made under another name
/// and moved to its own, so a new name needs what a name replaced needs, bar the sticky rule;
/// a mark on the folder holds it for root too.
AccessBar folderBar(const FolderFacts& folder, bool root, std::uint32_t uid,
                    std::optional<std::uint32_t> replaced);
/// The verdict of folderBar for the folder open as `dir`, read from the system now: for the
/// writer of this process, the file of `replaced` at the name, or a new name. A failure to read
/// the folder bars the write.
AccessVerdict folderVerdict(int dir, std::optional<std::uint32_t> replaced);
/// As folderVerdict, for the name `name` in the folder open as `dir`: whatever stands there
/// now (a link itself, never what it leads to) is replaced or removed, else a new file is made.
AccessVerdict nameVerdict(int dir, const std::string& name);

/// The owner, group, mode, access list and marks of the folder open as `dir` (one held only to
/// pass through too), and whether its file system is read-only; false with why in `failed`.
bool readFolderFacts(int dir, AccessFacts& facts, AccessVerdict& failed);
/// As readFolderFacts, for any file held only to look at it (opened with no right to read it).
bool readLookedAtFacts(int fd, AccessFacts& facts, AccessVerdict& failed);
/// Why the person `who` (root when his uid is 0) could not himself write a file at a name of the
/// folder with `folder` (readFolderFacts), as the kernel would judge him, whatever this process
/// may do: a new text in place of the file with `file` (`writes`: its mode and list must let
/// him write it), its name alone (a removal), or a new file where nothing is (no `file`). A mark
/// on the file holds it for root too; vorn moves each file it writes into its place from another
/// name, so the folder must let him make, replace or remove that name (folderBar).
AccessBar personBar(const Person& who, const AccessFacts& folder, const AccessFacts* file, bool writes);
/// Whether the person `who` could himself change the text of the file with `file`, in the
/// folder with `folder`, as the kernel would judge him: root, the file's owner (who may always
/// change its mode), or one its mode and list let write it, in a folder he may search; a mark or
/// a read-only mount bars everyone alike and does not count against him. A folder's rule bars
/// only a move into its place, which is how vorn writes, not what he could do himself. Without
/// `file`, whether he could make a new file there.
bool personMayChange(const Person& who, const AccessFacts& folder, const AccessFacts* file);
/// What can be told of one whose groups may be unknown.
enum class Told : std::uint8_t { No = 0, Yes = 1, Untold = 2 };
/// As personMayChange, for the user `uid` in `groups` as the account files give them; with none
/// (no account file lists him), as he may be in none, one or two of the groups that the folder
/// and the file name: Untold where which of them decides it.
Told userMayChange(std::uint32_t uid, const std::optional<std::vector<std::uint32_t>>& groups,
                   const AccessFacts& folder, const AccessFacts* file);
/// The user this process acts as.
std::uint32_t actingUser();

/// Whether the process is in the group `gid` (its own or a supplementary one).
bool inGroup(std::uint32_t gid);
/// The groups the account files give the user `uid`: its own, then those that list it; none
/// when no account file lists him (a directory service's account), whose groups cannot be told.
std::optional<std::vector<std::uint32_t>> accountGroups(std::uint32_t uid);
/// The name the account files give the user `uid`, else its number.
std::string userName(std::uint32_t uid);
