#include <gtest/gtest.h>

#include <cerrno>

#include "sys_access.h"

namespace {

constexpr std::uint32_t kAlice = 1001, kBob = 1002, kTeam = 2000, kAliceGroup = 1001, kReader = 1003,
                        kOps = 3000, kQa = 3001;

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

std::vector<AclEntry> listOf(unsigned user, std::vector<AclEntry> named, unsigned group, unsigned mask,
                             unsigned other) {
  std::vector<AclEntry> out{{kAclUserObj, static_cast<std::uint16_t>(user), 0xFFFFFFFF}};
  out.insert(out.end(), named.begin(), named.end());
  out.push_back({kAclGroupObj, static_cast<std::uint16_t>(group), 0xFFFFFFFF});
  out.push_back({kAclMask, static_cast<std::uint16_t>(mask), 0xFFFFFFFF});
  out.push_back({kAclOther, static_cast<std::uint16_t>(other), 0xFFFFFFFF});
  return out;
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
      {"a mask that another entry would pass", plainFile(kBob, kTeam, 0760, listOf(7, {readerRwx}, 6, 6, 0)),
       member, true, AccessBar::OwnerWouldLose, kBob, kTeam, 0760, listOf(7, {readerRwx}, 6, 6, 0),
       kExecute},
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
       AccessBar::OwnerWouldLose, kBob, kTeam, 0760, {}, kExecute, 0},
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
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const AccessPlan plan = planAccess(r.old, r.writer, r.replacing);
    EXPECT_EQ(plan.verdict.bar, r.bar);
    if (r.bar != AccessBar::None) {
      EXPECT_EQ(plan.verdict.lost, r.lost);
      EXPECT_EQ(plan.verdict.gained, r.gained);
      EXPECT_EQ(plan.verdict.changes, r.changes);
      continue;
    }
    EXPECT_EQ(plan.owner, r.owner);
    EXPECT_EQ(plan.group, r.group);
    EXPECT_EQ(plan.mode, r.mode);
    ASSERT_EQ(plan.acl.has_value(), r.acl.has_value());
    if (r.acl) {
      EXPECT_EQ(aclBytes(*plan.acl), aclBytes(*r.acl));
    }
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
