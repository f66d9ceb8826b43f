#include "safe.h"

#include <algorithm>
#include <tuple>

#include "save/record.h"
#include "testi.h"

namespace {

// A failure of the temporary file (it could not be written, or it was gone at the move) names
// it, not the document: the document may be there and whole. `given` is the file as the command
// named it, `target` where it really is, beside the temporary file.
void nameTheTemp(std::string& errText, const TempFile& temp, const std::string& given,
                 const FileAt& target) {
  if (temp.at().name().empty() || kindAt(temp.at()) != EntryKind::Absent) return;
  std::string shown = temp.at().shown();
  // Beside the path given, when that is where the file is.
  const std::string folder = folderOfArg(given);
  if (lastComponent(given) == target.name() &&
      realPath(folder.empty() ? "." : folder) ==
          realPath(target.folder().empty() ? "." : target.folder()))
    shown = folder + temp.at().name();
  errText = testo(Msg::tempFileFailed, {shown, errText});
}

// `parts` one after another, the last joined as `last` says: "a, b and c".
std::string listed(const std::vector<std::string>& parts, Msg last) {
  if (parts.empty()) return {};
  std::string head = parts.front();
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) head += ", " + parts[i];
  return parts.size() == 1 ? head : testo(last, {head, parts.back()});
}

// The rights `bits` in words: "read", "read and write", "read, write and execute".
std::string rightsWords(unsigned bits) {
  std::vector<std::string> words;
  if ((bits & kRead) != 0) words.push_back(testo(Msg::rightRead));
  if ((bits & kWrite) != 0) words.push_back(testo(Msg::rightWrite));
  if ((bits & kExecute) != 0) words.push_back(testo(Msg::rightExecute));
  return listed(words, Msg::bothOf);
}

// What one person (or, `many`, the members of a group) would lose and gain: rights outright,
// and rights each kept (or had) alone but not together.
std::string wouldChange(unsigned lost, unsigned gained, bool many, unsigned lostTogether = 0,
                        unsigned gainedTogether = 0) {
  std::vector<std::string> parts;
  for (const auto& [rights, one, several] :
       {std::tuple{lost, Msg::oneWouldLose, Msg::manyWouldLose},
        std::tuple{lostTogether, Msg::oneWouldLoseTogether, Msg::manyWouldLoseTogether},
        std::tuple{gained, Msg::oneWouldGain, Msg::manyWouldGain},
        std::tuple{gainedTogether, Msg::oneWouldGainTogether, Msg::manyWouldGainTogether}})
    if (rights != 0) parts.push_back(testo(many ? several : one, {rightsWords(rights)}));
  return listed(parts, Msg::bothOf);
}

// Who of a group would lose and gain what, in words: "the members of both ann and ops would
// lose write access".
std::string groupChangeWords(const GroupChange& c) {
  const std::string what = wouldChange(c.lost, c.gained, true, c.lostTogether, c.gainedTogether),
                    group = groupName(c.group);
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
    if ((c.lost | c.gained | c.lostTogether | c.gainedTogether) != 0)
      clauses.push_back(groupChangeWords(c));
  return listed(clauses, Msg::clausesEnd);
}

// Who would lose and gain what, in words: "reader would lose read and write access, and everyone
// else would gain read access".
std::string peopleWords(const std::vector<PersonChange>& people) {
  std::vector<std::string> clauses;
  for (const PersonChange& c : people) {
    const std::string what =
        wouldChange(c.lost, c.gained, !c.user, c.lostTogether, c.gainedTogether);
    if (c.user)
      clauses.push_back(testo(Msg::personWould, {userName(*c.user), what}));
    else if (c.groups.empty())
      clauses.push_back(testo(Msg::othersWould, {what}));
    else if (c.groups.size() == 1)
      clauses.push_back(testo(Msg::groupMembersWould, {groupName(c.groups.front()), what}));
    else
      clauses.push_back(testo(Msg::groupMembersBothWould,
                              {groupName(c.groups.front()), groupName(c.groups.back()), what}));
  }
  return listed(clauses, Msg::clausesEnd);
}

// Writes the temporary file of `target` (`given` as the command named it); false with the
// reason in errText: the temporary file named, or the folder that another program holds
// locked, never the system's bare words for a lock.
bool writeTemp(const FileAt& target, std::string_view content, bool modelled, TempFile& temp,
               const std::string& given, std::string& errText) {
  switch (writeTempFile(target, content, modelled, temp, errText)) {
    case TempWrite::Written:
      return true;
    case TempWrite::FolderLocked: {
      const std::string& folder = target.folder();
      const std::string real = realPath(folder.empty() ? "." : folder);
      errText = testo(Msg::folderLockedByOther, {real.empty() ? folder : real});
      return false;
    }
    case TempWrite::Failed:
      nameTheTemp(errText, temp, given, target);
      return false;
  }
  return false;
}

