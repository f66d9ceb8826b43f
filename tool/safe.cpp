#include "safe.h"

#include <tuple>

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
};

bool regularFile(EntryKind kind) { return kind == EntryKind::Plain || kind == EntryKind::HardLinks; }

// Opens the model named by `model` into `held`: the file a document's write replaces is already
// held, as `guard`; false when there is no model.
bool openModel(const ModelOf& model, const HeldFile& guard, HeldFile& held, const HeldFile*& out) {
  out = nullptr;
  if (model.companion != nullptr) {
    if (held.open(*model.companion)) out = &held;
  } else if (model.document != nullptr) {
    if (held.open(model.document->real(), false)) out = &held;
  } else if (guard.holds()) {
    out = &guard;
  }
  return out != nullptr;
}

// Writes `newText` at `target` (`given` as the command named it): over the file held there when
// `mustExist` (which must hold `expectedOld`), else where nothing is. `whenChecked` (when given)
// runs under the target's lock once it is checked, and may wait; everything is checked again
// after it, on the file held, and then whether the name `place` was given still leads there.
// With `lock`, the caller's lock as safeReplaceCompanion takes it.
ReplaceOutcome replaceAt(const FileAt& target, const std::string& given, const ModelOf& model,
                         std::string_view newText, std::string_view expectedOld, bool mustExist,
                         std::string& errText, const BeforeGuard& beforeGuard,
                         const BeforeMove& whenChecked, const DocumentPlace* place,
                         HeldFile* lock = nullptr) {
  if (target.dir() < 0) {
    errText = ::errText(target.folderError());
    return target.folderError() == ENOENT && mustExist ? ReplaceOutcome::Changed
                                                       : ReplaceOutcome::WriteError;
  }
  const SavedInterrupt held = deferInterrupt();
  // What writers killed before their move left in this folder goes first: before the links
  // are counted, since a create killed between its link and its unlink leaves its temporary
  // name as a second link of the file.
  sweepDeadTempFiles(target);
  // Other names of the file would go on showing the old text: refused before anything is
  // written, and again on the file held.
  if (kindAt(target) == EntryKind::HardLinks) return ReplaceOutcome::HardLinks;
  // The file whose access the new one takes, as the command names it.
  const bool itself = model.companion == nullptr && model.document == nullptr;
  const std::string shown = model.companion != nullptr ? model.companion->shown()
                            : itself                   ? given
                                                       : model.document->given();
  const bool modelled = model.companion != nullptr ? kindAt(*model.companion) == EntryKind::Plain
                        : itself                   ? mustExist
                                                   : regularFile(kindAt(model.document->real()));
  // The name as given still leads where the command found the document: else the command
  // would write where nobody asked it to.
  const auto moved = [&] { return place != nullptr && !place->stillLeadsHere(); };
  // A document its writer may not replace is refused before anything is made beside it, so the
  // refusal names its true cause rather than what a temporary file met (a read-only mount); it
  // is judged again on the file held, once the lock is taken. A companion takes its access from
  // the document: only a mark on it (immutable, append-only), which holds it for every writer,
  // bars it here, and is named so.
  HeldFile first;
  if (mustExist && first.open(target)) {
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
  if (!writeTemp(target, newText, modelled, temp, given, errText)) return ReplaceOutcome::WriteError;
  const auto refused = [&](ReplaceOutcome outcome) {
    removeTemp(temp);
    return outcome;
  };
  // Whether the access as the model has it now bars the write; else it is given.
  const auto barred = [&](const HeldFile& guard) {
    HeldFile opened;
    const HeldFile* from = nullptr;
    if (!openModel(model, guard, opened, from)) return false;
    // A companion that is there keeps its own access where the document's is wider.
    const HeldFile* existing = !itself && guard.holds() ? &guard : nullptr;
    errText = accessRefusal(giveAccess(temp, *from, itself, existing), existing ? given : shown);
    return !errText.empty();
  };
  if (beforeGuard) beforeGuard();
  if (!mustExist) {
    if (modelled && barred(HeldFile{})) return refused(ReplaceOutcome::WriteError);
    if (moved()) return refused(ReplaceOutcome::Changed);
    // The move is the only test: a name taken meanwhile (even by a dangling link) is refused.
    const CreateOutcome linked = linkNewFile(temp, target, errText);
    if (linked == CreateOutcome::Created) {
      if (lock) lock->keep(temp);
      return ReplaceOutcome::Written;
    }
    if (linked == CreateOutcome::Failed) nameTheTemp(errText, temp, given, target);
    return refused(linked == CreateOutcome::Failed ? ReplaceOutcome::WriteError : ReplaceOutcome::Changed);
  }
  HeldFile guard;
  switch (guard.take(target, errText, kLockWaitMs, lock)) {
    case HeldFile::Take::Held:
      break;
    case HeldFile::Take::Missing:
      return refused(ReplaceOutcome::Changed);
    case HeldFile::Take::Busy:  // longer than any vorn holds it
      errText = testo(Msg::fileLockedByOther, {given});
      return refused(ReplaceOutcome::WriteError);
  }
  if (guard.linkCount() > 1) return refused(ReplaceOutcome::HardLinks);
  if (!guard.stillHolds(target, expectedOld)) return refused(ReplaceOutcome::Changed);
  // Given before anything else of the write is written, and given again as it is after every
  // wait: what the owner changed meanwhile stays.
  if (barred(guard)) return refused(ReplaceOutcome::WriteError);
  if (whenChecked) {
    if (!whenChecked()) return refused(ReplaceOutcome::Changed);
    if (barred(guard)) return refused(ReplaceOutcome::WriteError);
  }
  // The file at the name is still the one held, with the text read, and the name as given
  // still leads to it: a change made during the waits, even a link put there or re-pointed, is
  // seen.
  if (!guard.stillHolds(target, expectedOld) || moved()) return refused(ReplaceOutcome::Changed);
  if (!replaceFile(temp, target, errText)) {
    nameTheTemp(errText, temp, given, target);
    return refused(ReplaceOutcome::WriteError);
  }
  syncDirectory(target);
  if (lock) lock->keep(temp);
  return ReplaceOutcome::Written;
}

}  // namespace

