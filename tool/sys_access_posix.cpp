// The access of a file that takes a document's place, planned from the document's owner, group,
// mode and access list, and the writer's rights as the system's own check gives them.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "sys.h"
#include "sys_access.h"

namespace {

constexpr std::uint32_t kAclVersion = 2;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;
constexpr std::size_t kAclHeader = 4, kAclEntry = 8;

std::uint32_t readLe(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

void writeLe(std::string& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An access list by its parts: the entries that every list has, and the named ones.
struct Parts {
  unsigned userObj = 0, groupObj = 0, other = 0;
  std::optional<unsigned> mask;
  std::vector<AclEntry> users, groups;  // named entries

  unsigned maskOr7() const { return mask.value_or(7); }
};

Parts partsOf(const AccessFacts& f) {
  Parts p;
  p.userObj = (f.mode >> 6) & 7;
  p.groupObj = (f.mode >> 3) & 7;
  p.other = f.mode & 7;
  if (!f.acl) return p;
  for (const AclEntry& e : *f.acl) {
    switch (e.tag) {
      case kAclUserObj: p.userObj = e.perm & 7; break;
      case kAclUser: p.users.push_back(e); break;
      case kAclGroupObj: p.groupObj = e.perm & 7; break;
      case kAclGroup: p.groups.push_back(e); break;
      case kAclMask: p.mask = e.perm & 7; break;
      case kAclOther: p.other = e.perm & 7; break;
      default: break;
    }
  }
  return p;
}

std::vector<AclEntry> entriesOf(const Parts& p) {
  std::vector<AclEntry> out{{kAclUserObj, static_cast<std::uint16_t>(p.userObj), kNoId},
                            {kAclGroupObj, static_cast<std::uint16_t>(p.groupObj), kNoId},
                            {kAclOther, static_cast<std::uint16_t>(p.other), kNoId}};
  out.insert(out.end(), p.users.begin(), p.users.end());
  out.insert(out.end(), p.groups.begin(), p.groups.end());
  if (p.mask) out.push_back({kAclMask, static_cast<std::uint16_t>(*p.mask), kNoId});
  return out;
}

bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// What one in `groups`, whom no entry names, may do to a file of another owner with these parts
// and the group `group`, as the system decides it: the group entries that match (any of them),
// else others' rights.
unsigned groupRightsOf(const Parts& p, std::uint32_t group,
                       const std::vector<std::uint32_t>& groups) {
  bool matched = contains(groups, group);
  unsigned rights = matched ? p.groupObj : 0;
  for (const AclEntry& e : p.groups)
    if (contains(groups, e.id)) {
      matched = true;
      rights |= e.perm;
    }
  return matched ? rights & p.maskOr7() : p.other;
}

// What the user `uid`, in `groups`, may do to a file of another owner: his named entry, else
// as his groups decide.
unsigned rightsOf(const Parts& p, std::uint32_t uid, std::uint32_t group,
                  const std::vector<std::uint32_t>& groups) {
  for (const AclEntry& e : p.users)
    if (e.id == uid) return e.perm & p.maskOr7();
  return groupRightsOf(p, group, groups);
}

// What the members of `was` and of `now` (the file's group before and after), each alone or in
// one group the list names besides, would lose and gain when the file's group changes; one who
// is in both keeps the group's rights.
std::vector<GroupChange> groupChanges(const Parts& p, std::uint32_t was, std::uint32_t now) {
  std::vector<std::uint32_t> named;
  for (const AclEntry& e : p.groups)
    if (e.id != was && e.id != now && !contains(named, e.id)) named.push_back(e.id);
  std::vector<GroupChange> out;
  for (const std::uint32_t group : {was, now}) {
    auto add = [&](std::optional<std::uint32_t> also, bool alone) {
      std::vector<std::uint32_t> groups{group};
      if (also) groups.push_back(*also);
      const unsigned before = groupRightsOf(p, was, groups), after = groupRightsOf(p, now, groups);
      out.push_back({group, also, alone, before & ~after, after & ~before});
    };
    add(std::nullopt, !named.empty());
    for (const std::uint32_t also : named) add(also, named.size() > 1);
  }
  return out;
}

// What keeps the file as it is: its facts, else the system's answer to the writer.
AccessBar fixedBar(const AccessFacts& old, const WriterFacts& writer) {
  switch (old.fixed) {
    case Fixed::Mount: return AccessBar::Mount;
    case Fixed::Immutable: return AccessBar::Immutable;
    case Fixed::AppendOnly: return AccessBar::AppendOnly;
    case Fixed::No: break;
  }
  if (writer.writeRefused == EROFS) return AccessBar::Mount;
  if (writer.writeRefused == EPERM) return AccessBar::Immutable;
  return AccessBar::None;
}

}  // namespace

std::optional<std::vector<AclEntry>> parseAcl(const std::string& bytes) {
  if (bytes.size() < kAclHeader || (bytes.size() - kAclHeader) % kAclEntry != 0 ||
      readLe(bytes, 0, 4) != kAclVersion)
    return std::nullopt;
  std::vector<AclEntry> out;
  for (std::size_t at = kAclHeader; at < bytes.size(); at += kAclEntry)
    out.push_back({static_cast<std::uint16_t>(readLe(bytes, at, 2)),
                   static_cast<std::uint16_t>(readLe(bytes, at + 2, 2)), readLe(bytes, at + 4, 4)});
  return out;
}

std::string aclBytes(std::vector<AclEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const AclEntry& a, const AclEntry& b) {
    return std::tie(a.tag, a.id) < std::tie(b.tag, b.id);
  });
  std::string out;
  writeLe(out, kAclVersion, 4);
  for (const AclEntry& e : entries) {
    writeLe(out, e.tag, 2);
    writeLe(out, e.perm, 2);
    writeLe(out, e.id, 4);
  }
  return out;
}