// Whose access a new file takes: a document's real file (in its folder held), a companion's
// (never through a link), or, when neither is named, that of the file it replaces.
struct ModelOf {
  const DocumentPlace* document = nullptr;
  const FileAt* companion = nullptr;
  // The document's file, held until it was removed: taken as it was, by the new file alone.
  const HeldFile* removed = nullptr;
  // The companion's file, held by the caller from before its own waits: taken as it is.
  const HeldFile* held = nullptr;
  // The model is a removal's record, which its owner may always make his to read and write.
  bool ownersRecord = false;
};

bool regularFile(EntryKind kind) { return kind == EntryKind::Plain || kind == EntryKind::HardLinks; }

// One write of a whole file: `newText` at `target` (`given` as the command names it), over the
// file held there when `mustExist` (which must hold `expectedOld`), else where nothing is.
struct WriteRequest {
  const FileAt& target;
  const std::string& given;
  ModelOf model{};
  std::string_view newText{}, expectedOld{};
  bool mustExist = true;
  // Runs once the temporary file is written, before the target is checked (tests act then).
  BeforeGuard beforeGuard{};
  // Runs under the target's lock once it is checked, and may wait: everything is checked again
  // after it, on the file held.
  BeforeMove whenChecked{};
  // The document whose place must still be where it was found, after every wait and before the
  // move: the target itself (`ofDocument`), or the document the target goes with.
  const DocumentPlace* place = nullptr;
  bool ofDocument = false;
  // The caller's lock, as safeReplaceCompanion takes it.
  HeldFile* lock = nullptr;
  // Where the file replaced is kept, for the caller to put back or let go.
  KeptFile* kept = nullptr;
  // The write of the document this one goes before, checked again just before the move.
  const Recheck* recheck = nullptr;
  // What a new companion does with the text of the one it replaces.
  CompanionText text = CompanionText::Record;
};

// The model's file, held open from before any wait, so that the access given after the waits is
// that of the file found, never of what its name leads to by then. False, the reason in errText,
// where a model that is there cannot be held: a new file must never go out with nothing given.
bool holdModel(const ModelOf& model, HeldFile& held, std::string& errText) {
  const FileAt* at = model.companion != nullptr ? model.companion
                     : model.document != nullptr ? &model.document->real()
                                                 : nullptr;
  if (at == nullptr || !regularFile(kindAt(*at))) return true;
  if (held.open(*at, model.companion != nullptr)) return true;
  if (model.companion != nullptr) return true;  // a companion of other names gives nothing
  const int err = readBarAt(*at).err;
  errText = accessRefusal(accessFailure(err != 0 ? err : EIO), at->shown());
  return false;
}

// Why this writer cannot open the plain file that stands at `target`, whose access was taken
// during a wait: no change of its text, but a file he may not write (as a write held would say
// it), or may not read. Empty where none stands there, or it opens.
std::string unopened(const FileAt& target, const std::string& given) {
  if (kindAt(target) != EntryKind::Plain) return {};
  const ReadBar bar = readBarAt(target);
  if (bar.err == 0) return {};
  AccessFacts facts;
  if (factsAt(target, facts) && (facts.mode & 0222) == 0) return testo(Msg::readOnlyForAll, {given});
  if (bar.writeErr == EACCES) return testo(Msg::readOnlyForYou, {given});
  if (!bar.owner) return testo(Msg::saveCannotRead, {given});
  return testo(Msg::fileUnreadableOwned, {given, userName(*bar.owner), ::errText(bar.err)});
}

