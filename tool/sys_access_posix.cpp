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

  bool operator==(const Parts&) const = default;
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

// Gives the plan `p`: its list, when it needs one, and the mode, whose group bits are the list's
// mask, with the set-id and sticky bits of `special`.
void setParts(AccessPlan& plan, const Parts& p, std::uint32_t special) {
  const bool listed = p.mask || !p.users.empty() || !p.groups.empty();
  plan.acl = listed ? std::optional(entriesOf(p)) : std::nullopt;
  plan.mode =
      (special & 07000) | (p.userObj << 6) | ((p.mask ? *p.mask : p.groupObj) << 3) | p.other;
}

// The plan that leaves a file with `f` as it is.
AccessPlan keeping(const AccessFacts& f) {
  AccessPlan plan;
  plan.owner = plan.verdict.owner = f.uid;
  plan.group = plan.verdict.group = f.gid;
  plan.mode = f.mode & 07777;
  plan.acl = f.acl;
  return plan;
}

AccessFacts factsOf(const AccessPlan& plan) {
  return {plan.owner, plan.group, plan.mode, plan.acl};
}

// Gives the user `id` an entry of `perm`, in place of any he had.
void setUserEntry(Parts& p, std::uint32_t id, unsigned perm) {
  std::erase_if(p.users, [&](const AclEntry& e) { return e.id == id; });
  p.users.push_back({kAclUser, static_cast<std::uint16_t>(perm), id});
}

bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The rights of the largest request within `granted` that its holder may make in one: all he
// may do, where one entry gives it him.
unsigned rightsWithin(Requests granted) {
  for (const unsigned rights : {7u, 6u, 5u, 3u, 4u, 2u, 1u})
    if ((requestsWithin(rights) & ~granted) == 0) return rights;
  return 0;
}

// Every request that `granted` grants once what it asks besides write is granted: write itself
// left to another file to decide.
Requests withAnyWrite(Requests granted) {
  Requests out = 0;
  for (unsigned want = 0; want < 8; ++want)
    if ((granted >> (want & ~kWrite) & 1) != 0) out |= static_cast<Requests>(1u << want);
  return out;
}

// What one would lose and gain going from `before` to `after`.
PersonChange changeOf(Requests before, Requests after) {
  PersonChange c;
  for (const unsigned right : {kRead, kWrite, kExecute}) {
    const bool had = (before >> right & 1) != 0, has = (after >> right & 1) != 0;
    if (had && !has) c.lost |= right;
    if (has && !had) c.gained |= right;
  }
  for (const unsigned want : {3u, 5u, 6u, 7u}) {
    const bool had = (before >> want & 1) != 0, has = (after >> want & 1) != 0;
    if (had && !has && (want & c.lost) == 0) c.lostTogether |= want;
    if (has && !had && (want & c.gained) == 0) c.gainedTogether |= want;
  }
  return c;
}

void setChange(AccessVerdict& v, const PersonChange& c) {
  v.lost = c.lost;
  v.gained = c.gained;
  v.lostTogether = c.lostTogether;
  v.gainedTogether = c.gainedTogether;
}

// The groups the account files give each user in question; none for one they do not list.
using Accounts = std::vector<std::pair<std::uint32_t, std::optional<std::vector<std::uint32_t>>>>;

std::vector<std::uint32_t> groupsOf(const Accounts& accounts, std::uint32_t uid) {
  for (const auto& [id, groups] : accounts)
    if (id == uid) return groups.value_or(std::vector<std::uint32_t>{});
  return {};
}

// Whether no account file lists the user `uid`: which groups he is in cannot be told.
bool unlisted(const Accounts& accounts, std::uint32_t uid) {
  return std::any_of(accounts.begin(), accounts.end(),
                     [&](const auto& account) { return account.first == uid && !account.second; });
}

// The accounts a writer's facts for the file `f` know: its owner's and each named user's.
void addAccounts(Accounts& out, const AccessFacts& f, const WriterFacts& w) {
  const auto add = [&](std::uint32_t uid, const std::vector<std::uint32_t>& groups) {
    out.emplace_back(uid, contains(w.unlisted, uid) ? std::nullopt : std::optional(groups));
  };
  add(f.uid, w.ownerGroups);
  for (const auto& [uid, groups] : w.namedGroups) add(uid, groups);
}

// The groups that the files name, and `more`: those whose members' rights there may differ.
std::vector<std::uint32_t> groupsIn(std::initializer_list<const AccessFacts*> files,
                                    std::initializer_list<std::uint32_t> more) {
  std::vector<std::uint32_t> groups(more);
  for (const AccessFacts* f : files) {
    if (f == nullptr) continue;
    groups.push_back(f->gid);
    if (f->acl)
      for (const AclEntry& e : *f->acl)
        if (e.tag == kAclGroup) groups.push_back(e.id);
  }
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  return groups;
}

// The user `uid` in none, one or two of `groups`: two decide for any larger mix, since one in
// several groups may do what one of them gives him, or what he may do in none where none is named.
std::vector<Person> groupMixes(std::optional<std::uint32_t> uid, const std::vector<std::uint32_t>& groups) {
  std::vector<Person> out{{uid, {}}};
  for (const std::uint32_t g : groups) out.push_back({uid, {g}});
  for (std::size_t i = 0; i < groups.size(); ++i)
    for (std::size_t j = i + 1; j < groups.size(); ++j) out.push_back({uid, {groups[i], groups[j]}});
  return out;
}

