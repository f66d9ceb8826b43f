#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "sys_access.h"

namespace {

constexpr std::uint32_t kRoot = 0, kBob = 1002, kAlice = 1001, kCarl = 1004, kTeam = 2000;

AccessFacts facts(std::uint32_t owner, std::uint32_t group, std::uint32_t mode, Fixed fixed = Fixed::No,
                  std::optional<std::vector<AclEntry>> acl = std::nullopt) {
  return {owner, group, mode, std::move(acl), fixed};
}

std::vector<AclEntry> naming(std::uint32_t user, unsigned rights, unsigned mask) {
  return {{kAclUserObj, 7, 0xFFFFFFFF},
          {kAclUser, static_cast<std::uint16_t>(rights), user},
          {kAclGroupObj, 5, 0xFFFFFFFF},
          {kAclMask, static_cast<std::uint16_t>(mask), 0xFFFFFFFF},
          {kAclOther, 5, 0xFFFFFFFF}};
}

}  // namespace

// Each row: the folder, the file at the name (none: a new name), whether its text is written or
// only its name goes, who; what the kernel would refuse him, whatever this process may do.
TEST(PersonAccess, WhatTheKernelWouldLetAnotherPersonWrite) {
  const AccessFacts team = facts(kBob, kTeam, 02775), sticky = facts(kRoot, kRoot, 01777),
                    closed = facts(kBob, kBob, 0755);
  const Person alice{kAlice, {kAlice, kTeam}}, carl{kCarl, {kCarl}}, root{kRoot, {kRoot}};
  struct Row {
    const char* what;
    AccessFacts folder;
    std::optional<AccessFacts> file;
    bool writes;
    Person who;
    AccessBar bar;
  };
  const std::vector<Row> rows = {
      {"a member, the team's file", team, facts(kBob, kTeam, 0664), true, alice, AccessBar::None},
      {"a member, a file the team may only read", team, facts(kBob, kTeam, 0644), true, alice,
       AccessBar::ReadOnly},
      {"a member, a new name", team, std::nullopt, true, alice, AccessBar::None},
      {"another, a file open to all in a sticky folder", sticky, facts(kBob, kBob, 0666), true, carl,
       AccessBar::FolderSticky},
      {"another, his own file in a sticky folder, removed", sticky, facts(kCarl, kCarl, 0644), false, carl,
       AccessBar::None},
      {"another, a new name in a sticky folder", sticky, std::nullopt, true, carl, AccessBar::None},
      {"another, a new name in a folder he may not write", closed, std::nullopt, true, carl,
       AccessBar::FolderClosed},
      {"another, named by the folder's list", facts(kBob, kBob, 0775, Fixed::No, naming(kCarl, 7, 7)),
       std::nullopt, true, carl, AccessBar::None},
      {"another, named by the folder's list under a narrower mask",
       facts(kBob, kBob, 0755, Fixed::No, naming(kCarl, 7, 5)), std::nullopt, true, carl,
       AccessBar::FolderClosed},
      {"another, named by the file's list", team, facts(kBob, kTeam, 0664, Fixed::No, naming(kCarl, 6, 6)),
       true, carl, AccessBar::FolderClosed},
      {"root, a file nobody may write", closed, facts(kBob, kBob, 0444), true, root, AccessBar::None},
      {"root, an immutable file", closed, facts(kBob, kBob, 0644, Fixed::Immutable), true, root,
       AccessBar::Immutable},
      {"root, an append-only file, removed", closed, facts(kBob, kBob, 0644, Fixed::AppendOnly), false, root,
       AccessBar::AppendOnly},
      {"root, a folder on a read-only mount", facts(kBob, kBob, 0755, Fixed::Mount), std::nullopt, true, root,
       AccessBar::FolderMount},
      {"the owner, an append-only folder", facts(kBob, kBob, 0755, Fixed::AppendOnly), facts(kBob, kBob, 0644),
       true, Person{kBob, {kBob}}, AccessBar::FolderAppendOnly},
  };
  for (const Row& r : rows)
    EXPECT_EQ(personBar(r.who, r.folder, r.file ? &*r.file : nullptr, r.writes), r.bar) << r.what;
}