ReplaceOutcome replaceAt(const WriteRequest& w, std::string& errText) {
  const FileAt& target = w.target;
  const std::string& given = w.given;
  // The name as given still leads where the command found the document (and to the file found
  // there, or written since): else the command would write where nobody asked it to.
  const auto moved = [&] { return w.place != nullptr && !w.place->stillLeadsHere(); };
  if (target.dir() < 0) {
    errText = ::errText(target.folderError());
    return target.folderError() == ENOENT && w.mustExist ? ReplaceOutcome::Changed
                                                         : ReplaceOutcome::WriteError;
  }
  const SavedInterrupt held = deferInterrupt();
  // What writers killed before their move left in this folder goes first: before the links
  // are counted, since a create killed between its link and its unlink leaves its temporary
  // name as a second link of the file. A record moved aside goes back first, so that no
  // sweep ever meets it as the only copy.
  settleKeptFiles(target, keptRecordNeedless);
  sweepDeadTempFiles(target);
  // Other names of the file would go on showing the old text: refused before anything is
  // written, and again on the file held.
  if (kindAt(target) == EntryKind::HardLinks) return ReplaceOutcome::HardLinks;
  // The file whose access the new one takes, as the command names it.
  const ModelOf& model = w.model;
  const bool itself = model.companion == nullptr && model.document == nullptr;
  const std::string shown = model.companion != nullptr ? model.companion->shown()
                            : itself                   ? given
                                                       : model.document->given();
  HeldFile opened;
  if (!itself && model.removed == nullptr && model.held == nullptr && !holdModel(model, opened, errText))
    return ReplaceOutcome::WriteError;
  const HeldFile& modelHeld = model.removed != nullptr ? *model.removed
                              : model.held != nullptr  ? *model.held
                                                       : opened;
  // Beside no document, a companion that is there takes its own access.
  const bool modelled = modelHeld.holds() || w.mustExist;
  // A document its writer may not replace is refused before anything is made beside it, so the
  // refusal names its true cause rather than what a temporary file met (a read-only mount); it
  // is judged again on the file held, once the lock is taken. A companion takes its access from
  // the document: only a mark on it (immutable, append-only), which holds it for every writer,
  // bars it here, and is named so.
  HeldFile first;
  if (w.mustExist && first.open(target)) {
    const AccessVerdict verdict = first.writeVerdict(target);
    if ((itself || verdict.bar == AccessBar::Immutable || verdict.bar == AccessBar::AppendOnly) &&
        !(errText = accessRefusal(verdict, given)).empty())
      return ReplaceOutcome::WriteError;
  }
  // Any file, made or replaced, as its folder allows it: no temporary file is made where it
  // could not be moved.
  if (!(errText = accessRefusal(nameVerdict(target.dir(), target.name()), given)).empty())
    return ReplaceOutcome::WriteError;
  TempFile temp;
  if (!writeTemp(target, w.newText, modelled, temp, given, errText))
    return moved() ? ReplaceOutcome::Changed : ReplaceOutcome::WriteError;
  const auto refused = [&](ReplaceOutcome outcome) {
    removeTemp(temp);
    // A folder removed and made again, or the name pointed elsewhere, is what made it fail.
    if (outcome == ReplaceOutcome::WriteError && moved()) return ReplaceOutcome::Changed;
    return outcome;
  };
  const auto written = [&] {
    if (w.lock) w.lock->keep(temp);
    if (w.ofDocument) w.place->nowHolds(temp);
    return ReplaceOutcome::Written;
  };
  // The undo of a removal writes its mark into the record, then the document from it: what it
  // would make the writer's is the document it puts back.
  const bool putsBack = model.ownersRecord || (w.text == CompanionText::Removal &&
                                               w.place != nullptr && !w.place->foundFile());
  // Whether the access as the model has it now bars the write; else it is given. Without a
  // model held, the new file takes the access of the one it replaces: a document must be one
  // its writer may write; a companion beside no document keeps its own, as a companion.
  const auto barred = [&](const HeldFile& guard) {
    const HeldFile* from = modelHeld.holds() ? &modelHeld : guard.holds() ? &guard : nullptr;
    if (from == nullptr) return false;
    // A companion that is there keeps its own access where the document's is wider; one that
    // holds nothing but a removed document's text takes what that document had.
    const HeldFile* existing =
        from != &guard && guard.holds() && model.removed == nullptr ? &guard : nullptr;
    // Planned from the file it replaces (a companion beside no document), it names that file.
    errText = accessRefusal(
        giveAccess(temp, *from, itself, existing, w.text, !w.ofDocument, model.ownersRecord,
                   from == &guard),
        existing != nullptr || from == &guard ? given : shown,
        putsBack ? BarredWrite::RemovalUndo : BarredWrite::File);
    return !errText.empty();
  };
  if (w.beforeGuard) w.beforeGuard();
  if (!w.mustExist) {
    if (modelled && barred(HeldFile{})) return refused(ReplaceOutcome::WriteError);
    if (moved()) return refused(ReplaceOutcome::Changed);
    if (w.recheck != nullptr && !(*w.recheck)()) return refused(ReplaceOutcome::Changed);
    // The move is the only test: a name taken meanwhile (even by a dangling link) is refused.
    const CreateOutcome linked = linkNewFile(temp, target, errText);
    if (linked == CreateOutcome::Created) {
      if (w.kept != nullptr) w.kept->madeNew(temp, target, w.lock != nullptr);
      return written();
    }
    if (linked == CreateOutcome::Failed) nameTheTemp(errText, temp, given, target);
    return refused(linked == CreateOutcome::Failed ? ReplaceOutcome::WriteError : ReplaceOutcome::Changed);
  }
  HeldFile guard;
  switch (guard.take(target, errText, kLockWaitMs, w.lock)) {
    case HeldFile::Take::Held:
      break;
    case HeldFile::Take::Missing:
      if (!moved() && !(errText = unopened(target, given)).empty())
        return refused(ReplaceOutcome::WriteError);
      return refused(ReplaceOutcome::Changed);
    case HeldFile::Take::Busy:  // longer than any vorn holds it
      errText = testo(Msg::fileLockedByOther, {given});
      return refused(ReplaceOutcome::WriteError);
  }
  if (guard.linkCount() > 1) return refused(ReplaceOutcome::HardLinks);
  // The lock's wait is over: the file and the place are checked before anything else of the
  // write is written (the undo record among it), so a refusal leaves every file as it was.
  if (!guard.stillHolds(target, w.expectedOld) || moved()) return refused(ReplaceOutcome::Changed);
  // Given before anything else of the write is written, and given again as it is after every
  // wait: what the owner changed meanwhile stays.
  if (barred(guard)) return refused(ReplaceOutcome::WriteError);
  if (w.whenChecked) {
    // The record's own write checks all this again after its wait, before its move.
    ReplaceOutcome late = ReplaceOutcome::Written;
    const Recheck recheck = [&] {
      if (!guard.stillHolds(target, w.expectedOld) || moved())
        late = ReplaceOutcome::Changed;
      else if (barred(guard) ||
               !(errText = accessRefusal(guard.folderVerdict(target), given)).empty())
        late = ReplaceOutcome::WriteError;
      return late == ReplaceOutcome::Written;
    };
    if (!w.whenChecked(recheck))
      return refused(late != ReplaceOutcome::Written ? late : ReplaceOutcome::Changed);
    if (barred(guard)) return refused(ReplaceOutcome::WriteError);
  }
  // The folder as it is after the last wait: a rule put on it meanwhile is named.
  if (!(errText = accessRefusal(guard.folderVerdict(target), given)).empty())
    return refused(ReplaceOutcome::WriteError);
  // The file at the name is still the one held, with the text read, and the name as given
  // still leads to it: a change made during the waits, even a link put there or re-pointed, is
  // seen.
  if (!guard.stillHolds(target, w.expectedOld) || moved()) return refused(ReplaceOutcome::Changed);
  if (w.recheck != nullptr && !(*w.recheck)()) return refused(ReplaceOutcome::Changed);
  if (w.kept != nullptr) {
    // The file replaced stays whole under a temporary name, for the caller to put back.
    if (w.kept->swapIn(temp, target, guard, w.lock != nullptr, errText) == Swap::Swapped)
      return written();
    nameTheTemp(errText, temp, given, target);
    return refused(ReplaceOutcome::WriteError);
  }
  if (!replaceFile(temp, target, errText)) {
    nameTheTemp(errText, temp, given, target);
    return refused(ReplaceOutcome::WriteError);
  }
  syncDirectory(target);
  return written();
}

}  // namespace