// The user `uid` as he may be: in the groups the account files give him, or, where they do not
// list him, in any mix of `groups`.
std::vector<Person> asHeMayBe(std::uint32_t uid, const Accounts& accounts,
                              const std::vector<std::uint32_t>& groups) {
  if (unlisted(accounts, uid)) return groupMixes(uid, groups);
  return {{uid, groupsOf(accounts, uid)}};
}

// What `of` answers for one person as he may be (`mayBe`), where every way he may be gives the
// same answer; nothing where his groups decide it.
template <class Of>
auto sameFor(const std::vector<Person>& mayBe, const Of& of) -> std::optional<decltype(of(mayBe.front()))> {
  const auto first = of(mayBe.front());
  for (const Person& who : mayBe)
    if (of(who) != first) return std::nullopt;
  return first;
}

// Everyone the files tell apart: each user one of them owns or names (`writer` among them), as
// the account files place him (one they do not list, in each mix of the groups in question), and
// anyone else by the groups he is in among theirs and `more`.
std::vector<Person> crowdOf(std::initializer_list<const AccessFacts*> files,
                           std::initializer_list<std::uint32_t> more, const Accounts& accounts,
                           std::optional<std::uint32_t> writer) {
  std::vector<std::uint32_t> users;
  if (writer) users.push_back(*writer);
  for (const AccessFacts* f : files) {
    users.push_back(f->uid);
    if (f->acl)
      for (const AclEntry& e : *f->acl)
        if (e.tag == kAclUser) users.push_back(e.id);
  }
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  // Root may do anything to any file: he loses and gains nothing, whoever owns it.
  std::erase(users, 0u);
  const std::vector<std::uint32_t> groups = groupsIn(files, more);
  std::vector<Person> out;
  for (const std::uint32_t uid : users) {
    if (uid == writer) {
      out.push_back({uid, {}});
      continue;
    }
    const std::vector<Person> mayBe = asHeMayBe(uid, accounts, groups);
    out.insert(out.end(), mayBe.begin(), mayBe.end());
  }
  const std::vector<Person> anyone = groupMixes(std::nullopt, groups);
  out.insert(out.end(), anyone.begin(), anyone.end());
  return out;
}

// Each one of `crowd` for whom `fits(who, due, now)` fails, with what he would lose and gain:
// one in two groups only where neither group alone says it already.
template <class Due, class Now, class Fits>
std::vector<PersonChange> misfits(const std::vector<Person>& crowd, const Due& due, const Now& now,
                                  const Fits& fits) {
  std::vector<PersonChange> out;
  for (const Person& who : crowd) {
    const Requests owed = due(who), has = now(who);
    if (fits(who, owed, has)) continue;
    if (!who.uid && who.groups.size() == 2 &&
        std::any_of(out.begin(), out.end(), [&](const PersonChange& c) {
          return !c.user && c.groups.size() == 1 && contains(who.groups, c.groups.front());
        }))
      continue;
    PersonChange c = changeOf(owed, has);
    c.user = who.uid;
    if (!who.uid) c.groups = who.groups;
    out.push_back(std::move(c));
  }
  return out;
}

bool same(const Person&, Requests due, Requests now) { return due == now; }

// Bars the plan for `people` of `crowd`, who would lose or gain, each user named once; one whom
// no account file lists, where only some of the ways he may be would, as one whose groups decide
// it and cannot be told.
void barPeople(AccessVerdict& v, const std::vector<PersonChange>& people, const std::vector<Person>& crowd) {
  std::vector<PersonChange> once;
  for (const PersonChange& c : people) {
    if (c.user) {
      const auto his = [&](const auto& one) { return one.uid == c.user; };
      const auto changes = [&](const PersonChange& o) { return o.user == c.user; };
      if (std::count_if(people.begin(), people.end(), changes) < std::count_if(crowd.begin(), crowd.end(), his)) {
        v.bar = AccessBar::GroupsUnknown;
        v.owner = *c.user;
        return;
      }
      if (std::any_of(once.begin(), once.end(), changes)) continue;
    }
    once.push_back(c);
  }
  v.bar = AccessBar::SomeoneWouldChange;
  v.people = std::move(once);
}

// What the members of `was` and of `now` (the file's group before and after), each alone or in
// one group the list names besides, would lose and gain when the file's group changes; one who
// is in both keeps the group's rights.
std::vector<GroupChange> groupChanges(const AccessFacts& old, std::uint32_t now) {
  const std::uint32_t was = old.gid;
  std::vector<std::uint32_t> named;
  for (const AclEntry& e : partsOf(old).groups)
    if (e.id != was && e.id != now && !contains(named, e.id)) named.push_back(e.id);
  AccessFacts changed = old;
  changed.gid = now;
  std::vector<GroupChange> out;
  for (const std::uint32_t group : {was, now}) {
    auto add = [&](std::optional<std::uint32_t> also, bool alone) {
      Person member{std::nullopt, {group}};
      if (also) member.groups.push_back(*also);
      const PersonChange c = changeOf(grantedTo(old, member), grantedTo(changed, member));
      out.push_back({group, also, alone, c.lost, c.gained, c.lostTogether, c.gainedTogether});
    };
    add(std::nullopt, !named.empty());
    for (const std::uint32_t also : named) add(also, named.size() > 1);
  }
  return out;
}

