#include <gtest/gtest.h>

#include <cerrno>

#include "sys_access.h"

namespace {

constexpr std::uint32_t kAlice = 1001, kBob = 1002, kTeam = 2000, kAliceGroup = 1001, kReader = 1003,
                        kOps = 3000, kQa = 3001, kBobGroup = 1002, kReaderGroup = 1003;
// A user no account file lists (a directory service's): his groups cannot be told.
constexpr std::uint32_t kUnlisted = 47001;

// The writer's facts, where the account files do not list `user`.
WriterFacts unlisting(WriterFacts writer, std::uint32_t user) {
  writer.unlisted.push_back(user);
  return writer;
}

AccessFacts plainFile(std::uint32_t owner, std::uint32_t group, std::uint32_t mode,
                      std::optional<std::vector<AclEntry>> acl = std::nullopt) {
  return {owner, group, mode, std::move(acl)};
}

AccessFacts fixedAs(AccessFacts facts, Fixed fixed) {
  facts.fixed = fixed;
  return facts;
}

// On a file system that keeps no access lists.
AccessFacts withoutLists(AccessFacts facts) {
  facts.keepsLists = false;
  return facts;
}

// The writer, to whom the system's check answers `err` for write.
WriterFacts refused(WriterFacts writer, int err) {
  writer.writeRefused = err;
  writer.rights &= ~kWrite;
  return writer;
}

// Alice writes: in the team, her own group her new files' group.
WriterFacts aliceWrites(unsigned rights, std::vector<std::uint32_t> ownerGroups = {}) {
  WriterFacts w;
  w.uid = kAlice;
  w.defaultGroup = kAliceGroup;
  w.rights = rights;
  w.ownerGroups = std::move(ownerGroups);
  return w;
}

// What one may do who may make each request within each of `rights`, from one entry each.
Requests eachOf(std::initializer_list<unsigned> rights) {
  Requests out = 0;
  for (const unsigned r : rights) out |= requestsWithin(r);
  return out;
}

std::vector<AclEntry> listOf(unsigned user, std::vector<AclEntry> named, unsigned group, unsigned mask,
                             unsigned other) {
  std::vector<AclEntry> out{{kAclUserObj, static_cast<std::uint16_t>(user), 0xFFFFFFFF}};
  out.insert(out.end(), named.begin(), named.end());
  out.push_back({kAclGroupObj, static_cast<std::uint16_t>(group), 0xFFFFFFFF});
  out.push_back({kAclMask, static_cast<std::uint16_t>(mask), 0xFFFFFFFF});
  out.push_back({kAclOther, static_cast<std::uint16_t>(other), 0xFFFFFFFF});
  return out;
}

// The plan gives the new file this owner, group, mode and list.
void expectPlan(const AccessPlan& plan, std::uint32_t owner, std::uint32_t group, std::uint32_t mode,
                const std::optional<std::vector<AclEntry>>& acl) {
  EXPECT_EQ(plan.owner, owner);
  EXPECT_EQ(plan.group, group);
  EXPECT_EQ(plan.mode, mode);
  EXPECT_EQ(plan.acl.has_value(), acl.has_value());
  if (acl && plan.acl) {
    EXPECT_EQ(aclBytes(*plan.acl), aclBytes(*acl));
  }
}

}  // namespace