AccessPlan planAccess(const AccessFacts& old, const WriterFacts& writer, bool replacing) {
  AccessPlan plan;
  plan.owner = old.uid;
  plan.group = old.gid;
  plan.mode = old.mode & 07777;
  plan.acl = old.acl;
  AccessVerdict& v = plan.verdict;
  v.owner = old.uid;
  v.group = old.gid;
  if (replacing) {
    // A read-only mount and a mark on the file hold it for root too, whatever its mode says.
    v.bar = fixedBar(old, writer);
    if (v.bar != AccessBar::None) return plan;
    // A mode that gives no one write is read-only to every writer, root too.
    if ((old.mode & 0222) == 0) {
      v.bar = AccessBar::ReadOnlyToAll;
      return plan;
    }
  }
  if (writer.root) return plan;
  if (replacing && (writer.rights & kWrite) == 0) {
    v.bar = AccessBar::ReadOnly;
    return plan;
  }
  Parts p = partsOf(old);
  const unsigned mask = p.maskOr7();
  bool changed = false;

  if (!writer.mayGiveGroup && writer.defaultGroup != old.gid) {
    // The members of the old group become others, and the writer's group's members take the
    // group's rights: only where that changes nobody's rights may the group change.
    std::vector<GroupChange> changes = groupChanges(p, old.gid, writer.defaultGroup);
    if (std::any_of(changes.begin(), changes.end(),
                    [](const GroupChange& c) { return (c.lost | c.gained) != 0; })) {
      v.bar = AccessBar::GroupWouldChange;
      v.newGroup = writer.defaultGroup;
      v.lost = changes.front().lost;
      v.gained = changes.front().gained;
      if (!p.groups.empty()) v.changes = std::move(changes);
      return plan;
    }
    plan.group = writer.defaultGroup;
  }

  if (writer.uid != old.uid) {
    // The new file is the writer's, with the rights he had: an entry naming him no longer
    // counts. The old owner keeps his.
    const unsigned had = p.userObj;
    const unsigned have = rightsOf(p, old.uid, plan.group, writer.ownerGroups);
    plan.owner = writer.uid;
    p.userObj = writer.rights;
    std::erase_if(p.users, [&](const AclEntry& e) { return e.id == writer.uid; });
    changed = true;
    if (have != had && !old.keepsLists) {
      v.bar = AccessBar::OwnerNeedsList;
      v.lost = had & ~have;
      v.gained = have & ~had;
      return plan;
    }
    if (have != had) {
      const unsigned newMask = mask | had;
      // A wider mask must give no other entry more than it had.
      bool widens = (p.groupObj & newMask) != (p.groupObj & mask);
      for (const auto* named : {&p.users, &p.groups})
        for (const AclEntry& e : *named)
          if (!(e.tag == kAclUser && e.id == old.uid)) widens = widens || (e.perm & newMask) != (e.perm & mask);
      if (widens) {
        // What the mask leaves out, the most an entry of his could not give him.
        v.bar = AccessBar::OwnerWouldLose;
        v.lost = had & ~mask;
        return plan;
      }
      std::erase_if(p.users, [&](const AclEntry& e) { return e.id == old.uid; });
      p.users.push_back({kAclUser, static_cast<std::uint16_t>(had), old.uid});
      p.mask = p.mask ? newMask : (p.groupObj | had);
    }
  }
  if (changed) {
    const bool listed = p.mask || !p.users.empty() || !p.groups.empty();
    plan.acl = listed ? std::optional(entriesOf(p)) : std::nullopt;
    // A set-user-id bit would now run as the writer.
    plan.mode = (old.mode & 03000) | (p.userObj << 6) | ((p.mask ? *p.mask : p.groupObj) << 3) | p.other;
  }
  // A set-group-id bit would now run as a group it was never set for.
  if (plan.group != old.gid) plan.mode &= ~std::uint32_t{02000};
  return plan;
}