bool anyChange(const std::vector<GroupChange>& changes) {
  return std::any_of(changes.begin(), changes.end(), [](const GroupChange& c) {
    return (c.lost | c.gained | c.lostTogether | c.gainedTogether) != 0;
  });
}

// Bars the plan as GroupWouldChange, for `changes` of its group to `newGroup`; `named`: the
// list names groups, and who would lose or gain depends on those too.
void barGroup(AccessVerdict& v, std::vector<GroupChange> changes, std::uint32_t newGroup,
              bool named) {
  v.bar = AccessBar::GroupWouldChange;
  v.newGroup = newGroup;
  const GroupChange& first = changes.front();
  v.lost = first.lost;
  v.gained = first.gained;
  v.lostTogether = first.lostTogether;
  v.gainedTogether = first.gainedTogether;
  if (named) v.changes = std::move(changes);
}

Requests grantedOf(const WriterFacts& w) {
  return w.granted != 0 ? w.granted : requestsWithin(w.rights);
}

// Gives the user `id` an entry of `rights` that counts, on a file that has `now`: where the mask
// must widen for it (or, empty, made the list count for nothing), every other entry is first
// narrowed to what it grants now, so that the wider mask gives nobody else more. An entry of a
// list that counts grants what the mask lets through; one of a list that does not, nothing by
// itself: its user gets what the mode gives him, and a named group's members what they would
// without it, so that entry goes.
void giveEntry(Parts& p, std::uint32_t id, unsigned rights, const AccessFacts& now,
               const Accounts& accounts) {
  const bool listed = p.mask || !p.users.empty() || !p.groups.empty();
  const unsigned mask = p.mask ? *p.mask : p.groupObj;
  if (listed && mask == 0) {
    for (AclEntry& e : p.users)
      e.perm = static_cast<std::uint16_t>(rightsWithin(grantedTo(now, {e.id, groupsOf(accounts, e.id)})));
    p.groups.clear();
    p.groupObj = 0;
  } else if (listed && (rights & ~mask) != 0) {
    p.groupObj &= mask;
    for (auto* named : {&p.users, &p.groups})
      for (AclEntry& e : *named) e.perm &= mask;
  }
  setUserEntry(p, id, rights);
  // Never empty, which would make the list count for nothing.
  const unsigned wide = mask | rights;
  p.mask = wide != 0 ? wide : kRead;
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

Requests requestsWithin(unsigned rights) {
  Requests out = 0;
  for (unsigned want = 0; want < 8; ++want)
    if ((want & ~rights) == 0) out |= static_cast<Requests>(1u << want);
  return out;
}

Requests grantedTo(const AccessFacts& f, const Person& who) {
  if (who.uid && *who.uid == f.uid) return requestsWithin((f.mode >> 6) & 7);
  const bool member = contains(who.groups, f.gid);
  // A list whose mask is empty is not consulted: the mode alone decides.
  if (!f.acl || (f.mode & 070) == 0) return requestsWithin(member ? (f.mode >> 3) & 7 : f.mode & 7);
  // Read in place, with nothing made: a crowd asks this of a list many times.
  unsigned mask = 7, other = f.mode & 7;
  for (const AclEntry& e : *f.acl) {
    if (e.tag == kAclMask) mask = e.perm & 7;
    if (e.tag == kAclOther) other = e.perm & 7;
  }
  if (who.uid)
    for (const AclEntry& e : *f.acl)
      if (e.tag == kAclUser && e.id == *who.uid) return requestsWithin(e.perm & mask);
  bool found = false;
  Requests out = 0;
  for (const AclEntry& e : *f.acl)
    if ((e.tag == kAclGroupObj && member) || (e.tag == kAclGroup && contains(who.groups, e.id))) {
      found = true;
      out |= requestsWithin(e.perm & mask);
    }
  return found ? out : requestsWithin(other);
}

AccessPlan planAccess(const AccessFacts& old, const WriterFacts& writer, bool replacing) {
  AccessPlan plan = keeping(old);
  AccessVerdict& v = plan.verdict;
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

  if (!writer.mayGiveGroup && writer.defaultGroup != old.gid) {
    // The members of the old group become others, and the writer's group's members take the
    // group's rights: only where that changes nobody's rights may the group change.
    std::vector<GroupChange> changes = groupChanges(old, writer.defaultGroup);
    if (anyChange(changes)) {
      barGroup(v, std::move(changes), writer.defaultGroup, !p.groups.empty());
      return plan;
    }
    plan.group = writer.defaultGroup;
  }

  Accounts accounts;
  addAccounts(accounts, old, writer);
  if (writer.uid != old.uid) {
    // The new file is the writer's, with the rights he had: an entry naming him no longer
    // counts. The old owner keeps his.
    const unsigned had = p.userObj;
    plan.owner = writer.uid;
    p.userObj = writer.rights;
    std::erase_if(p.users, [&](const AclEntry& e) { return e.id == writer.uid; });
    setParts(plan, p, old.mode & 03000);
    const Requests owed = requestsWithin(had);
    const AccessFacts planned = factsOf(plan);
    const std::optional<Requests> have =
        sameFor(asHeMayBe(old.uid, accounts, groupsIn({&old, &planned}, {})),
                [&](const Person& who) { return grantedTo(planned, who); });
    // Root loses nothing, and needs no entry.
    if (old.uid != 0 && have != owed && !old.keepsLists) {
      v.bar = have ? AccessBar::OwnerNeedsList : AccessBar::GroupsUnknown;
      if (have) setChange(v, changeOf(owed, *have));
      return plan;
    }
    if (old.uid != 0 && have != owed) {
      giveEntry(p, old.uid, had, factsOf(plan), accounts);
      setParts(plan, p, old.mode & 03000);
    }
  }
  // A set-group-id bit would now run as a group it was never set for.
  if (plan.group != old.gid) plan.mode &= ~std::uint32_t{02000};
  if (plan.owner == old.uid && plan.group == old.gid) return plan;
  // Whatever changed, each person may do exactly what the kernel let him do before.
  const AccessFacts now = factsOf(plan);
  const std::vector<Person> crowd = crowdOf({&old, &now}, {}, accounts, writer.uid);
  const std::vector<PersonChange> people = misfits(
      crowd,
      [&](const Person& who) {
        return who.uid == writer.uid ? grantedOf(writer) : grantedTo(old, who);
      },
      [&](const Person& who) { return grantedTo(now, who); }, same);
  if (!people.empty()) barPeople(v, people, crowd);
  return plan;
}

AccessFacts documentOfRecord(const AccessFacts& record) {
  if (!record.whose || *record.whose == record.uid || !record.acl) return record;
  Parts p = partsOf(record);
  const auto his = std::find_if(p.users.begin(), p.users.end(),
                                [&](const AclEntry& e) { return e.id == *record.whose; });
  // A claim its list does not carry is no claim: the record stands for a document of its owner's.
  if (his == p.users.end()) return record;
  p.userObj = his->perm & 7;
  p.users.erase(his);
  // A list that names nobody else is only a mode: its mask narrows the group's entry.
  if (p.users.empty() && p.groups.empty() && p.mask) {
    p.groupObj &= *p.mask;
    p.mask.reset();
  }
  AccessPlan plan = keeping(record);
  plan.owner = *record.whose;
  setParts(plan, p, record.mode & 07000);
  AccessFacts document = factsOf(plan);
  document.fixed = record.fixed;
  document.keepsLists = record.keepsLists;
  return document;
}

bool carryDocument(AccessPlan& plan, const AccessFacts& document, std::uint32_t writer,
                   const std::vector<std::uint32_t>& groups, Requests had) {
  // Where no list can carry it, the record is its writer's, as any file he writes.
  if (plan.owner == document.uid || !document.keepsLists) return false;
  Parts p = partsOf(factsOf(plan));
  // An entry that tells, not one that gives: the mask stays the record's.
  if (!p.mask) p.mask = p.groupObj;
  setUserEntry(p, document.uid, (document.mode >> 6) & 7);
  if (writer != 0) std::erase_if(p.users, [&](const AclEntry& e) { return e.id == writer; });
  const std::uint32_t special = plan.mode & 07000;
  setParts(plan, p, special);
  if (writer == 0) return true;
  // The writer is one more person of that document: his own entry where the rest would give him
  // more or less than he had.
  AccessFacts told = factsOf(plan);
  told.whose = document.uid;
  if (rightsWithin(grantedTo(documentOfRecord(told), {writer, groups})) != rightsWithin(had)) {
    setUserEntry(p, writer, rightsWithin(had));
    setParts(plan, p, special);
  }
  return true;
}

AccessPlan planCompanion(const AccessFacts& companion, const WriterFacts& onCompanion,
                         const AccessFacts& document, const WriterFacts& onDocument,
                         CompanionText text) {
  const bool root = onCompanion.root;
  const std::uint32_t writer = onCompanion.uid;
  Accounts accounts;
  addAccounts(accounts, companion, onCompanion);
  addAccounts(accounts, document, onDocument);
  const std::vector<Person> crowd = crowdOf({&companion, &document}, {onCompanion.defaultGroup},
                                            accounts, root ? std::nullopt : std::optional(writer));
  const std::vector<std::uint32_t> groups = groupsIn({&companion, &document}, {onCompanion.defaultGroup});
  // What each person may do to the companion and to the document: he may keep what both give.
  // Root may do anything the document lets anyone do.
  const auto onItself = [&](const Person& who) {
    return !root && who.uid == writer ? grantedOf(onCompanion) : grantedTo(companion, who);
  };
  const auto onDocumentToo = [&](const Person& who) {
    if (!root && who.uid == writer) return grantedOf(onDocument);
    return who.uid == 0u ? requestsWithin(7) : grantedTo(document, who);
  };
  // A record is replaced at every write, never written in place: nobody but its owner is owed
  // write on it, and what it gives the others to read is all that is weighed.
  const Requests weighed = text == CompanionText::Record ? kRequestsWithoutWrite : Requests(0xFF);
  // A removal's record takes the document's write, which its undo gives back: the write of the
  // record it replaces is no right of anyone's, which replaces it whole.
  const auto fromItself = [&](const Person& who) {
    return text == CompanionText::Removal ? withAnyWrite(onItself(who)) : onItself(who);
  };
  const auto due = [&](const Person& who) {
    return Requests(fromItself(who) & onDocumentToo(who) & weighed);
  };
  const auto nowIn = [weighed](const AccessPlan& plan) {
    return [facts = factsOf(plan), weighed](const Person& who) {
      return Requests(grantedTo(facts, who) & weighed);
    };
  };

  // The earlier owner, in each of the groups he may be in, and what both files give him in
  // every one of them: he keeps that much, and is given nothing more on a guess.
  const std::vector<Person> earlier = asHeMayBe(companion.uid, accounts, groups);
  Requests keeps = requestsWithin(7);
  for (const Person& who : earlier) keeps &= due(who);
  // A text kept is its owner's own: he goes on reading it, and it is never given to another he
  // could not give it to. Root loses nothing.
  if (text == CompanionText::Kept && companion.uid != 0 && (root || companion.uid != writer)) {
    const std::optional<bool> reads =
        sameFor(earlier, [&](const Person& who) { return (onDocumentToo(who) >> kRead & 1) != 0; });
    if (reads != true) {
      AccessPlan barred = keeping(companion);
      barred.verdict.bar = reads ? AccessBar::OwnerCannotRead : AccessBar::GroupsUnknown;
      return barred;
    }
    // Another writer's new file leaves him what both files give him: where his groups decide
    // that, he would lose his own write, or be given one, on a guess.
    if (!root && !sameFor(earlier, due)) {
      AccessPlan barred = keeping(companion);
      barred.verdict.bar = AccessBar::GroupsUnknown;
      return barred;
    }
  }
  // Its owner may set its mode as he likes: a record is judged as its owner, so root gives his
  // to the document's owner, who could write the document, unless it stands as root's own; he
  // keeps the owner of a text kept. Another writer's new file is his. What the new owner may do
  // to it is his to choose, and counts in no misfit.
  const std::uint32_t owner = !root                                                ? writer
                              : text == CompanionText::Kept || companion.uid == 0u ? companion.uid
                                                                                   : document.uid;
  const auto owns = [&](const Person& who) { return who.uid == owner; };

  // The document's own access, as a new companion takes it, where it leaves everyone else
  // exactly that: a companion as vorn made it, its document since tightened or not. Root may
  // give it only where its owner is the one the companion goes to.
  if (!root || document.uid == owner) {
    AccessPlan modelled = planAccess(document, onDocument, false);
    // The writer may always read and write what he wrote, whatever the document lets him.
    if (Parts own = partsOf(factsOf(modelled)); !root && (own.userObj & (kRead | kWrite)) != (kRead | kWrite)) {
      own.userObj |= kRead | kWrite;
      setParts(modelled, own, modelled.mode & 07000);
    }
    if (modelled.verdict.bar == AccessBar::None &&
        misfits(crowd, due, nowIn(modelled), [&](const Person& who, Requests owed, Requests now) {
          return owns(who) || owed == now;
        }).empty())
      return modelled;
  }

  // Else the companion's own, each of its entries narrowed to what the document gives those it
  // serves.
  AccessPlan plan = keeping(companion);
  AccessVerdict& v = plan.verdict;
  const Parts was = partsOf(companion);
  Parts p = was;
  const bool consulted = companion.acl && (companion.mode & 070) != 0;
  const auto gives = [&](const Person& who) { return rightsWithin(onDocumentToo(who)); };
  const bool keepsOwner = owner == companion.uid;
  // Narrowing its owner's own bits would keep nothing from him, and could leave the companion
  // one that nobody may write again, root included; the writer may read and write his.
  if (keepsOwner && !root) p.userObj |= kRead | kWrite;
  if (consulted)
    for (AclEntry& e : p.users) e.perm &= gives({e.id, groupsOf(accounts, e.id)});
  // A group's entry serves its members, whatever other groups they are in.
  const auto servedIn = [&](std::uint32_t g) {
    unsigned rights = gives({std::nullopt, {g}});
    for (const std::uint32_t h : groups)
      if (h != g) rights &= gives({std::nullopt, {g, h}});
    return rights;
  };
  if (!companion.acl || consulted) p.groupObj &= servedIn(companion.gid);
  if (consulted)
    for (AclEntry& e : p.groups) e.perm &= servedIn(e.id);
  // Others' rights serve anyone in none of the groups the companion serves.
  std::vector<std::uint32_t> outside;
  for (const std::uint32_t g : groups)
    if (g != companion.gid &&
        !(consulted && std::any_of(p.groups.begin(), p.groups.end(),
                                   [&](const AclEntry& e) { return e.id == g; })))
      outside.push_back(g);
  unsigned others = gives({std::nullopt, {}});
  for (std::size_t i = 0; i < outside.size(); ++i) {
    others &= gives({std::nullopt, {outside[i]}});
    for (std::size_t j = i + 1; j < outside.size(); ++j)
      others &= gives({std::nullopt, {outside[i], outside[j]}});
  }
  p.other &= others;
  const std::uint32_t special = companion.mode & (keepsOwner ? 07000 : 03000);
  if (!(p == was)) setParts(plan, p, special);

  if (!onCompanion.mayGiveGroup && onCompanion.defaultGroup != companion.gid) {
    AccessFacts narrowed = factsOf(plan);
    std::vector<GroupChange> changes = groupChanges(narrowed, onCompanion.defaultGroup);
    if (anyChange(changes)) {
      barGroup(v, std::move(changes), onCompanion.defaultGroup, consulted && !p.groups.empty());
      return plan;
    }
    plan.group = onCompanion.defaultGroup;
  }

  // A new owner: the writer may read and write what he wrote, and the document's owner, given
  // it by root, has what the document gives him. The earlier owner keeps what he had there, as
  // a document's owner does; root loses nothing.
  if (!keepsOwner) {
    plan.owner = owner;
    // Root's own record has his document's owner bits: what root may do to any file is no
    // right of the file's.
    p.userObj = !root         ? gives({writer, {}}) | kRead | kWrite
                : owner == 0u ? rightsWithin(grantedTo(document, {0u, {}}))
                              : gives({owner, groupsOf(accounts, owner)});
    std::erase_if(p.users, [&](const AclEntry& e) { return e.id == owner; });
    setParts(plan, p, special);
    const AccessFacts planned = factsOf(plan);
    const std::optional<Requests> have =
        sameFor(earlier, [&](const Person& who) { return Requests(grantedTo(planned, who) & weighed); });
    if (companion.uid != 0 && have != keeps && companion.keepsLists) {
      giveEntry(p, companion.uid, rightsWithin(keeps), planned, accounts);
      setParts(plan, p, special);
    } else if (companion.uid != 0 && have != keeps && !root) {
      // The new file would be the writer's, and no list can keep the earlier owner's rights.
      v.bar = have ? AccessBar::OwnerNeedsList : AccessBar::GroupsUnknown;
      if (have) setChange(v, changeOf(keeps, *have));
      return plan;
    }
  }
  // Those the document names, or whom it gives less than their groups would: an entry of their
  // own.
  for (const Person& who : crowd) {
    if (!who.uid || owns(who) || *who.uid == companion.uid) continue;
    const Requests owed = due(who);
    if ((grantedTo(factsOf(plan), who) & weighed & ~owed) == 0) continue;
    giveEntry(p, *who.uid, rightsWithin(owed), factsOf(plan), accounts);
    setParts(plan, p, special);
  }
  if (plan.group != companion.gid) plan.mode &= ~std::uint32_t{02000};

  // Nobody else may do more than both files give him; the earlier owner keeps that much.
  const bool keeper = !keepsOwner;
  std::vector<PersonChange> people =
      misfits(crowd, due, nowIn(plan), [&](const Person& who, Requests owed, Requests now) {
        if (owns(who)) return true;
        const bool kept = !(keeper && who.uid == companion.uid) || (keeps & ~now) == 0;
        return kept && (now & ~owed) == 0;
      });
  if (people.empty()) return plan;
  for (PersonChange& c : people)
    if (!(keeper && c.user == companion.uid)) c.lost = c.lostTogether = 0;
  barPeople(v, people, crowd);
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

// The access list of the file open as `fd` into `facts` (none when it has none); a folder held
// only to pass through is asked through the descriptor's own link. False with why in `failed`.
bool readList(int fd, AccessFacts& facts, AccessVerdict& failed) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const auto get = [&](std::string& into) {
    const ssize_t n = ::fgetxattr(fd, "system.posix_acl_access", into.data(), into.size());
    if (n >= 0 || errno != EBADF) return n;
    return ::getxattr(self.c_str(), "system.posix_acl_access", into.data(), into.size());
  };
  std::string bytes(256, '\0');
  for (;;) {
    const ssize_t n = get(bytes);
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

// The document's owner a removal's record names (kDocumentOwner), where it names one.
std::optional<std::uint32_t> documentOwnerOf(int fd) {
  char buf[16];
  const ssize_t n = ::fgetxattr(fd, kDocumentOwner, buf, sizeof buf - 1);
  if (n <= 0 || n > 10) return std::nullopt;
  std::uint64_t uid = 0;
  for (ssize_t i = 0; i < n; ++i) {
    if (buf[i] < '0' || buf[i] > '9') return std::nullopt;
    uid = uid * 10 + static_cast<unsigned>(buf[i] - '0');
  }
  if (uid >= kNoId) return std::nullopt;
  return static_cast<std::uint32_t>(uid);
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
  if (!readList(fd, facts, failed)) return false;
  facts.whose = documentOwnerOf(fd);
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

// The groups of the file's owner (unless he writes) and of each user its list names, as the
// account files give them.
void learnAccounts(WriterFacts& w, const AccessFacts& facts) {
  const auto groupsOf = [&](std::uint32_t uid) {
    std::optional<std::vector<std::uint32_t>> groups = accountGroups(uid);
    if (!groups && !contains(w.unlisted, uid)) w.unlisted.push_back(uid);
    return groups.value_or(std::vector<std::uint32_t>{});
  };
  if (w.uid != facts.uid) w.ownerGroups = groupsOf(facts.uid);
  if (facts.acl)
    for (const AclEntry& e : *facts.acl)
      if (e.tag == kAclUser) w.namedGroups.emplace_back(e.id, groupsOf(e.id));
}

}  // namespace

WriterFacts writerFacts(const AccessFacts& facts, int fd, std::uint32_t defaultGroup) {
  WriterFacts w;
  w.uid = ::geteuid();
  w.root = w.uid == 0;
  w.defaultGroup = defaultGroup;
  w.mayGiveGroup = w.root || inGroup(facts.gid);
  w.writeRefused = refusedTo(fd, W_OK);
  // Each request on its own: the check grants one from a single entry.
  for (unsigned want = 0; want < 8; ++want)
    if ((want == W_OK ? w.writeRefused : refusedTo(fd, static_cast<int>(want))) == 0)
      w.granted |= static_cast<Requests>(1u << want);
  for (const unsigned right : {kRead, kWrite, kExecute})
    if ((w.granted >> right & 1) != 0) w.rights |= right;
  if (!w.root) learnAccounts(w, facts);
  return w;
}

AccessPlan planHeld(int fd, std::uint32_t newGroup, bool replacing) {
  AccessFacts facts;
  AccessPlan failed;
  if (!readAccessFacts(fd, facts, failed.verdict)) return failed;
  return planAccess(facts, writerFacts(facts, fd, newGroup), replacing);
}

namespace {

// The groups this process is in, its own first.
std::vector<std::uint32_t> processGroups() {
  std::vector<std::uint32_t> out{static_cast<std::uint32_t>(::getegid())};
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return out;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i)
    if (!contains(out, groups[static_cast<std::size_t>(i)])) out.push_back(groups[static_cast<std::size_t>(i)]);
  return out;
}

}  // namespace

AccessPlan planRecordsDocument(int fd, std::uint32_t newGroup, bool undo) {
  AccessFacts record;
  AccessPlan failed;
  if (!readAccessFacts(fd, record, failed.verdict)) return failed;
  const AccessFacts document = documentOfRecord(record);
  WriterFacts writer = writerFacts(record, fd, newGroup);
  if (document.uid == record.uid) {
    // Its owner reads and writes it whenever he likes: another's new file leaves him both.
    AccessFacts facts = record;
    if (undo && !writer.root && writer.uid != facts.uid) {
      facts.mode |= 0600;
      if (facts.acl)
        for (AclEntry& e : *facts.acl)
          if (e.tag == kAclUserObj) e.perm |= kRead | kWrite;
    }
    return planAccess(facts, writer, false);
  }
  // Another's record of the owner's document: the one who runs is one more person of it, with
  // what it gave him, whatever the record lets him do to the record.
  if (!writer.root) {
    // He read the record: reading the text he puts back gives him nothing.
    writer.granted = grantedTo(document, {writer.uid, processGroups()});
    if (undo) writer.granted |= requestsWithin(kRead);
    writer.rights = 0;
    for (const unsigned right : {kRead, kWrite, kExecute})
      if ((writer.granted >> right & 1) != 0) writer.rights |= right;
    writer.ownerGroups.clear();
    writer.namedGroups.clear();
    writer.unlisted.clear();
    learnAccounts(writer, document);
  }
  return planAccess(document, writer, false);
}

std::optional<std::uint32_t> carryHeld(AccessPlan& plan, int model, bool fromRecord) {
  AccessFacts facts;
  AccessVerdict failed;
  if (!readAccessFacts(model, facts, failed)) return std::nullopt;
  const uid_t uid = ::geteuid();
  const AccessFacts document = fromRecord ? documentOfRecord(facts) : facts;
  const std::vector<std::uint32_t> groups = processGroups();
  // What the writer had there: as the system's check answers him on the document itself, or as
  // the document the record stands for gives him.
  Requests had = 0;
  if (fromRecord || uid == 0) {
    had = grantedTo(document, {uid, groups});
  } else {
    had = writerFacts(document, model, ::getegid()).granted;
  }
  if (!carryDocument(plan, document, uid, groups, had)) return std::nullopt;
  return document.uid;
}

AccessPlan planCompanionHeld(int fd, int documentFd, std::uint32_t newGroup, CompanionText text) {
  AccessFacts companion, document;
  AccessPlan failed;
  if (!readAccessFacts(fd, companion, failed.verdict) ||
      !readAccessFacts(documentFd, document, failed.verdict))
    return failed;
  WriterFacts onCompanion = writerFacts(companion, fd, newGroup);
  WriterFacts onDocument = writerFacts(document, documentFd, newGroup);
  // Root too keeps what each person may do to the companion.
  if (onCompanion.root) {
    learnAccounts(onCompanion, companion);
    learnAccounts(onDocument, document);
  }
  return planCompanion(companion, onCompanion, document, onDocument, text);
}

AccessBar folderBar(const FolderFacts& folder, bool root, std::uint32_t uid,
                    std::optional<std::uint32_t> replaced) {
  // The marks and the mount first: they hold the folder whatever its permissions say.
  if (folder.fixed == Fixed::Mount || folder.writeRefused == EROFS) return AccessBar::FolderMount;
  if (folder.fixed == Fixed::Immutable || folder.writeRefused == EPERM) return AccessBar::FolderImmutable;
  // A new file made there could never be moved from its temporary name to its own.
  if (folder.fixed == Fixed::AppendOnly) return AccessBar::FolderAppendOnly;
  if (folder.writeRefused != 0) return AccessBar::FolderClosed;
  if (replaced && (folder.mode & S_ISVTX) != 0 && !root && uid != *replaced && uid != folder.uid)
    return AccessBar::FolderSticky;
  return AccessBar::None;
}

namespace {

// The path of the folder open as `dir`, as the system gives it; empty when it cannot.
std::string heldPath(int dir) {
  std::string buf(4096, '\0');
  const std::string self = "/proc/self/fd/" + std::to_string(dir);
  const ssize_t n = ::readlink(self.c_str(), buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// The marks of the folder (or file) open as `dir`: as the system reports them with its facts,
// else asked of the folder opened to read (one held only to pass through, or a file held only to
// look at, cannot be asked otherwise).
Fixed folderMarks(int dir) {
  struct statx sx;
  constexpr std::uint64_t kMarks = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  if (::statx(dir, "", AT_EMPTY_PATH, STATX_MODE, &sx) == 0 &&
      (sx.stx_attributes_mask & kMarks) == kMarks) {
    if ((sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0) return Fixed::Immutable;
    return (sx.stx_attributes & STATX_ATTR_APPEND) != 0 ? Fixed::AppendOnly : Fixed::No;
  }
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  const bool read = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (fd >= 0) ::close(fd);
  if (!read) return Fixed::No;
  if ((flags & FS_IMMUTABLE_FL) != 0) return Fixed::Immutable;
  return (flags & FS_APPEND_FL) != 0 ? Fixed::AppendOnly : Fixed::No;
}

}  // namespace

AccessVerdict folderVerdict(int dir, std::optional<std::uint32_t> replaced) {
  struct stat st;
  if (dir < 0 || ::fstat(dir, &st) != 0) return accessFailure(dir < 0 ? EBADF : errno);
  FolderFacts facts{st.st_uid, static_cast<std::uint32_t>(st.st_mode & 07777), Fixed::No, 0};
  struct statvfs fs;
  facts.fixed = ::fstatvfs(dir, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0 ? Fixed::Mount : folderMarks(dir);
  facts.writeRefused = refusedTo(dir, W_OK | X_OK);
  const std::uint32_t uid = ::geteuid();
  AccessVerdict v;
  v.bar = folderBar(facts, uid == 0, uid, replaced);
  if (v.bar == AccessBar::None) return v;
  v.owner = replaced.value_or(uid);
  v.folderOwner = facts.uid;
  v.folder = heldPath(dir);
  return v;
}

AccessVerdict nameVerdict(int dir, const std::string& name) {
  struct stat st;
  if (dir >= 0 && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return folderVerdict(dir, st.st_uid);
  return folderVerdict(dir, std::nullopt);
}

bool readFolderFacts(int dir, AccessFacts& facts, AccessVerdict& failed) {
  return readLookedAtFacts(dir, facts, failed);
}

bool readLookedAtFacts(int dir, AccessFacts& facts, AccessVerdict& failed) {
  struct stat st;
  if (dir < 0 || ::fstat(dir, &st) != 0) {
    failed = accessFailure(dir < 0 ? EBADF : errno);
    return false;
  }
  facts = {st.st_uid, st.st_gid, static_cast<std::uint32_t>(st.st_mode & 07777), std::nullopt};
  struct statvfs fs;
  facts.fixed = ::fstatvfs(dir, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0 ? Fixed::Mount : folderMarks(dir);
  return readList(dir, facts, failed);
}

AccessBar personBar(const Person& who, const AccessFacts& folder, const AccessFacts* file, bool writes) {
  const bool root = who.uid == 0u;
  if (file != nullptr) {
    // Neither written nor moved over nor removed, whoever asks.
    if (file->fixed == Fixed::Immutable) return AccessBar::Immutable;
    if (file->fixed == Fixed::AppendOnly) return AccessBar::AppendOnly;
    if (writes && file->fixed == Fixed::Mount) return AccessBar::Mount;
    if (writes && !root && (grantedTo(*file, who) >> kWrite & 1) == 0) return AccessBar::ReadOnly;
  }
  // Making, replacing or removing a name: writing and searching the folder, one request.
  const bool may = root || (grantedTo(folder, who) >> (kWrite | kExecute) & 1) != 0;
  const FolderFacts facts{folder.uid, folder.mode, folder.fixed, may ? 0 : EACCES};
  return folderBar(facts, root, who.uid.value_or(~std::uint32_t{0}),
                   file != nullptr ? std::optional(file->uid) : std::nullopt);
}

bool personMayChange(const Person& who, const AccessFacts& folder, const AccessFacts* file) {
  if (who.uid == 0u) return true;
  if (file == nullptr) {
    switch (personBar(who, folder, nullptr, true)) {
      case AccessBar::None:
      case AccessBar::FolderMount:
      case AccessBar::FolderImmutable:
      case AccessBar::FolderAppendOnly:
        return true;
      default:
        return false;
    }
  }
  if ((grantedTo(folder, who) >> kExecute & 1) == 0) return false;
  if (file->fixed != Fixed::No || who.uid == file->uid) return true;
  return (grantedTo(*file, who) >> kWrite & 1) != 0;
}

Told userMayChange(std::uint32_t uid, const std::optional<std::vector<std::uint32_t>>& groups,
                   const AccessFacts& folder, const AccessFacts* file) {
  const std::vector<Person> mayBe =
      groups ? std::vector<Person>{{uid, *groups}} : groupMixes(uid, groupsIn({&folder, file}, {}));
  const std::optional<bool> may =
      sameFor(mayBe, [&](const Person& who) { return personMayChange(who, folder, file); });
  return !may ? Told::Untold : *may ? Told::Yes : Told::No;
}

std::uint32_t actingUser() { return ::geteuid(); }