// Each row: the file, the writer, whether the file itself is replaced; what the plan decides.
TEST(AccessPlans, NobodyGainsOrLosesOrTheWriteIsBarred) {
  WriterFacts root;
  root.root = true;
  WriterFacts member = aliceWrites(6);
  member.mayGiveGroup = true;
  const AclEntry readerRwx{kAclUser, 7, kReader};
  const auto memberFor = [&](std::vector<std::uint32_t> ownerGroups, unsigned rights = 6) {
    WriterFacts w = member;
    w.ownerGroups = std::move(ownerGroups);
    w.rights = rights;
    return w;
  };
  const WriterFacts outsider = aliceWrites(7, {kBob});
  // Alice outside the team, in a folder that gives new files the team's group; the reader is
  // in no group but his own.
  const auto outsideTeam = [&](std::vector<std::uint32_t> ownerGroups) {
    WriterFacts w = aliceWrites(6, std::move(ownerGroups));
    w.defaultGroup = kTeam;
    w.namedGroups = {{kReader, {kReaderGroup}}};
    return w;
  };
  struct Row {
    const char* what;
    AccessFacts old;
    WriterFacts writer;
    bool replacing;
    AccessBar bar;
    std::uint32_t owner, group, mode;
    std::optional<std::vector<AclEntry>> acl;
    unsigned lost = 0, gained = 0;
    std::vector<GroupChange> changes = {};
    std::vector<PersonChange> people = {};
  } rows[] = {
      {"root keeps all", plainFile(kBob, kTeam, 0640), root, true, AccessBar::None, kBob, kTeam, 0640, {}},
      {"a mode nobody may write, root too", plainFile(kBob, kTeam, 0440), root, true,
       AccessBar::ReadOnlyToAll, kBob, kTeam, 0440, {}},
      {"a companion of such a document", plainFile(kAlice, kTeam, 0444), aliceWrites(4), false,
       AccessBar::None, kAlice, kAliceGroup, 0444, {}},
      {"the writer may not write it", plainFile(kBob, kTeam, 0640), aliceWrites(4), true, AccessBar::ReadOnly,
       kBob, kTeam, 0640, {}},
      {"the owner writes in a group of his", plainFile(kAlice, kTeam, 0664), member, true, AccessBar::None,
       kAlice, kTeam, 0664, {}},
      {"the owner in the group keeps his rights by it", plainFile(kBob, kTeam, 0664),
       [&] { WriterFacts w = member; w.ownerGroups = {kBob, kTeam}; return w; }(), true, AccessBar::None,
       kAlice, kTeam, 0664, {}},
      {"the owner outside the group gets an entry", plainFile(kBob, kTeam, 0660),
       [&] { WriterFacts w = member; w.ownerGroups = {kBob}; return w; }(), true, AccessBar::None, kAlice,
       kTeam, 0660, listOf(6, {{kAclUser, 6, kBob}}, 6, 6, 0)},
      {"a new list's mask covers the owner's rights", plainFile(kBob, kTeam, 0740),
       [&] { WriterFacts w = member; w.rights = 4; return w; }(), false, AccessBar::None, kAlice, kTeam,
       0470, listOf(4, {{kAclUser, 7, kBob}}, 4, 7, 0)},
      // A mask widened for the owner's entry lets through no more of any other entry than it did.
      {"a mask that another entry would pass", plainFile(kBob, kTeam, 0760, listOf(7, {readerRwx}, 6, 6, 0)),
       member, true, AccessBar::None, kAlice, kTeam, 0670,
       listOf(6, {{kAclUser, 7, kBob}, {kAclUser, 6, kReader}}, 6, 7, 0)},
      {"a set-user-id bit is not the writer's", plainFile(kBob, kTeam, 04664),
       [&] { WriterFacts w = member; w.ownerGroups = {kTeam}; return w; }(), true, AccessBar::None, kAlice,
       kTeam, 0664, {}},
      {"a group that made no difference", plainFile(kAlice, kTeam, 0644), aliceWrites(6), true,
       AccessBar::None, kAlice, kAliceGroup, 0644, {}},
      {"a group whose members would lose write", plainFile(kAlice, kTeam, 0664), aliceWrites(6), true,
       AccessBar::GroupWouldChange, kAlice, kTeam, 0664, {}, kWrite, 0},
      {"a group whose members would gain read", plainFile(kAlice, kTeam, 0604), aliceWrites(6), true,
       AccessBar::GroupWouldChange, kAlice, kTeam, 0604, {}, 0, kRead},
      {"members of a named group too would lose the group's rights",
       plainFile(kAlice, kTeam, 0640, listOf(6, {{kAclGroup, 0, kOps}}, 4, 4, 4)), aliceWrites(6), true,
       AccessBar::GroupWouldChange, kAlice, kTeam, 0640, {}, 0, 0,
       {{kTeam, {}, true, 0, 0}, {kTeam, kOps, false, kRead, 0}, {kAliceGroup, {}, true, 0, 0},
        {kAliceGroup, kOps, false, 0, kRead}}},
      // What holds the file as it is, and not its permissions, bars it: root too.
      {"a read-only mount", fixedAs(plainFile(kBob, kTeam, 0666), Fixed::Mount), root, true, AccessBar::Mount,
       kBob, kTeam, 0666, {}},
      {"a read-only mount, as the check answers it", plainFile(kBob, kTeam, 0666), refused(member, EROFS), true,
       AccessBar::Mount, kBob, kTeam, 0666, {}},
      {"a read-only mount before a mode nobody may write", fixedAs(plainFile(kBob, kTeam, 0444), Fixed::Mount),
       root, true, AccessBar::Mount, kBob, kTeam, 0444, {}},
      {"an immutable file", fixedAs(plainFile(kBob, kTeam, 0666), Fixed::Immutable), root, true,
       AccessBar::Immutable, kBob, kTeam, 0666, {}},
      {"an immutable file, as the check answers it", plainFile(kBob, kTeam, 0666), refused(member, EPERM), true,
       AccessBar::Immutable, kBob, kTeam, 0666, {}},
      {"an append-only file the check lets him write", fixedAs(plainFile(kBob, kTeam, 0666), Fixed::AppendOnly),
       memberFor({kTeam}), true, AccessBar::AppendOnly, kBob, kTeam, 0666, {}},
      {"an append-only file, root too", fixedAs(plainFile(kBob, kTeam, 0666), Fixed::AppendOnly), root, true,
       AccessBar::AppendOnly, kBob, kTeam, 0666, {}},
      {"a companion of an immutable document", fixedAs(plainFile(kAlice, kTeam, 0644), Fixed::Immutable),
       aliceWrites(6), false, AccessBar::None, kAlice, kAliceGroup, 0644, {}},
      {"the permissions' own refusal", plainFile(kBob, kTeam, 0644), refused(member, EACCES), true,
       AccessBar::ReadOnly, kBob, kTeam, 0644, {}},
      // Where the old owner would need an entry, a file system without lists refuses.
      {"no lists for an owner outside the group", withoutLists(plainFile(kBob, kTeam, 0660)), memberFor({kBob}),
       true, AccessBar::OwnerNeedsList, kBob, kTeam, 0660, {}, kRead | kWrite, 0},
      {"no lists for an owner who would gain", withoutLists(plainFile(kBob, kTeam, 0466)), memberFor({kBob}),
       true, AccessBar::OwnerNeedsList, kBob, kTeam, 0466, {}, 0, kWrite},
      {"no lists for a companion", withoutLists(plainFile(kBob, kTeam, 0640)), memberFor({kBob, kTeam}, 4), false,
       AccessBar::OwnerNeedsList, kBob, kTeam, 0640, {}, kWrite, 0},
      {"no lists needed for an owner in the group", withoutLists(plainFile(kBob, kTeam, 0664)),
       memberFor({kBob, kTeam}), true, AccessBar::None, kAlice, kTeam, 0664, {}},
      // The writer's own entry no longer counts once the file is his.
      {"a list naming the writer", plainFile(kBob, kTeam, 0760, listOf(7, {{kAclUser, 7, kAlice}}, 4, 6, 0)),
       memberFor({kBob}), true, AccessBar::None, kAlice, kTeam, 0670, listOf(6, {{kAclUser, 7, kBob}}, 4, 7, 0)},
      // A named group decides what its members in the old group, or in the writer's, have.
      {"a named group on a document anyone may write",
       plainFile(kBob, kTeam, 0666, listOf(6, {{kAclGroup, 4, kOps}}, 6, 6, 6)), aliceWrites(6, {kBob}), true,
       AccessBar::GroupWouldChange, kBob, kTeam, 0666, {}, 0, 0,
       {{kTeam, {}, true, 0, 0}, {kTeam, kOps, false, kWrite, 0}, {kAliceGroup, {}, true, 0, 0},
        {kAliceGroup, kOps, false, 0, kWrite}}},
      {"two named groups",
       plainFile(kBob, kTeam, 0666, listOf(6, {{kAclGroup, 4, kOps}, {kAclGroup, 6, kQa}}, 6, 6, 6)),
       aliceWrites(6, {kBob}), true, AccessBar::GroupWouldChange, kBob, kTeam, 0666, {}, 0, 0,
       {{kTeam, {}, true, 0, 0}, {kTeam, kOps, true, kWrite, 0}, {kTeam, kQa, true, 0, 0},
        {kAliceGroup, {}, true, 0, 0}, {kAliceGroup, kOps, true, 0, kWrite}, {kAliceGroup, kQa, true, 0, 0}}},
      {"a set-group-id bit goes only with its group", plainFile(kBob, kBob, 02777), outsider, true,
       AccessBar::None, kAlice, kAliceGroup, 0777, {}},
      {"a set-group-id bit stays with its group", plainFile(kBob, kTeam, 02664), memberFor({kTeam}), true,
       AccessBar::None, kAlice, kTeam, 02664, {}},
      // Each of these passed a plan with one fault of its own.
      {"an owner with fewer rights than others", plainFile(kBob, kTeam, 0466), memberFor({kBob}), true,
       AccessBar::None, kAlice, kTeam, 0666, listOf(6, {{kAclUser, 4, kBob}}, 6, 6, 6)},
      {"a mask narrower than the group entry",
       plainFile(kBob, kTeam, 0760, listOf(7, {{kAclUser, 6, kAlice}}, 7, 6, 0)), memberFor({kBob}), true,
       AccessBar::None, kAlice, kTeam, 0670, listOf(6, {{kAclUser, 7, kBob}}, 6, 7, 0)},
      {"an owner in a named group", plainFile(kBob, kTeam, 0660, listOf(6, {{kAclGroup, 6, kOps}}, 6, 6, 0)),
       memberFor({kBob, kOps}), true, AccessBar::None, kAlice, kTeam, 0660,
       listOf(6, {{kAclGroup, 6, kOps}}, 6, 6, 0)},
      {"a 0460 document written by a group member", plainFile(kBob, kTeam, 0460), memberFor({kBob}), true,
       AccessBar::None, kAlice, kTeam, 0660, listOf(6, {{kAclUser, 4, kBob}}, 6, 6, 0)},
      {"a group entry wider than the mask", plainFile(kAlice, kTeam, 0644, listOf(6, {}, 6, 4, 4)),
       aliceWrites(6), true, AccessBar::None, kAlice, kAliceGroup, 0644, listOf(6, {}, 6, 4, 4)},
      {"the owner's entry beyond the mask", plainFile(kBob, kTeam, 0640, listOf(6, {{kAclUser, 6, kBob}}, 4, 4, 0)),
       memberFor({kBob}, 4), false, AccessBar::None, kAlice, kTeam, 0460,
       listOf(4, {{kAclUser, 6, kBob}}, 4, 6, 0)},
      // As the kernel judges: a list whose mask is empty is not consulted, and a request is
      // granted by one entry.
      // A list that does not count: each entry narrowed to what its user really gets, by the
      // mode, before the owner's entry makes it count.
      {"an empty mask: a named user keeps the others' rights he had",
       plainFile(kBob, kTeam, 0606, listOf(6, {{kAclUser, 0, kReader}}, 0, 0, 6)), outsideTeam({kBob, kTeam}), true,
       AccessBar::None, kAlice, kTeam, 0666, listOf(6, {{kAclUser, 6, kBob}, {kAclUser, 6, kReader}}, 0, 6, 6)},
      {"an empty mask over a named user's rw",
       plainFile(kBob, kTeam, 0606, listOf(6, {{kAclUser, 6, kReader}}, 0, 0, 6)), outsideTeam({kBob, kTeam}), true,
       AccessBar::None, kAlice, kTeam, 0666, listOf(6, {{kAclUser, 6, kBob}, {kAclUser, 6, kReader}}, 0, 6, 6)},
      {"an empty mask over a named user the group shuts out",
       plainFile(kBob, kTeam, 0606, listOf(6, {{kAclUser, 6, kReader}}, 0, 0, 6)),
       [&] { WriterFacts w = outsideTeam({kBob, kTeam}); w.namedGroups = {{kReader, {kReaderGroup, kTeam}}}; return w; }(),
       true, AccessBar::None, kAlice, kTeam, 0666, listOf(6, {{kAclUser, 6, kBob}, {kAclUser, 0, kReader}}, 0, 6, 6)},
      {"an empty mask, the owner outside the group",
       plainFile(kBob, kTeam, 0606, listOf(6, {{kAclUser, 0, kReader}}, 0, 0, 6)), outsideTeam({kBob}), true,
       AccessBar::None, kAlice, kTeam, 0606, listOf(6, {{kAclUser, 0, kReader}}, 0, 0, 6)},
      {"an empty mask that the owner's entry would open to the group",
       plainFile(kBob, kTeam, 0606, listOf(6, {}, 4, 0, 6)), outsideTeam({kBob, kTeam}), true,
       AccessBar::None, kAlice, kTeam, 0666, listOf(6, {{kAclUser, 6, kBob}}, 0, 6, 6)},
      {"an empty mask over a named group's entry",
       plainFile(kBob, kTeam, 0606, listOf(6, {{kAclGroup, 4, kOps}}, 4, 0, 6)), outsideTeam({kBob, kTeam}), true,
       AccessBar::None, kAlice, kTeam, 0666, listOf(6, {{kAclUser, 6, kBob}}, 0, 6, 6)},
      // Root may do anything to any file: he needs no entry, and loses nothing.
      {"a document of root's", plainFile(0, kTeam, 0660), memberFor({}), true, AccessBar::None, kAlice, kTeam,
       0660, {}},
      {"a document of root's where lists are not kept", withoutLists(plainFile(0, kTeam, 0640)), memberFor({}, 4),
       false, AccessBar::None, kAlice, kTeam, 0440, {}},
      {"an owner who reads by one group and writes by another",
       plainFile(kBob, kTeam, 0660, listOf(6, {{kAclGroup, 4, kOps}}, 2, 6, 0)), memberFor({kBob, kTeam, kOps}),
       true, AccessBar::None, kAlice, kTeam, 0660,
       listOf(6, {{kAclUser, 6, kBob}, {kAclGroup, 4, kOps}}, 2, 6, 0)},
      {"a writer who reads by one group and writes by another",
       plainFile(kBob, kTeam, 0660, listOf(6, {{kAclGroup, 4, kOps}, {kAclGroup, 2, kQa}}, 0, 6, 0)),
       [&] { WriterFacts w = memberFor({kBob}); w.granted = eachOf({kRead, kWrite}); return w; }(), true,
       AccessBar::SomeoneWouldChange, kBob, kTeam, 0660, {}, 0, 0, {},
       {{kAlice, {}, 0, 0, 0, kRead | kWrite}}},
      // An owner the account files do not list: as one of everyone else he would keep read and
      // write, in the team only read; an entry of his own keeps them, whatever his groups.
      {"an owner no account file lists keeps his rights by an entry",
       plainFile(kUnlisted, kTeam, 0666, listOf(6, {{kAclUser, 6, kAlice}}, 4, 6, 6)),
       unlisting(memberFor({}), kUnlisted), true, AccessBar::None, kAlice, kTeam, 0666,
       listOf(6, {{kAclUser, 6, kUnlisted}}, 4, 6, 6)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const AccessPlan plan = planAccess(r.old, r.writer, r.replacing);
    EXPECT_EQ(plan.verdict.bar, r.bar);
    if (r.bar != AccessBar::None) {
      EXPECT_EQ(plan.verdict.lost, r.lost);
      EXPECT_EQ(plan.verdict.gained, r.gained);
      EXPECT_EQ(plan.verdict.changes, r.changes);
      EXPECT_EQ(plan.verdict.people, r.people);
      continue;
    }
    expectPlan(plan, r.owner, r.group, r.mode, r.acl);
  }
}

TEST(AccessPlans, ListsReadAsTheKernelWritesThem) {
  const std::vector<AclEntry> entries = listOf(6, {{kAclUser, 6, kBob}, {kAclUser, 4, kAlice}}, 4, 6, 0);
  const std::string bytes = aclBytes(entries);
  ASSERT_EQ(bytes.size(), 4u + 8u * entries.size());
  const auto read = parseAcl(bytes);
  ASSERT_TRUE(read.has_value());
  // Ordered by tag, then id, as the kernel wants them.
  EXPECT_EQ((*read)[1], (AclEntry{kAclUser, 4, kAlice}));
  EXPECT_EQ(aclBytes(*read), bytes);
  EXPECT_FALSE(parseAcl(std::string("\x01\0\0\0", 4)).has_value());
  EXPECT_FALSE(parseAcl(bytes.substr(0, bytes.size() - 1)).has_value());
}

// Each row: a companion that is there, the writer's facts for it, its document and the writer's
// facts for that; what the plan of a new file in the companion's place decides. It keeps its
// owner and gives nobody more than both files give him.
TEST(AccessPlans, ACompanionGivesNobodyMoreThanItAndItsDocumentGive) {
  WriterFacts root;
  root.root = true;
  root.mayGiveGroup = true;
  // Bob writes his own files: in the team, his own group his new files' group.
  WriterFacts bob;
  bob.uid = kBob;
  bob.defaultGroup = kTeam;
  bob.mayGiveGroup = true;
  bob.rights = 6;
  const auto bobIn = [&](bool mayGiveGroup) {
    WriterFacts w = bob;
    w.mayGiveGroup = mayGiveGroup;
    return w;
  };
  // Alice, a member of the team, with `rights` on the file, whose owner is in `ownerGroups`.
  const auto member = [&](unsigned rights, std::vector<std::uint32_t> ownerGroups) {
    WriterFacts w = aliceWrites(rights, std::move(ownerGroups));
    w.mayGiveGroup = true;
    w.defaultGroup = kTeam;
    return w;
  };
  const auto memberOutside = [&](unsigned rights, std::vector<std::uint32_t> ownerGroups) {
    WriterFacts w = member(rights, std::move(ownerGroups));
    w.mayGiveGroup = false;
    return w;
  };
  struct Row {
    const char* what;
    AccessFacts companion;
    WriterFacts onCompanion;
    AccessFacts document;
    WriterFacts onDocument;
    AccessBar bar;
    std::uint32_t owner, group, mode;
    std::optional<std::vector<AclEntry>> acl;
    unsigned lost = 0;
    std::vector<PersonChange> people = {};
    CompanionText text = CompanionText::Record;
    std::uint32_t named = 0;  // whom a bar names
  } rows[] = {
      {"a companion as vorn made it", plainFile(kBob, kTeam, 0664), bob, plainFile(kBob, kTeam, 0664), bob,
       AccessBar::None, kBob, kTeam, 0664, {}},
      {"its document tightened since", plainFile(kBob, kTeam, 0664), bob, plainFile(kBob, kTeam, 0600), bob,
       AccessBar::None, kBob, kTeam, 0600, {}},
      {"its document's list tightened since", plainFile(kBob, kTeam, 0664), bob,
       plainFile(kBob, kTeam, 0664, listOf(6, {{kAclUser, 0, kReader}}, 6, 6, 4)), bob, AccessBar::None, kBob,
       kTeam, 0664, listOf(6, {{kAclUser, 0, kReader}}, 6, 6, 4)},
      {"a private file renamed to a companion", plainFile(kBob, kBobGroup, 0600), bob, plainFile(kBob, kTeam, 0664),
       bob, AccessBar::None, kBob, kBobGroup, 0600, {}},
      {"a private file of another group, its document wider", plainFile(kBob, kBobGroup, 0640), bob,
       plainFile(kBob, kTeam, 0664), bob, AccessBar::None, kBob, kBobGroup, 0640, {}},
      {"a shared file renamed to a companion of a private document", plainFile(kBob, kBobGroup, 0644), bob,
       plainFile(kBob, kTeam, 0600), bob, AccessBar::None, kBob, kTeam, 0600, {}},
      // A text kept (the dialogue) stays its owner's own.
      {"root's private file renamed to a user's companion", plainFile(0, 0, 0600), root,
       plainFile(kAlice, kAliceGroup, 0644), root, AccessBar::None, 0, 0, 0600, {}, 0, {}, CompanionText::Kept},
      {"root keeps a user's companion his, the others' within what the document gives them",
       plainFile(kBob, kBobGroup, 0640), root, plainFile(kAlice, kTeam, 0664), root, AccessBar::None, kBob,
       kBobGroup, 0640, {}, 0, {}, CompanionText::Kept},
      {"root keeps a reader's companion his, and his bits: else nobody could write it again",
       plainFile(kBob, kBobGroup, 0644), root, plainFile(kAlice, kTeam, 0644), root, AccessBar::None, kBob,
       kBobGroup, 0644, {}, 0, {}, CompanionText::Kept},
      // A record is judged as its owner: root's goes to the document's owner, who could write the
      // document, whoever else's file stood there.
      {"root's record over a reader's file", plainFile(kBob, kBobGroup, 0644), root,
       plainFile(kAlice, kTeam, 0644), root, AccessBar::None, kAlice, kTeam, 0644, {}},
      {"root's record over his own private file", plainFile(0, 0, 0600), root, plainFile(kAlice, kAliceGroup, 0644),
       root, AccessBar::None, 0, 0, 0600, {}},
      {"root's record of his own document over a member's private file", plainFile(kBob, kBobGroup, 0600), root,
       plainFile(0, 0, 0644), root, AccessBar::None, 0, kBobGroup, 0640, listOf(6, {{kAclUser, 4, kBob}}, 0, 4, 0)},
      // A text kept whose owner the document does not let read it: no new file can leave him his
      // own text without giving him the document's, or giving his to another.
      {"root appends to a member's dialogue the document does not let him read", plainFile(kBob, kBobGroup, 0600),
       root, plainFile(kAlice, kTeam, 0600), root, AccessBar::OwnerCannotRead, kBob, kBobGroup, 0600, {}, 0, {},
       CompanionText::Kept, kBob},
      {"a member appends to a colleague's dialogue the document does not let him read",
       plainFile(kReader, kReaderGroup, 0644), member(4, {kReaderGroup}), plainFile(kBob, kTeam, 0660),
       member(6, {kBob, kTeam}), AccessBar::OwnerCannotRead, kReader, kReaderGroup, 0644, {}, 0, {},
       CompanionText::Kept, kReader},
      // One no account file lists is judged in every group he may be in: the document's access,
      // which the kernel gives him by his true groups, or nothing on a guess.
      {"root's record over a shared file of one no account file lists",
       plainFile(kUnlisted, kTeam, 0644), unlisting(root, kUnlisted), plainFile(kBob, kTeam, 0604), root,
       AccessBar::None, kBob, kTeam, 0604, {}},
      {"root's record over a private file of one no account file lists, whom his groups may shut out",
       plainFile(kUnlisted, kTeam, 0600), unlisting(root, kUnlisted), plainFile(kBob, kTeam, 0604), root,
       AccessBar::None, kBob, kTeam, 0600, {}},
      {"a member's record over the file of one no account file lists, whom his groups may let write",
       plainFile(kUnlisted, kUnlisted, 0644), unlisting(member(4, {}), kUnlisted), plainFile(kBob, kTeam, 0664),
       member(6, {kBob, kTeam}), AccessBar::None, kAlice, kTeam, 0664, {}},
      {"root appends to a dialogue of one no account file lists, whom his groups may shut out",
       plainFile(kUnlisted, kUnlisted, 0600), unlisting(root, kUnlisted), plainFile(kBob, kTeam, 0640), root,
       AccessBar::GroupsUnknown, kUnlisted, kUnlisted, 0600, {}, 0, {}, CompanionText::Kept, kUnlisted},
      // His own text stays his to write: a member's new dialogue leaves it him by an entry where
      // his groups are known, and is refused where they decide it.
      {"a member appends to a colleague's dialogue, who keeps his write by an entry",
       plainFile(kReader, kTeam, 0640), member(4, {kReaderGroup, kTeam}), plainFile(kBob, kTeam, 0664),
       member(6, {kBob, kTeam}), AccessBar::None, kAlice, kTeam, 0660, listOf(6, {{kAclUser, 6, kReader}}, 4, 6, 0),
       0, {}, CompanionText::Kept},
      {"a member appends to the dialogue of one no account file lists, in the team by his process",
       plainFile(kUnlisted, kTeam, 0640), unlisting(member(4, {}), kUnlisted), plainFile(kBob, kTeam, 0664),
       member(6, {kBob, kTeam}), AccessBar::GroupsUnknown, kUnlisted, kTeam, 0640, {}, 0, {},
       CompanionText::Kept, kUnlisted},
      {"a member appends to the 0664 dialogue of one no account file lists, who may be outside the team",
       plainFile(kUnlisted, kTeam, 0664), unlisting(member(6, {}), kUnlisted), plainFile(kBob, kTeam, 0664),
       member(6, {kBob, kTeam}), AccessBar::GroupsUnknown, kUnlisted, kTeam, 0664, {}, 0, {},
       CompanionText::Kept, kUnlisted},
      // A round file is written anew at every step, never in place: nobody is owed write on the
      // one it replaces, and the document's access is taken with no entry for its earlier owner.
      {"a member's round file over the owner's, which only she might write", plainFile(kBob, kTeam, 0644),
       member(4, {kBob, kTeam}), plainFile(kBob, kTeam, 0664), member(6, {kBob, kTeam}), AccessBar::None, kAlice,
       kTeam, 0664, {}, 0, {}, CompanionText::Record},
      {"a member's round file over the owner's private one", plainFile(kBob, kBobGroup, 0600),
       memberOutside(0, {kBob, kTeam}), plainFile(kBob, kTeam, 0664), member(6, {kBob, kTeam}), AccessBar::None,
       kAlice, kTeam, 0640, listOf(6, {{kAclUser, 4, kBob}}, 0, 4, 0), 0, {}, CompanionText::Record},
      // The writer may read and write what he wrote: the file is his, and he may set its mode. A
      // record's earlier owner keeps reading it: nobody but its owner writes a record in place.
      {"a member writes a companion narrower than its document", plainFile(kBob, kTeam, 0640),
       member(4, {kBob, kTeam}), plainFile(kBob, kTeam, 0664), member(6, {kBob, kTeam}), AccessBar::None, kAlice,
       kTeam, 0640, {}},
      {"a member writes the owner's private companion", plainFile(kBob, kBobGroup, 0600),
       memberOutside(0, {kBob, kTeam}), plainFile(kBob, kTeam, 0664), member(6, {kBob, kTeam}), AccessBar::None,
       kAlice, kTeam, 0640, listOf(6, {{kAclUser, 4, kBob}}, 0, 4, 0)},
      {"a companion its owner made 0644", plainFile(kBob, kTeam, 0644), member(4, {kBob, kTeam}),
       plainFile(kBob, kTeam, 0664), member(6, {kBob, kTeam}), AccessBar::None, kAlice, kTeam, 0664, {}},
      // A removal's record takes the document's write, which its undo gives back; the record it
      // replaces, which may carry an earlier text, narrows only who may read it.
      {"a removal's record over an earlier record only its owner writes", plainFile(kBob, kTeam, 0644), bob,
       plainFile(kBob, kTeam, 0664), bob, AccessBar::None, kBob, kTeam, 0664, {}, 0, {}, CompanionText::Removal},
      {"a removal's record over a private earlier record, whose text it may carry",
       plainFile(kBob, kTeam, 0600), bob, plainFile(kBob, kTeam, 0664), bob, AccessBar::None, kBob, kTeam, 0600,
       {}, 0, {}, CompanionText::Removal},
      // Owning a file lets its owner change its mode: root keeps a companion's owner only where
      // the document lets him read it, and else gives it to the document's owner.
      {"root, and a member's private file at a private document's companion", plainFile(kBob, kBobGroup, 0600),
       root, plainFile(kAlice, kTeam, 0600), root, AccessBar::None, kAlice, kTeam, 0600, {}},
      {"root, and a member's file at the companion of a document he may only write",
       plainFile(kBob, kBobGroup, 0640), [&] { WriterFacts w = root; w.ownerGroups = {kBobGroup, kTeam}; return w; }(),
       plainFile(kAlice, kTeam, 0620), root, AccessBar::None, kAlice, kTeam, 0620, {}},
      {"root, and a member's file where no list can leave him only what both give",
       withoutLists(plainFile(kBob, kBobGroup, 0640)), root, withoutLists(plainFile(kAlice, kTeam, 0602)),
       root, AccessBar::None, kAlice, kTeam, 0602, {}},
      {"root, and a member's file where no list can leave him what both give to a removal's record",
       withoutLists(plainFile(kBob, kBobGroup, 0640)), root, withoutLists(plainFile(kAlice, kTeam, 0606)),
       root, AccessBar::SomeoneWouldChange, kAlice, kBobGroup, 0600, {}, 0, {{kBob, {}, kRead | kWrite, 0, 0, 0}},
       CompanionText::Removal},
      // Root may do anything to any file: he needs no entry, and loses nothing.
      {"a member writes root's file at a companion", plainFile(0, 0, 0600), memberOutside(0, {}),
       plainFile(kBob, kTeam, 0664), member(6, {kBob, kTeam}), AccessBar::None, kAlice, kTeam, 0600, {}},
      {"a member writes root's file at a companion, where lists are not kept",
       withoutLists(plainFile(0, 0, 0600)), memberOutside(0, {}), withoutLists(plainFile(kBob, kTeam, 0664)),
       member(6, {kBob, kTeam}), AccessBar::None, kAlice, kTeam, 0600, {}},
      {"a group the writer cannot give", plainFile(kBob, kOps, 0640), memberOutside(4, {kBob, kTeam}),
       plainFile(kBob, kTeam, 0664), member(6, {kBob, kTeam}), AccessBar::GroupWouldChange, kBob, kOps, 0640, {},
       kRead},
      {"no lists for the earlier owner", withoutLists(plainFile(kBob, kTeam, 0640)), member(4, {kBob}),
       withoutLists(plainFile(kBob, kTeam, 0664)), member(6, {kBob}), AccessBar::OwnerNeedsList, kBob, kTeam, 0640,
       {}, kRead},
      {"a user's entry of a list not consulted, narrowed when it counts",
       plainFile(kBob, kTeam, 0604, listOf(6, {{kAclUser, 6, kReader}}, 0, 0, 4)), member(4, {kBob, kTeam}),
       plainFile(kBob, kTeam, 0664), member(6, {kBob, kTeam}), AccessBar::None, kAlice, kTeam, 0644,
       listOf(6, {{kAclUser, 4, kBob}, {kAclUser, 4, kReader}}, 0, 4, 4)},
      {"a group's entry of a list not consulted, which its members' others' rights replace",
       plainFile(kBob, kTeam, 0604, listOf(6, {{kAclGroup, 6, kOps}}, 0, 0, 4)), member(4, {kBob, kTeam}),
       plainFile(kBob, kTeam, 0664), member(6, {kBob, kTeam}), AccessBar::None, kAlice, kTeam, 0644,
       listOf(6, {{kAclUser, 4, kBob}}, 0, 4, 4)},
      // A colleague's dialogue whose mask holds back a named user's write, in the document's
      // owner's round: each entry narrowed to what it grants before the mask widens for him.
      {"a named entry beyond a narrower mask, in the document owner's round",
       plainFile(kBob, kTeam, 0640, listOf(6, {{kAclUser, 6, kReader}}, 6, 4, 0)),
       [&] { WriterFacts w = member(4, {kBob, kTeam}); w.namedGroups = {{kReader, {kReaderGroup, kTeam}}}; return w; }(),
       plainFile(kAlice, kTeam, 0660), member(6, {}), AccessBar::None, kAlice, kTeam, 0660, {}},
      {"a user the document shuts out, on a companion without a list", plainFile(kBob, kTeam, 0604), bob,
       plainFile(kBob, kTeam, 0664, listOf(6, {{kAclUser, 0, kReader}}, 6, 6, 4)), bob, AccessBar::None, kBob,
       kTeam, 0644, listOf(6, {{kAclUser, 0, kReader}}, 0, 4, 4)},
      {"his own companion, which he made read-only", plainFile(kBob, kTeam, 0444), bob, plainFile(kBob, kTeam, 0664),
       bob, AccessBar::None, kBob, kTeam, 0664, {}},
      {"his own companion, his group given up", plainFile(kBob, kBobGroup, 0600), bobIn(false),
       plainFile(kBob, kTeam, 0664), bob, AccessBar::None, kBob, kTeam, 0600, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const AccessPlan plan = planCompanion(r.companion, r.onCompanion, r.document, r.onDocument, r.text);
    EXPECT_EQ(plan.verdict.bar, r.bar);
    if (r.bar != AccessBar::None) {
      EXPECT_EQ(plan.verdict.lost, r.lost);
      EXPECT_EQ(plan.verdict.people, r.people);
      if (r.named != 0) { EXPECT_EQ(plan.verdict.owner, r.named); }
      continue;
    }
    expectPlan(plan, r.owner, r.group, r.mode, r.acl);
  }
}

// What the kernel lets each one do: the owner by the owner's bits; a list whose mask is empty
// not at all; a request from one entry.
TEST(AccessPlans, GrantedAsTheKernelGrants) {
  const AccessFacts dormant = plainFile(kBob, kTeam, 0606, listOf(6, {{kAclUser, 0, kReader}}, 6, 0, 6));
  const AccessFacts two =
      plainFile(kBob, kTeam, 0660, listOf(6, {{kAclGroup, 4, kOps}, {kAclGroup, 2, kQa}}, 0, 6, 0));
  const struct {
    const char* what;
    AccessFacts file;
    Person who;
    Requests granted;
  } rows[] = {
      {"the owner", dormant, {kBob, {kTeam}}, requestsWithin(6)},
      {"a named user, the mask empty", dormant, {kReader, {}}, requestsWithin(6)},
      {"a named user in the group, the mask empty", dormant, {kReader, {kTeam}}, requestsWithin(0)},
      {"the group, its entry wider than the empty mask", dormant, {std::nullopt, {kTeam}}, requestsWithin(0)},
      {"one in two groups", two, {std::nullopt, {kOps, kQa}}, eachOf({kRead, kWrite})},
      {"one in the file's group, which gives nothing", two, {std::nullopt, {kTeam}}, requestsWithin(0)},
      {"one in none", two, {std::nullopt, {}}, requestsWithin(0)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(grantedTo(r.file, r.who), r.granted);
  }
}

// Each row: the folder, who writes (root, or his uid), the owner of the file replaced or removed
// (none: a new name); what the system would refuse, as its move and removal decide it.
TEST(AccessPlans, TheFolderDecidesAsTheKernelDoes) {
  constexpr std::uint32_t kCarl = 1004;
  const auto folder = [](std::uint32_t owner, std::uint32_t mode, Fixed fixed = Fixed::No, int refused = 0) {
    return FolderFacts{owner, mode, fixed, refused};
  };
  const FolderFacts shared = folder(kBob, 01777), open = folder(kBob, 0777);
  struct Row {
    const char* what;
    FolderFacts folder;
    bool root;
    std::optional<std::uint32_t> replaced;
    AccessBar bar;
  };
  const std::vector<Row> rows = {
      {"a sticky folder, neither the file nor the folder his", shared, false, kCarl, AccessBar::FolderSticky},
      {"a sticky folder, his file", shared, false, kAlice, AccessBar::None},
      {"a sticky folder, his folder", folder(kAlice, 01777), false, kCarl, AccessBar::None},
      {"a sticky folder, root", shared, true, kCarl, AccessBar::None},
      {"a sticky folder, a new name", shared, false, std::nullopt, AccessBar::None},
      {"a folder open to all, another's file", open, false, kCarl, AccessBar::None},
      {"a folder he may not write", folder(kBob, 0755, Fixed::No, EACCES), false, kCarl, AccessBar::FolderClosed},
      {"a folder he may not write, a new name", folder(kBob, 0755, Fixed::No, EACCES), false, std::nullopt,
       AccessBar::FolderClosed},
      {"a read-only mount", folder(kAlice, 0755, Fixed::Mount), true, kAlice, AccessBar::FolderMount},
      {"a read-only mount, as the check answers", folder(kAlice, 0755, Fixed::No, EROFS), false, std::nullopt,
       AccessBar::FolderMount},
      {"an immutable folder, root", folder(kAlice, 0755, Fixed::Immutable), true, std::nullopt,
       AccessBar::FolderImmutable},
      {"an immutable folder, as the check answers", folder(kAlice, 0755, Fixed::No, EPERM), false, kAlice,
       AccessBar::FolderImmutable},
      // A name can be made there, never moved from its temporary name to its own.
      {"an append-only folder, a new name, root", folder(kAlice, 0755, Fixed::AppendOnly), true, std::nullopt,
       AccessBar::FolderAppendOnly},
      {"an append-only folder, his file", folder(kAlice, 0755, Fixed::AppendOnly), false, kAlice,
       AccessBar::FolderAppendOnly},
      // The mark holds whatever the permissions say, sticky or closed.
      {"an immutable sticky folder", folder(kBob, 01777, Fixed::Immutable, EPERM), false, kCarl,
       AccessBar::FolderImmutable},
  };
  for (const Row& r : rows)
    EXPECT_EQ(folderBar(r.folder, r.root, r.root ? 0 : kAlice, r.replaced), r.bar) << r.what;
}

// Each row: a document of bob's, and the record of its removal that alice, who had `had` there,
// writes (her own file, which she may read and write). The record keeps whose the document was
// and what each person might do with it, whatever its mask says later.
TEST(AccessPlans, ARemovalsRecordOfAnothersKeepsWhoseTheDocumentWas) {
  constexpr std::uint32_t kEve = 1004, kCarol = 1005;
  const struct {
    const char* what;
    AccessFacts document;
    Requests had;
  } rows[] = {
      {"bob's 0644 document", plainFile(kBob, kTeam, 0644), requestsWithin(kRead)},
      {"a team's document with eve's entry, as a default list makes it",
       plainFile(kBob, kTeam, 0664, listOf(6, {{kAclUser, 6, kEve}}, 7, 6, 4)), requestsWithin(6)},
      {"a private document that names alice to read",
       plainFile(kBob, kTeam, 0640, listOf(6, {{kAclUser, 4, kAlice}}, 0, 4, 0)), requestsWithin(kRead)},
  };
  const std::vector<Person> people = {{kBob, {kTeam}}, {kCarol, {kTeam}}, {kEve, {}}, {std::nullopt, {}},
                                      {std::nullopt, {kTeam}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    AccessPlan plan;
    plan.owner = kAlice;
    plan.group = kTeam;
    plan.mode = r.document.mode | 0600;
    plan.acl = r.document.acl;
    if (plan.acl)
      for (AclEntry& e : *plan.acl)
        if (e.tag == kAclUserObj) e.perm |= 6;
    ASSERT_TRUE(carryDocument(plan, r.document, kAlice, {kAliceGroup, kTeam}, r.had));
    AccessFacts record = {plan.owner, plan.group, plan.mode, plan.acl};
    record.whose = kBob;
    // Its mask narrowed (a `chmod g-w` of the record): the owner's entry is still his.
    for (const bool narrowed : {false, true}) {
      SCOPED_TRACE(narrowed ? "its mask narrowed" : "as written");
      AccessFacts now = record;
      if (narrowed) {
        now.mode &= ~std::uint32_t{020};
        for (AclEntry& e : *now.acl)
          if (e.tag == kAclMask) e.perm &= 4;
      }
      const AccessFacts was = documentOfRecord(now);
      EXPECT_EQ(was.uid, kBob);
      EXPECT_EQ(grantedTo(was, {kBob, {kTeam}}), grantedTo(r.document, {kBob, {kTeam}}));
      EXPECT_EQ(grantedTo(was, {kAlice, {kAliceGroup, kTeam}}) & requestsWithin(4),
                r.had & requestsWithin(4));
      if (narrowed) continue;
      EXPECT_EQ(grantedTo(was, {kAlice, {kAliceGroup, kTeam}}), r.had);
      for (const Person& who : people) EXPECT_EQ(grantedTo(was, who), grantedTo(r.document, who));
    }
    // A claim that its list does not carry is none: the record stands for a document of its own.
    AccessFacts unclaimed = record;
    unclaimed.whose = kCarol;
    EXPECT_EQ(documentOfRecord(unclaimed).uid, kAlice);
  }
  // Where no list can carry it, the record claims nothing.
  AccessPlan plan;
  plan.owner = kAlice;
  plan.group = kTeam;
  plan.mode = 0664;
  EXPECT_FALSE(carryDocument(plan, withoutLists(plainFile(kBob, kTeam, 0664)), kAlice, {kTeam}, requestsWithin(6)));
  EXPECT_FALSE(plan.acl.has_value());
}