ReplaceOutcome safeReplace(const DocumentPlace& place, std::string_view newText,
                           std::string_view expectedOld, bool mustExist, std::string& errText,
                           const BeforeGuard& beforeGuard) {
  // A new file goes at the name as given: a link there, even to nothing, takes the name.
  return replaceAt(mustExist ? place.real() : place.named(), place.given(), {}, newText,
                   expectedOld, mustExist, errText, beforeGuard, {}, &place);
}

ReplaceOutcome safeReplaceCompanion(const FileAt& companion, const DocumentPlace& document,
                                    std::string_view newText, std::string_view expectedOld,
                                    bool mustExist, std::string& errText, HeldFile* lock) {
  // With the document gone, an existing companion keeps its own access.
  ModelOf model;
  if (regularFile(kindAt(document.real()))) model.document = &document;
  return replaceAt(companion, companion.shown(), model, newText, expectedOld, mustExist, errText,
                   {}, {}, nullptr, lock);
}

ReplaceOutcome safeCreateModelled(const DocumentPlace& place, const FileAt& model,
                                  std::string_view newText, std::string& errText) {
  return replaceAt(place.real(), place.given(), {.document = nullptr, .companion = &model},
                   newText, "", false, errText, {}, {}, &place);
}

ReplaceOutcome safeReplaceRecording(const DocumentPlace& place, std::string_view newText,
                                    std::string_view expectedOld, std::string& errText,
                                    const BeforeMove& record) {
  return replaceAt(place.real(), place.given(), {}, newText, expectedOld, true, errText, {},
                   record, &place);
}