// Each row: the folder, the file there (none: a new name), who; whether he could himself change
// its text. A folder's rule bars only a move into the file's place, not a write in place.
TEST(PersonAccess, WhoCouldHimselfChangeAText) {
  const AccessFacts team = facts(kBob, kTeam, 02775), sticky = facts(kRoot, kRoot, 01777),
                    closed = facts(kRoot, kRoot, 0755), unsearchable = facts(kBob, kBob, 0700);
  const Person alice{kAlice, {kAlice, kTeam}}, bob{kBob, {kBob}}, carl{kCarl, {kCarl}}, root{kRoot, {kRoot}};
  struct Row {
    const char* what;
    AccessFacts folder;
    std::optional<AccessFacts> file;
    Person who;
    bool changes;
  };
  const std::vector<Row> rows = {
      {"a member, the team's file", team, facts(kBob, kTeam, 0664), alice, true},
      {"a member, a file the team may only read", team, facts(kBob, kTeam, 0644), alice, false},
      {"another, a file open to all in a sticky folder", sticky, facts(kBob, kBob, 0666), carl, true},
      {"another, a file he may only read in a sticky folder", sticky, facts(kBob, kBob, 0644), carl, false},
      {"the owner, his read-only file in a folder only root may write", closed, facts(kBob, kBob, 0444), bob,
       true},
      {"another, a file open to all in a folder he may not search", unsearchable, facts(kBob, kBob, 0666),
       carl, false},
      {"another, a marked file he may not write", closed, facts(kBob, kBob, 0644, Fixed::Immutable), carl, true},
      {"another, a new name in a sticky folder", sticky, std::nullopt, carl, true},
      {"another, a new name in a folder he may not write", closed, std::nullopt, carl, false},
      {"root, a file nobody may write in a folder he may not search", unsearchable, facts(kBob, kBob, 0444),
       root, true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(personMayChange(r.who, r.folder, r.file ? &*r.file : nullptr), r.changes) << r.what;
}

// Each row: the folder, the file there (none: a new name), the user and the groups the account
// files give him (none: they do not list him); what can be told of whether he could change its
// text. One they do not list is judged in every mix of the groups that count there: never called
// able, or unable, on a guess.
TEST(PersonAccess, WhatCanBeToldOfOneTheAccountFilesDoNotList) {
  constexpr std::uint32_t kUnlisted = 47001;
  const AccessFacts team = facts(kBob, kTeam, 02775), open = facts(kRoot, kRoot, 0777);
  struct Row {
    const char* what;
    AccessFacts folder;
    std::optional<AccessFacts> file;
    std::uint32_t uid;
    std::optional<std::vector<std::uint32_t>> groups;
    Told told;
  };
  const std::vector<Row> rows = {
      {"a member the files list, the team's file", team, facts(kBob, kTeam, 0664), kAlice,
       std::vector<std::uint32_t>{kAlice, kTeam}, Told::Yes},
      {"one the files list in no group of it, the team's file", team, facts(kBob, kTeam, 0664), kCarl,
       std::vector<std::uint32_t>{kCarl}, Told::No},
      {"unlisted, a file only the team may write", open, facts(kBob, kTeam, 0664), kUnlisted, std::nullopt,
       Told::Untold},
      {"unlisted, a file anyone may write", open, facts(kBob, kTeam, 0666), kUnlisted, std::nullopt, Told::Yes},
      {"unlisted, a file only its owner may write", open, facts(kBob, kTeam, 0644), kUnlisted, std::nullopt,
       Told::No},
      {"unlisted, his own file", team, facts(kUnlisted, kTeam, 0444), kUnlisted, std::nullopt, Told::Yes},
      {"unlisted, a new name in the team's folder", team, std::nullopt, kUnlisted, std::nullopt, Told::Untold},
      {"unlisted, a folder only the team may search", facts(kBob, kTeam, 0770), facts(kBob, kBob, 0666), kUnlisted,
       std::nullopt, Told::Untold},
  };
  for (const Row& r : rows)
    EXPECT_EQ(userMayChange(r.uid, r.groups, r.folder, r.file ? &*r.file : nullptr), r.told) << r.what;
}
