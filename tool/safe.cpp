#include "safe.h"

#include "testi.h"

namespace {

// The file name as the temporary names carry it: whole when they fit the folder's limit,
// else cut (at a character's start) so that they do, whatever the process id.
std::string tempStem(const std::string& folder, const std::string& name) {
  const std::size_t limit = nameLimit(folder);
  if (name.size() + kTempNameExtra <= limit) return name;
  std::size_t cut = limit > kTempNameExtra ? limit - kTempNameExtra : 0;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// The temporary files of `target` are "." + its name + ".tmp" + the process id + "-" + n,
// in its own folder, so the final move never crosses file systems.
std::string tempBase(const std::string& target) {
  const std::string folder = folderOfArg(target);
  return folder + "." + tempStem(folder, lastComponent(target)) + ".tmp";
}

// A failure of the temporary file (it could not be written, or it was gone at the move) names
// it, not the document: the document may be there and whole. `path` as the command was given
// it, `target` its real path, where the temporary file was.
void nameTheTemp(std::string& errText, const TempFile& temp, const std::string& path,
                 const std::string& target) {
  if (temp.path().empty() || pathExistsNoFollow(temp.path())) return;
  std::string shown = temp.path();
  // Beside the path given, when that is where the file is.
  const std::string given = folderOfArg(path), real = folderOfArg(target);
  if (lastComponent(path) == lastComponent(target) &&
      realPath(given.empty() ? "." : given) == realPath(real.empty() ? "." : real))
    shown = given + lastComponent(temp.path());
  errText = testo(Msg::tempFileFailed, {shown, errText});
}

// The rights `bits` in words: "read", "read and write", "read, write and execute".
std::string rightsWords(unsigned bits) {
  std::vector<std::string> words;
  if ((bits & kRead) != 0) words.push_back(testo(Msg::rightRead));
  if ((bits & kWrite) != 0) words.push_back(testo(Msg::rightWrite));
  if ((bits & kExecute) != 0) words.push_back(testo(Msg::rightExecute));
  if (words.empty()) return {};
  std::string head = words.front();
  for (std::size_t i = 1; i + 1 < words.size(); ++i) head += ", " + words[i];
  return words.size() == 1 ? head : testo(Msg::bothOf, {head, words.back()});
}

// What one person (or, `many`, the members of a group) would lose and gain.
std::string wouldChange(unsigned lost, unsigned gained, bool many) {
  const std::string lose =
      lost != 0 ? testo(many ? Msg::manyWouldLose : Msg::oneWouldLose, {rightsWords(lost)}) : "";
  const std::string gain =
      gained != 0 ? testo(many ? Msg::manyWouldGain : Msg::oneWouldGain, {rightsWords(gained)}) : "";
  if (lose.empty() || gain.empty()) return lose + gain;
  return testo(Msg::bothOf, {lose, gain});
}

// Who of a group would lose and gain what, in words: "the members of both ann and ops would
// lose write access".
std::string groupChangeWords(const GroupChange& c) {
  const std::string what = wouldChange(c.lost, c.gained, true), group = groupName(c.group);
  if (!c.named)
    return c.alone ? testo(Msg::groupMembersAloneWould, {group, what})
                   : testo(Msg::groupMembersWould, {group, what});
  return testo(c.alone ? Msg::groupMembersBothAloneWould : Msg::groupMembersBothWould,
               {group, groupName(*c.named), what});
}

// Each group whose members' rights would change, in words, one after another.
std::string groupChangesWords(const std::vector<GroupChange>& changes) {
  std::vector<std::string> clauses;
  for (const GroupChange& c : changes)
    if ((c.lost | c.gained) != 0) clauses.push_back(groupChangeWords(c));
  if (clauses.empty()) return {};
  std::string head = clauses.front();
  for (std::size_t i = 1; i + 1 < clauses.size(); ++i) head += ", " + clauses[i];
  return clauses.size() == 1 ? head : testo(Msg::clausesEnd, {head, clauses.back()});
}

// Writes the temporary file of `target` (`path` as the command was given it); false with the
// reason in errText: the temporary file named, or the folder that another program holds
// locked, never the system's bare words for a lock.
bool writeTemp(const std::string& base, std::string_view content, bool modelled,
               TempFile& temp, const std::string& path, const std::string& target,
               std::string& errText) {
  switch (writeTempFile(base, content, modelled, temp, errText)) {
    case TempWrite::Written:
      return true;
    case TempWrite::FolderLocked: {
      const std::string folder = folderOfArg(target),
                        real = realPath(folder.empty() ? "." : folder);
      errText = testo(Msg::folderLockedByOther, {real.empty() ? folder : real});
      return false;
    }
    case TempWrite::Failed:
      nameTheTemp(errText, temp, path, target);
      return false;
  }
  return false;
}

// safeReplaceModelled, with `whenChecked` (when given) run under the target's lock between its
// last check and the move, and with the caller's `lock` (when given) as safeReplaceCompanion
// takes it.
ReplaceOutcome replaceGuarded(const std::string& path, const std::string& modelPath,
                              std::string_view newText, std::string_view expectedOld,
                              bool mustExist, std::string& errText, const BeforeGuard& beforeGuard,
                              const BeforeMove& whenChecked, HeldFile* lock = nullptr) {
  std::string target = path;
  const PathInfo info = pathInfo(path);
  // Through a symbolic link: replace the real file, so the link keeps working.
  if (info.exists) {
    std::string real = realPath(path);
    if (!real.empty()) target = real;
  }
  const SavedInterrupt held = deferInterrupt();
  // What writers killed before their move left in this folder goes first: before the links
  // are counted, since a create killed between its link and its unlink leaves its temporary
  // name as a second link of the file.
  const std::string base = tempBase(target);
  sweepDeadTempFiles(folderOfArg(target), lastComponent(base));
  // Other names of the file would go on showing the old text.
  if (info.exists && info.linkCount > 1 && pathInfo(target).linkCount > 1)
    return ReplaceOutcome::HardLinks;
  std::string model = info.isFile ? target : std::string();
  if (!modelPath.empty()) model = pathInfo(modelPath).isFile ? modelPath : std::string();
  // The file whose access the new one takes, as the command names it: the document itself, or
  // the document a companion goes with.
  const std::string shown = model == target ? path : model;
  TempFile temp;
  if (!writeTemp(base, newText, !model.empty(), temp, path, target, errText))
    return ReplaceOutcome::WriteError;
  // The access as it is now, read from the file held when that is the model.
  const auto accessGiven = [&](const HeldFile* holder) {
    if (model.empty()) return true;
    errText = accessRefusal(giveAccess(temp, model, holder, model == target), shown);
    if (errText.empty()) return true;
    removeTemp(temp.path());
    return false;
  };
  if (beforeGuard) beforeGuard();
  if (!mustExist) {
    if (!accessGiven(nullptr)) return ReplaceOutcome::WriteError;
    // The move is the only test: a name taken meanwhile (even by a dangling link) is refused.
    const CreateOutcome moved = linkNewFile(temp.path(), target, errText);
    if (moved == CreateOutcome::Created) {
      if (lock) lock->keep(temp);
      return ReplaceOutcome::Written;
    }
    if (moved == CreateOutcome::Failed) nameTheTemp(errText, temp, path, target);
    removeTemp(temp.path());
    return moved == CreateOutcome::Exists ? ReplaceOutcome::Changed : ReplaceOutcome::WriteError;
  }
  HeldFile guard;
  switch (guard.take(target, errText, kLockWaitMs, lock)) {
    case HeldFile::Take::Held:
      break;
    case HeldFile::Take::Missing:
      removeTemp(temp.path());
      return ReplaceOutcome::Changed;
    case HeldFile::Take::Busy:  // longer than any vorn holds it
      errText = testo(Msg::fileLockedByOther, {path});
      removeTemp(temp.path());
      return ReplaceOutcome::WriteError;
  }
  if (!guard.stillHolds(target, expectedOld)) {
    removeTemp(temp.path());
    return ReplaceOutcome::Changed;
  }
  if (!accessGiven(model == target ? &guard : nullptr)) return ReplaceOutcome::WriteError;
  if (whenChecked && !whenChecked()) {
    removeTemp(temp.path());
    return ReplaceOutcome::Changed;
  }
  if (!replaceFile(temp.path(), target, errText)) {
    nameTheTemp(errText, temp, path, target);
    removeTemp(temp.path());
    return ReplaceOutcome::WriteError;
  }
  syncDirectory(folderOfArg(target));
  if (lock) lock->keep(temp);
  return ReplaceOutcome::Written;
}

}  // namespace

ReplaceOutcome safeReplace(const std::string& path, std::string_view newText,
                           std::string_view expectedOld, bool mustExist, std::string& errText,
                           const BeforeGuard& beforeGuard) {
  return safeReplaceModelled(path, std::string(), newText, expectedOld, mustExist, errText,
                             beforeGuard);
}

ReplaceOutcome safeReplaceCompanion(const std::string& path, const std::string& document,
                                    std::string_view newText, std::string_view expectedOld,
                                    bool mustExist, std::string& errText, HeldFile* lock) {
  return replaceGuarded(path, pathInfo(document).isFile ? document : std::string(), newText,
                        expectedOld, mustExist, errText, {}, {}, lock);
}

ReplaceOutcome safeReplaceModelled(const std::string& path, const std::string& modelPath,
                                   std::string_view newText, std::string_view expectedOld,
                                   bool mustExist, std::string& errText,
                                   const BeforeGuard& beforeGuard) {
  return replaceGuarded(path, modelPath, newText, expectedOld, mustExist, errText, beforeGuard, {});
}

ReplaceOutcome safeReplaceRecording(const std::string& path, std::string_view newText,
                                    std::string_view expectedOld, std::string& errText,
                                    const BeforeMove& record) {
  return replaceGuarded(path, std::string(), newText, expectedOld, true, errText, {}, record);
}

namespace {

RemoveOutcome removeGuarded(const std::string& path, std::string_view expected,
                            std::string& errText, const BeforeGuard& beforeGuard,
                            const BeforeMove& whenChecked, bool durable = true,
                            const HeldFile* under = nullptr, bool document = false) {
  if (beforeGuard) beforeGuard();
  HeldFile lock;
  switch (lock.take(path, errText, kLockWaitMs, under)) {
    case HeldFile::Take::Held:
      break;
    case HeldFile::Take::Missing:
      return RemoveOutcome::Changed;
    case HeldFile::Take::Busy:  // longer than any vorn holds it
      errText = testo(Msg::fileLockedByOther, {path});
      return RemoveOutcome::Failed;
  }
  if (!lock.stillHolds(path, expected)) return RemoveOutcome::Changed;
  // A document its writer may not write is not his to remove, whatever its folder allows: asked
  // of the file held, as it is now that every wait is over.
  if (document && !(errText = accessRefusal(lock.writeVerdict(path), path)).empty())
    return RemoveOutcome::Failed;
  if (whenChecked && !whenChecked()) return RemoveOutcome::Changed;
  if (!removeFile(path, errText)) return RemoveOutcome::Failed;
  if (durable) syncDirectory(folderOfArg(path));
  return RemoveOutcome::Removed;
}

}  // namespace

RemoveOutcome safeRemove(const std::string& path, std::string_view expected, std::string& errText,
                         const BeforeGuard& beforeGuard, const HeldFile* under) {
  return removeGuarded(path, expected, errText, beforeGuard, {}, true, under);
}

RemoveOutcome safeDiscard(const std::string& path, std::string_view expected,
                          std::string& errText) {
  return removeGuarded(path, expected, errText, {}, {}, false);
}

RemoveOutcome safeRemoveRecording(const std::string& path, std::string_view expected,
                                  std::string& errText, const BeforeMove& record) {
  return removeGuarded(path, expected, errText, {}, record, true, nullptr, true);
}

CreateOutcome createExclusive(const std::string& path, std::string_view content,
                              std::string& errText, const BeforeGuard& beforeMove) {
  const std::string base = tempBase(path);
  sweepDeadTempFiles(folderOfArg(path), lastComponent(base));
  TempFile temp;
  if (!writeTemp(base, content, false, temp, path, path, errText))
    return CreateOutcome::Failed;
  if (beforeMove) beforeMove();
  // The move is the only test: a file that appeared meanwhile is never replaced.
  CreateOutcome outcome = linkNewFile(temp.path(), path, errText);
  if (outcome == CreateOutcome::Failed) nameTheTemp(errText, temp, path, path);
  if (outcome != CreateOutcome::Created) removeTemp(temp.path());
  return outcome;
}

std::string accessRefusal(const AccessVerdict& verdict, const std::string& shown) {
  const std::string why = errText(verdict.err);
  switch (verdict.bar) {
    case AccessBar::None:
      return {};
    case AccessBar::ReadOnly:
      return testo(Msg::readOnlyForYou, {shown});
    case AccessBar::ReadOnlyToAll:
      return testo(Msg::readOnlyForAll, {shown});
    case AccessBar::Mount:
      return testo(Msg::fileOnReadOnlyMount, {shown});
    case AccessBar::Immutable:
      return testo(Msg::fileImmutable, {shown});
    case AccessBar::AppendOnly:
      return testo(Msg::fileAppendOnly, {shown});
    case AccessBar::OwnerWouldLose:
    case AccessBar::OwnerNeedsList:
      return testo(
          verdict.bar == AccessBar::OwnerWouldLose ? Msg::ownerWouldLose : Msg::ownerNeedsList,
          {shown, userName(verdict.owner), wouldChange(verdict.lost, verdict.gained, false)});
    case AccessBar::GroupWouldChange: {
      const std::string was = groupName(verdict.group), would = groupName(verdict.newGroup);
      // Where the list names groups, who would lose or gain depends on those too.
      if (!verdict.changes.empty())
        return testo(Msg::groupNotOursNamed,
                     {shown, was, would, groupChangesWords(verdict.changes)});
      return testo(Msg::groupNotOurs,
                   {shown, was, would,
                    testo(Msg::groupMembersWould, {was, wouldChange(verdict.lost, verdict.gained, true)}),
                    testo(Msg::groupMembersWould, {would, wouldChange(verdict.gained, verdict.lost, true)})});
    }
    case AccessBar::Failed:
      break;
  }
  switch (verdict.part) {
    case AccessPart::Whole:
      return testo(Msg::accessNotRead, {why});
    case AccessPart::Owner:
      return testo(Msg::ownerNotKept, {why});
    case AccessPart::Group:
      return testo(Msg::groupNotKept, {why});
    case AccessPart::List:
      return testo(Msg::listNotKept, {why});
    case AccessPart::Attribute:
      return testo(Msg::attributeNotKept, {verdict.attribute, why});
    case AccessPart::Mode:
      return testo(Msg::modeNotKept, {why});
    case AccessPart::Flush:
      return why;
  }
  return {};
}

std::string writeBarred(const std::string& path) {
  const std::string real = realPath(path);
  return accessRefusal(judgeWrite(real.empty() ? path : real), path);
}

std::string writeErrorMessage(const std::string& command, const std::string& path,
                              ReplaceOutcome outcome, const std::string& detail) {
  switch (outcome) {
    case ReplaceOutcome::Written:
      return {};
    case ReplaceOutcome::WriteError:
      return testo(Msg::cannotWrite, {command, path, detail});
    case ReplaceOutcome::Changed:
      return testo(Msg::changedDuringCommand, {command, path});
    case ReplaceOutcome::HardLinks:
      return testo(Msg::moreThanOneHardLink, {command, path});
  }
  return {};
}

bool readAllFd(const std::string& path, std::string& content) {
  std::string bytes;
  if (!readWholeFile(path, bytes)) return false;
  content = std::move(bytes);
  return true;
}