std::uint32_t newFileGroup(int dir) {
  struct stat st;
  if (dir >= 0 && ::fstat(dir, &st) == 0 && (st.st_mode & S_ISGID) != 0) return st.st_gid;
  return ::getegid();
}

namespace {

// What keeps the file open as `fd` (with `st`) as it is: its file system mounted read-only, or
// a mark of its own. A file system that keeps no marks has none; only a plain file is asked.
Fixed fixedOf(int fd, const struct stat& st) {
  struct statvfs fs;
  if (::fstatvfs(fd, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) return Fixed::Mount;
  int flags = 0;
  if (!S_ISREG(st.st_mode)) return Fixed::No;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return Fixed::No;
  if ((flags & FS_IMMUTABLE_FL) != 0) return Fixed::Immutable;
  if ((flags & FS_APPEND_FL) != 0) return Fixed::AppendOnly;
  return Fixed::No;
}

}  // namespace

bool readAccessFacts(int fd, AccessFacts& facts, AccessVerdict& failed) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    failed = accessFailure(errno);
    return false;
  }
  facts = {st.st_uid, st.st_gid, static_cast<std::uint32_t>(st.st_mode & 07777), std::nullopt};
  facts.fixed = fixedOf(fd, st);
  std::string bytes(256, '\0');
  for (;;) {
    const ssize_t n = ::fgetxattr(fd, "system.posix_acl_access", bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.resize(static_cast<std::size_t>(n));
      break;
    }
    if (errno == ENODATA) return true;
    if (errno == ENOTSUP || errno == EOPNOTSUPP) {
      facts.keepsLists = false;
      return true;
    }
    if (errno != ERANGE || bytes.size() >= (std::size_t{1} << 20)) {
      failed = accessFailure(errno, AccessPart::List);
      return false;
    }
    bytes.resize(bytes.size() * 4);
  }
  facts.acl = parseAcl(bytes);
  if (!facts.acl) {
    failed = accessFailure(EINVAL, AccessPart::List);
    return false;
  }
  return true;
}

namespace {

// Whether the writer may do `mode` (R_OK...) to the file open as `fd`, as the system's own check
// answers it for that very file, never for what its name leads to now: 0, or why not.
int refusedTo(int fd, int mode) {
  if (::faccessat(fd, "", mode, AT_EACCESS | AT_EMPTY_PATH) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A system without the check on a descriptor: through the descriptor's own link.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::faccessat(AT_FDCWD, self.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace

WriterFacts writerFacts(const AccessFacts& facts, int fd, std::uint32_t defaultGroup) {
  WriterFacts w;
  w.uid = ::geteuid();
  w.root = w.uid == 0;
  w.defaultGroup = defaultGroup;
  w.mayGiveGroup = w.root || inGroup(facts.gid);
  w.writeRefused = refusedTo(fd, W_OK);
  w.rights = (refusedTo(fd, R_OK) == 0 ? kRead : 0) | (w.writeRefused == 0 ? kWrite : 0) |
             (refusedTo(fd, X_OK) == 0 ? kExecute : 0);
  if (!w.root && w.uid != facts.uid) w.ownerGroups = accountGroups(facts.uid);
  return w;
}

AccessPlan planHeld(int fd, std::uint32_t newGroup, bool replacing) {
  AccessFacts facts;
  AccessPlan failed;
  if (!readAccessFacts(fd, facts, failed.verdict)) return failed;
  return planAccess(facts, writerFacts(facts, fd, newGroup), replacing);
}

AccessVerdict judgeWrite(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};  // the write itself will say why
  const std::string folder = folderOfArg(path);
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const AccessVerdict verdict = planHeld(fd, newFileGroup(dir), true).verdict;
  if (dir >= 0) ::close(dir);
  ::close(fd);
  return verdict;
}