ReplaceOutcome safeReplace(const DocumentPlace& place, std::string_view newText,
                           std::string_view expectedOld, bool mustExist, std::string& errText,
                           const BeforeGuard& beforeGuard) {
  // A new file goes at the name as given: a link there, even to nothing, takes the name.
  return replaceAt({.target = mustExist ? place.real() : place.named(),
                    .given = place.given(),
                    .newText = newText,
                    .expectedOld = expectedOld,
                    .mustExist = mustExist,
                    .beforeGuard = beforeGuard,
                    .place = &place,
                    .ofDocument = true},
                   errText);
}

ReplaceOutcome safeReplaceCompanion(const FileAt& companion, const DocumentPlace& document,
                                    std::string_view newText, std::string_view expectedOld,
                                    bool mustExist, std::string& errText, HeldFile* lock,
                                    KeptFile* kept, const Recheck* recheck, CompanionText text) {
  // With the document gone, an existing companion keeps its own access.
  return replaceAt({.target = companion,
                    .given = companion.shown(),
                    .model = {.document = &document},
                    .newText = newText,
                    .expectedOld = expectedOld,
                    .mustExist = mustExist,
                    .place = &document,
                    .lock = lock,
                    .kept = kept,
                    .recheck = recheck,
                    .text = text},
                   errText);
}

ReplaceOutcome safeReplaceRemovedCompanion(const FileAt& companion, const DocumentPlace& document,
                                           const HeldFile& removed, std::string_view newText,
                                           std::string_view expectedOld, std::string& errText) {
  return replaceAt({.target = companion,
                    .given = companion.shown(),
                    .model = {.document = &document, .removed = &removed},
                    .newText = newText,
                    .expectedOld = expectedOld,
                    .place = &document,
                    .text = CompanionText::Removal},
                   errText);
}

ReplaceOutcome safeAppendCompanion(const FileAt& companion, const DocumentPlace& document,
                                   std::string_view newText, std::string_view expectedOld,
                                   bool mustExist, std::string& errText, HeldFile* lock) {
  return replaceAt({.target = companion,
                    .given = companion.shown(),
                    .model = {.document = &document},
                    .newText = newText,
                    .expectedOld = expectedOld,
                    .mustExist = mustExist,
                    .place = &document,
                    .lock = lock,
                    .text = CompanionText::Kept},
                   errText);
}

ReplaceOutcome safeCreateModelled(const DocumentPlace& place, const FileAt& model,
                                  const HeldFile& held, std::string_view newText,
                                  std::string& errText) {
  return replaceAt({.target = place.real(),
                    .given = place.given(),
                    .model = {.companion = &model, .held = &held, .ownersRecord = true},
                    .newText = newText,
                    .mustExist = false,
                    .place = &place,
                    .ofDocument = true},
                   errText);
}