namespace {

// Deletes the file at `at` when it holds `expected`, checked under its lock just before; the
// real file of a `document` is deleted only when its writer may write it, and while the name
// as given still leads to it. `whenChecked` may wait: everything is checked again after it, on
// the file held.
RemoveOutcome removeGuarded(const FileAt& at, std::string_view expected, std::string& errText,
                            const BeforeGuard& beforeGuard, const BeforeMove& whenChecked,
                            bool durable = true, const HeldFile* under = nullptr,
                            const DocumentPlace* document = nullptr) {
  if (beforeGuard) beforeGuard();
  HeldFile lock;
  switch (lock.take(at, errText, kLockWaitMs, under)) {
    case HeldFile::Take::Held:
      break;
    case HeldFile::Take::Missing:
      return RemoveOutcome::Changed;
    case HeldFile::Take::Busy:  // longer than any vorn holds it
      errText = testo(Msg::fileLockedByOther, {at.shown()});
      return RemoveOutcome::Failed;
  }
  // A document its writer may not write is not his to remove, whatever its folder allows; no
  // file is, where its folder does not let him remove it: asked of the file held, as it is now.
  const auto check = [&] {
    if (!lock.stillHolds(at, expected)) return RemoveOutcome::Changed;
    if (document != nullptr && !document->stillLeadsHere()) return RemoveOutcome::Changed;
    if (!(errText = accessRefusal(document != nullptr ? lock.writeVerdict(at) : lock.folderVerdict(at),
                                  at.shown()))
             .empty())
      return RemoveOutcome::Failed;
    return RemoveOutcome::Removed;
  };
  if (const RemoveOutcome checked = check(); checked != RemoveOutcome::Removed) return checked;
  if (whenChecked) {
    if (!whenChecked()) return RemoveOutcome::Changed;
    // Again, now that the record's wait is over.
    if (const RemoveOutcome checked = check(); checked != RemoveOutcome::Removed) return checked;
  }
  if (!removeAt(at, errText)) return RemoveOutcome::Failed;
  if (durable) syncDirectory(at);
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
                                  std::string& errText, const BeforeMove& record) {
  return removeGuarded(place.real(), expected, errText, {}, record, true, nullptr, &place);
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
  if (!writeTemp(target, content, false, temp, path, errText)) return CreateOutcome::Failed;
  if (beforeMove) beforeMove();
  // The folder found at the start is still the one the name is in; then the move is the only
  // test: a file that appeared meanwhile is never replaced.
  CreateOutcome outcome =
      place.stillLeadsHere() ? linkNewFile(temp, target, errText) : CreateOutcome::Changed;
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
    if (auto refused = companionRefusal(command, document.companion(ending))) return refused;
  }
  return std::nullopt;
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

std::string writeBarred(const DocumentPlace& place) {
  HeldFile held;
  // One that cannot be opened is left for the write itself to report.
  if (!held.open(place.real(), false)) return {};
  return accessRefusal(held.writeVerdict(place.real()), place.given());
}

std::string companionWriteBarred(const FileAt& companion, const DocumentPlace& document) {
  HeldFile held, model;
  // Either one that cannot be opened is left for the write itself to report.
  if (!held.open(companion) || !model.open(document.real(), false)) return {};
  return accessRefusal(held.companionVerdict(companion, model), companion.shown());
}

std::string writesBarred(const DocumentPlace& place,
                         std::initializer_list<std::string_view> endings) {
  if (std::string why = writeBarred(place); !why.empty()) return why;
  for (std::string_view ending : endings) {
    const FileAt at = place.companion(ending);
    // A folder that cannot be opened is left for the write itself to report.
    if (at.dir() < 0) return {};
    if (std::string why = accessRefusal(nameVerdict(at.dir(), at.name()), at.shown()); !why.empty())
      return why;
  }
  return {};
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