ReplaceOutcome safeReplaceRecording(const DocumentPlace& place, std::string_view newText,
                                    std::string_view expectedOld, std::string& errText,
                                    const BeforeMove& record) {
  return replaceAt({.target = place.real(),
                    .given = place.given(),
                    .newText = newText,
                    .expectedOld = expectedOld,
                    .whenChecked = record,
                    .place = &place,
                    .ofDocument = true},
                   errText);
}

namespace {

// Deletes the file at `at` when it holds `expected`, checked under its lock just before; the
// real file of a `document` is deleted only when its writer may write it, and while the name
// as given still leads to it. `whenChecked` may wait: everything is checked again after it, on
// the file held.
RemoveOutcome removeGuarded(const FileAt& at, std::string_view expected, std::string& errText,
                            const BeforeGuard& beforeGuard, const BeforeMove& whenChecked,
                            bool durable = true, const HeldFile* under = nullptr,
                            const DocumentPlace* document = nullptr, HeldFile* removed = nullptr) {
  if (beforeGuard) beforeGuard();
  const auto moved = [&] { return document != nullptr && !document->stillLeadsHere(); };
  // Ctrl+C ends the removal during its waits; once its record is moved, the removal goes on.
  const SavedInterrupt held = deferInterrupt();
  HeldFile lock;
  switch (lock.take(at, errText, kLockWaitMs, under)) {
    case HeldFile::Take::Held:
      break;
    case HeldFile::Take::Missing:
      if (moved()) return RemoveOutcome::Moved;
      return (errText = unopened(at, at.shown())).empty() ? RemoveOutcome::Changed : RemoveOutcome::Failed;
    case HeldFile::Take::Busy:  // longer than any vorn holds it
      errText = testo(Msg::fileLockedByOther, {at.shown()});
      return RemoveOutcome::Failed;
  }
  // A document its writer may not write is not his to remove, whatever its folder allows; no
  // file is, where its folder does not let him remove it: asked of the file held, as it is now.
  const auto check = [&] {
    // A name that leads elsewhere now is said so, whatever the file there holds.
    if (moved()) return RemoveOutcome::Moved;
    if (!lock.stillHolds(at, expected)) return RemoveOutcome::Changed;
    if (!(errText = accessRefusal(
              document != nullptr ? lock.writeVerdict(at) : lock.folderVerdict(at), at.shown(),
              document != nullptr ? BarredWrite::Removal : BarredWrite::File))
             .empty())
      return RemoveOutcome::Failed;
    return RemoveOutcome::Removed;
  };
  if (const RemoveOutcome checked = check(); checked != RemoveOutcome::Removed) return checked;
  if (whenChecked) {
    RemoveOutcome late = RemoveOutcome::Removed;
    const Recheck recheck = [&] { return (late = check()) == RemoveOutcome::Removed; };
    if (!whenChecked(recheck)) return late != RemoveOutcome::Removed ? late : RemoveOutcome::Changed;
    // Again, now that the record's wait is over.
    if (const RemoveOutcome checked = check(); checked != RemoveOutcome::Removed) return checked;
  }
  if (!removeAt(at, errText)) return moved() ? RemoveOutcome::Moved : RemoveOutcome::Failed;
  if (durable) syncDirectory(at);
  if (document != nullptr) document->nowEmpty();
  if (removed != nullptr) *removed = std::move(lock);
  return RemoveOutcome::Removed;
}

}  // namespace

RemoveOutcome safeRemove(const FileAt& at, std::string_view expected, std::string& errText,
                         const BeforeGuard& beforeGuard, const HeldFile* under) {
  return removeGuarded(at, expected, errText, beforeGuard, {}, true, under);
}

RemoveOutcome safeDiscard(const FileAt& at, std::string_view expected, std::string& errText) {
  return removeGuarded(at, expected, errText, {}, {}, false);
}

RemoveOutcome safeRemoveRecording(const DocumentPlace& place, std::string_view expected,
                                  std::string& errText, const BeforeMove& record,
                                  HeldFile* removed) {
  return removeGuarded(place.real(), expected, errText, {}, record, true, nullptr, &place, removed);
}

CreateOutcome createExclusive(const DocumentPlace& place, std::string_view content,
                              std::string& errText, const BeforeGuard& beforeMove) {
  // At the name as given: a link there, even to nothing, takes the name.
  const FileAt& target = place.named();
  const std::string& path = place.given();
  // Nothing is made where its folder would never take it.
  if (target.dir() >= 0 &&
      !(errText = accessRefusal(nameVerdict(target.dir(), target.name()), path)).empty())
    return CreateOutcome::Failed;
  sweepDeadTempFiles(target);
  TempFile temp;
  // A folder held at the start and gone since, rather than one that never was, is a change.
  if (!writeTemp(target, content, false, temp, path, errText))
    return target.dir() >= 0 && !place.stillLeadsHere() ? CreateOutcome::Changed : CreateOutcome::Failed;
  if (beforeMove) beforeMove();
  // The folder found at the start is still the one the name is in; then the move is the only
  // test: a file that appeared meanwhile is never replaced.
  CreateOutcome outcome =
      place.stillLeadsHere() ? linkNewFile(temp, target, errText) : CreateOutcome::Changed;
  if (outcome == CreateOutcome::Created) place.nowHolds(temp);
  if (outcome == CreateOutcome::Failed && target.dir() >= 0 && !place.stillLeadsHere())
    outcome = CreateOutcome::Changed;
  if (outcome == CreateOutcome::Failed) nameTheTemp(errText, temp, path, target);
  if (outcome != CreateOutcome::Created) removeTemp(temp);
  return outcome;
}

std::string companionKindWords(EntryKind kind) {
  switch (kind) {
    case EntryKind::Link:
      return testo(Msg::kindSymbolicLink);
    case EntryKind::HardLinks:
      return testo(Msg::kindHardLinks);
    case EntryKind::Fifo:
      return testo(Msg::kindFifo);
    case EntryKind::Folder:
      return testo(Msg::kindFolder);
    case EntryKind::Other:
      return testo(Msg::kindDevice);
    case EntryKind::Unknown:  // left for the command's own reads to report
    case EntryKind::Absent:
    case EntryKind::Plain:
      break;
  }
  return {};
}

std::optional<Refusal> companionRefusal(const std::string& command, const FileAt& at) {
  const EntryKind kind = kindAt(at);
  if (kind == EntryKind::Absent || kind == EntryKind::Plain || kind == EntryKind::Unknown)
    return std::nullopt;
  // Each kind refused for its own reason: a link leads elsewhere, a second name shows the text
  // elsewhere, and anything else is no file at all.
  const Msg why = kind == EntryKind::Link        ? Msg::companionThroughLink
                  : kind == EntryKind::HardLinks ? Msg::companionThroughName
                                                 : Msg::companionPlainOnly;
  return Refusal{
      testo(Msg::companionNotPlain, {command, at.shown(), companionKindWords(kind), testo(why)}), 1};
}

std::optional<Refusal> companionsRefusal(const std::string& command, const DocumentPlace& document,
                                         std::initializer_list<std::string_view> endings) {
  for (std::string_view ending : endings) {
    // The document itself counts only when it is a companion, given to a command as a document.
    if (ending.empty() && !companionName(lastComponent(document.given()))) continue;
    // What a writer killed between its moves left is settled before the names are counted:
    // its own second name of a record would refuse everyone, and a record moved aside would
    // be missing at its name.
    if (!ending.empty()) settleKeptFiles(document.companion(ending), keptRecordNeedless);
    if (auto refused = companionRefusal(command, document.companion(ending))) return refused;
  }
  return std::nullopt;
}

std::string accessWords(const AccessFacts& facts) {
  const auto bits = [](unsigned perm) {
    return std::string{(perm & kRead) != 0 ? 'r' : '-', (perm & kWrite) != 0 ? 'w' : '-',
                       (perm & kExecute) != 0 ? 'x' : '-'};
  };
  const auto part = [&](unsigned shift) {
    return static_cast<std::uint16_t>(facts.mode >> shift & 7);
  };
  std::vector<AclEntry> entries = facts.acl ? *facts.acl
                                            : std::vector<AclEntry>{{kAclUserObj, part(6), 0},
                                                                    {kAclGroupObj, part(3), 0},
                                                                    {kAclOther, part(0), 0}};
  // In the order getfacl lists them.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const AclEntry& a, const AclEntry& b) { return a.tag < b.tag; });
  std::string out;
  for (const AclEntry& e : entries) {
    const char* kind = (e.tag & (kAclUserObj | kAclUser)) != 0     ? "user:"
                       : (e.tag & (kAclGroupObj | kAclGroup)) != 0 ? "group:"
                       : e.tag == kAclMask                         ? "mask:"
                                                                   : "other:";
    const std::string who = e.tag == kAclUser    ? userName(e.id)
                            : e.tag == kAclGroup ? groupName(e.id)
                                                 : "";
    out += (out.empty() ? "" : ",") + std::string(kind) + who + ":" + bits(e.perm);
  }
  return out;
}

std::string accessRefusal(const AccessVerdict& verdict, const std::string& shown,
                          BarredWrite what) {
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
      return testo(verdict.bar == AccessBar::OwnerWouldLose
                       ? (what == BarredWrite::Removal       ? Msg::ownerWouldLoseRemoved
                          : what == BarredWrite::RemovalUndo ? Msg::ownerWouldLoseUndone
                                                             : Msg::ownerWouldLose)
                       : (what == BarredWrite::Removal       ? Msg::ownerNeedsListRemoved
                          : what == BarredWrite::RemovalUndo ? Msg::ownerNeedsListUndone
                                                             : Msg::ownerNeedsList),
                   {shown, userName(verdict.owner),
                    wouldChange(verdict.lost, verdict.gained, false, verdict.lostTogether,
                                verdict.gainedTogether)});
    case AccessBar::GroupWouldChange: {
      const std::string was = groupName(verdict.group), would = groupName(verdict.newGroup);
      // Where the list names groups, who would lose or gain depends on those too.
      if (!verdict.changes.empty())
        return testo(Msg::groupNotOursNamed,
                     {shown, was, would, groupChangesWords(verdict.changes)});
      return testo(Msg::groupNotOurs,
                   {shown, was, would,
                    testo(Msg::groupMembersWould,
                          {was, wouldChange(verdict.lost, verdict.gained, true,
                                            verdict.lostTogether, verdict.gainedTogether)}),
                    testo(Msg::groupMembersWould,
                          {would, wouldChange(verdict.gained, verdict.lost, true,
                                              verdict.gainedTogether, verdict.lostTogether)})});
    }
    case AccessBar::SomeoneWouldChange:
      return testo(Msg::accessWouldChange, {shown, peopleWords(verdict.people)});
    case AccessBar::FolderMount:
      return testo(Msg::folderOnReadOnlyMount, {shown, verdict.folder});
    case AccessBar::FolderImmutable:
      return testo(Msg::folderImmutable, {shown, verdict.folder});
    case AccessBar::FolderAppendOnly:
      return testo(Msg::folderAppendOnly, {shown, verdict.folder});
    case AccessBar::FolderClosed:
      return testo(Msg::folderClosed, {shown, verdict.folder});
    case AccessBar::FolderSticky:
      return testo(Msg::folderSticky,
                   {shown, verdict.folder, userName(verdict.folderOwner), userName(verdict.owner)});
    case AccessBar::OwnerCannotRead:
      return testo(Msg::companionOwnerCannotRead, {shown, userName(verdict.owner)});
    case AccessBar::GroupsUnknown:
      return testo(Msg::groupsUntold, {shown, userName(verdict.owner)});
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

namespace {

std::string documentBarred(const DocumentPlace& place, bool removal) {
  HeldFile held;
  // One that cannot be opened is left for the write itself to report.
  if (!held.open(place.real(), false)) return {};
  return accessRefusal(held.writeVerdict(place.real()), place.given(),
                       removal ? BarredWrite::Removal : BarredWrite::File);
}

}  // namespace

std::string writeBarred(const DocumentPlace& place) { return documentBarred(place, false); }

std::string companionWriteBarred(const FileAt& companion, const DocumentPlace& document,
                                 CompanionText text) {
  HeldFile held, model;
  // Either one that cannot be opened is left for the write itself to report.
  if (!held.open(companion) || !model.open(document.real(), false)) return {};
  return accessRefusal(held.companionVerdict(companion, model, text), companion.shown());
}

std::string writesBarred(const DocumentPlace& place,
                         std::initializer_list<std::string_view> endings, bool removal) {
  if (std::string why = documentBarred(place, removal); !why.empty()) return why;
  for (std::string_view ending : endings) {
    const FileAt at = place.companion(ending);
    // A folder that cannot be opened is left for the write itself to report.
    if (at.dir() < 0) return {};
    if (std::string why = accessRefusal(nameVerdict(at.dir(), at.name()), at.shown()); !why.empty())
      return why;
  }
  return {};
}

Told personCouldWrite(std::uint32_t uid, const FileAt& at, const AccessFacts& folder) {
  const std::optional<std::vector<std::uint32_t>> groups = accountGroups(uid);
  // Judged on what the file is, whatever the one who runs may read of it.
  AccessFacts facts;
  if (factsAt(at, facts)) return userMayChange(uid, groups, folder, &facts);
  return kindAt(at) == EntryKind::Absent ? userMayChange(uid, groups, folder, nullptr) : Told::No;
}

std::optional<OtherWriter> otherWriterBarred(const AccessFacts& record, const FileAt& at,
                                             const AccessFacts& folder) {
  constexpr Requests kWriteAlone = Requests{1} << kWrite;
  const auto writes = [](const AccessFacts& facts, const Person& who) {
    return (grantedTo(facts, who) & kWriteAlone) != 0;
  };
  // One who may write the record in place may search its folder: he could write the text at
  // `at` where its file lets him, or, where none stands, where the folder lets him make it.
  // What the record itself gives him counts for nothing: whoever may change it could widen it.
  AccessFacts target;
  const bool there = factsAt(at, target);
  if (!there && kindAt(at) != EntryKind::Absent)
    return OtherWriter{testo(Msg::inPlaceWriterAnyone, {}), Msg::cmdOthersWrite, {}, false};
  const auto could = [&](const Person& who) {
    return there ? writes(target, who) : personMayChange(who, folder, nullptr);
  };
  const std::uint32_t runner = actingUser();
  // Where a list counts, the entry that gives the write is named: a mode narrowed there would
  // narrow the mask, and with it every entry.
  const bool listed = record.acl && (record.mode & 070) != 0;
  // Each user its list names, by his own entry, in the groups the account files give him (in
  // none where they do not list him: the least he may be).
  if (record.acl)
    for (const AclEntry& e : *record.acl) {
      if (e.tag != kAclUser || e.id == record.uid || e.id == 0 || e.id == runner) continue;
      const Person who{e.id, accountGroups(e.id).value_or(std::vector<std::uint32_t>{})};
      if (writes(record, who) && !could(who))
        return OtherWriter{userName(e.id), Msg::cmdDropUserEntry, userName(e.id), true};
    }
  // A member of each group it serves, and anyone in none of them, whatever else they are in: the
  // least such a one may do is all that is known of him.
  unsigned groupBits = (record.mode >> 3) & 7;
  if (record.acl)
    for (const AclEntry& e : *record.acl)
      if (e.tag == kAclGroupObj) groupBits = e.perm & 7;
  std::vector<std::pair<std::uint32_t, bool>> groups{{record.gid, false}};
  if (record.acl)
    for (const AclEntry& e : *record.acl)
      if (e.tag == kAclGroup) groups.emplace_back(e.id, true);
  for (const auto& [g, named] : groups)
    if (writes(record, {std::nullopt, {g}}) && !could({std::nullopt, {g}})) {
      const char* const rights[] = {"---", "--x", "-w-", "-wx", "r--", "r-x", "rw-", "rwx"};
      return OtherWriter{testo(Msg::inPlaceWriterMembers, {groupName(g)}),
                         named ? Msg::cmdDropGroupEntry : Msg::cmdNarrowGroupEntry,
                         named ? groupName(g) : std::string(rights[groupBits & ~kWrite]), listed};
    }
  if (writes(record, {std::nullopt, {}}) && !could({std::nullopt, {}}))
    return OtherWriter{testo(Msg::inPlaceWriterAnyone, {}), Msg::cmdOthersWrite, {}, listed};
  return std::nullopt;
}

std::string narrowingAdvice(const std::string& shown, std::uint32_t owner, const OtherWriter& other) {
  const std::uint32_t runner = actingUser();
  // Without a list that counts, the mode alone, which no entry hangs on.
  if (!other.listed) {
    if (runner == 0 || runner == owner) return testo(Msg::narrowYourself, {shown});
    return testo(Msg::narrowAskOwner, {shown, userName(owner)});
  }
  const std::string command = testo(other.command, {other.entry, shown});
  if (runner == 0 || runner == owner) return testo(Msg::narrowEntryYourself, {command});
  return testo(Msg::narrowEntryAskOwner, {command, userName(owner)});
}

bool rootsOwnRecord(const HeldFile& record, const FileAt& at,
                    std::initializer_list<std::uint32_t> writes) {
  AccessFacts facts;
  if (actingUser() != 0 || !record.madeByRoot(at) || !record.facts(facts)) return false;
  return std::all_of(writes.begin(), writes.end(),
                     [&](std::uint32_t uid) { return uid == facts.uid; });
}

std::optional<bool> keptRecordNeedless(const KeptBeside& beside) {
  if (beside.name.ends_with(".dialogo")) return beside.named.starts_with(beside.kept);
  if (!beside.name.ends_with(".prima")) return std::nullopt;
  // By its form: a file the person keeps at that name is no record, whoever owns it.
  const std::optional<UndoFile> named = parseUndoForm(beside.named);
  if (!named || !named->writtenByVorn()) return false;
  if (beside.sameOwner) return true;
  const std::optional<UndoFile> kept = parseUndoForm(beside.kept);
  if (!kept) return false;
  const auto carried = [&](const std::optional<UndoEntry>& entry) {
    for (const std::optional<UndoEntry>& in :
         {std::optional<UndoEntry>(named->own), named->earlier})
      if (entry && in && entry->first == in->first && entry->previous == in->previous) return true;
    return false;
  };
  return carried(kept->own) || carried(kept->earlier);
}

std::string withdrawWrite(KeptFile& kept, const HeldFile* under, const BeforeGuard& beforeMove) {
  KeptFile::Left left;
  if (kept.withdraw(left, under, beforeMove) != Withdrawal::Stays) return {};
  using LeftReason = KeptFile::Left::Reason;
  // The file replaced, gone from where it was kept: named there, never said missing at the name.
  if (left.reason == LeftReason::KeptGone)
    return testo(Msg::keptFileGone, {left.written, left.kept});
  const std::string why =
      left.reason == LeftReason::Locked      ? testo(Msg::fileLockedByOther, {left.written})
      : left.reason == LeftReason::NameTaken ? testo(Msg::keptNameTaken, {left.written})
                                             : left.why;
  return left.kept.empty() ? testo(Msg::writeNotTakenBack, {left.written, why})
                           : testo(Msg::keptFileStays, {left.written, left.kept, why});
}

Refusal leaving(Refusal refusal, const std::string& left) {
  if (!left.empty()) refusal.message += "; " + left;
  return refusal;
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
