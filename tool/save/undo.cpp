#include <cerrno>

#include "check/analyze.h"
#include "check/resolve.h"
#include "lex.h"
#include "prog.h"
#include "safe.h"
#include "save/contract.h"
#include "save/record.h"
#include "save/save.h"
#include "sys.h"
#include "testi.h"

namespace {

// How often a record is read and written again when an earlier writer's last step (outside
// the document's lock) changed the undo file between the two.
constexpr int kRecordTries = 3;

// The file's name without folder and extension, as the refusal of a removal names it.
std::string stemOf(const std::string& file) {
  std::string name = lastComponent(file);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// The answer for a text put back: analysed and completed in FILE's folder.
std::string answerRestored(const std::string& file, const std::string& restored,
                           const std::vector<std::string>& currentLines) {
  FileResult result = analyze(restored);
  resolveCitations(result, file, {});
  return saveAnswer(file, restored, changedLines(currentLines, saveLines(restored, true)),
                    result.errors);
}

// The undo file as read: its bytes and its form.
struct Kept {
  std::string bytes;
  UndoFile file;
  std::optional<std::uint32_t> owner;  // of the very file read, where the system tells
  std::optional<AccessFacts> facts;    // its access, from the same file
  HeldFile held;                       // that very file, held open
};

// The refusal of an undo file this run cannot read: whose it is and why, where the system tells.
Refusal cannotRead(const FileAt& undo) {
  const ReadBar bar = readBarAt(undo);
  if (!bar.owner || bar.err == 0) return saveRefusal(testo(Msg::saveCannotRead, {undo.shown()}));
  return saveRefusal(
      testo(Msg::fileUnreadableOwned, {undo.shown(), userName(*bar.owner), errText(bar.err)}));
}

// The refusal of an undo with no undo file to read: none there, or a folder this run may not
// search, which hides whether there is one.
Refusal noUndoFile(const FileAt& undo) {
  if (kindAt(undo) == EntryKind::Unknown) {
    const ReadBar bar = readBarAt(undo);
    if (!bar.owner && bar.err == EACCES) {
      const std::string folder = undo.folder().empty() ? "." : undo.folder();
      const std::string real = realPath(folder);
      return saveRefusal(testo(Msg::folderNotSearchable,
                               {undo.shown(), real.empty() ? folder : real, errText(EACCES)}));
    }
    if (bar.owner) return cannotRead(undo);
  }
  return saveRefusal(testo(Msg::undoNothing, {undo.shown()}));
}

Refusable<Kept> readKept(const FileAt& undo) {
  Kept kept;
  // Read and judged as one file: its owner is the one whose record the bytes are.
  HeldFile held;
  AccessFacts facts;
  if (!held.open(undo) || !held.readNamed(undo, kept.bytes)) return cannotRead(undo);
  if (held.facts(facts)) {
    kept.owner = facts.uid;
    kept.facts = facts;
  }
  auto parsed = parseUndoFile(kept.bytes);
  if (!parsed) return saveRefusal(testo(Msg::saveNotExpectedForm, {undo.shown()}));
  kept.file = std::move(*parsed);
  kept.held = std::move(held);
  return kept;
}

// Whether the one whose file a record is, `maker`, could himself have written the document
// (made it, for a removal's record): anyone who may make a name in the folder can write an undo
// file, and nobody writes for him what he could not. The one who runs judges his own as he acts.
Told makerCould(const DocumentPlace& place, std::uint32_t maker) {
  if (maker == actingUser()) return Told::Yes;
  AccessFacts folder;
  AccessVerdict why;
  if (!readFolderFacts(place.real().dir(), folder, why)) return Told::No;
  return personCouldWrite(maker, place.real(), folder);
}

// One whom the record's file (with `record`) lets write it in place, besides its owner, who
// might not have written the document himself (made it, where it was removed, as the folder
// lets him): who he is and how to take his write, else nothing. A removed document that goes
// back to the record's owner (he or root puts it back) takes the access he gave his record,
// which he could give his document himself; one whose record names another as the document's
// owner keeps what the document was, which its writer could write: whom it lets write the
// record, it let write the document, and whoever puts it back leaves him that.
std::optional<OtherWriter> othersBeyond(const DocumentPlace& place, const AccessFacts& record) {
  const std::uint32_t runner = actingUser();
  if ((runner == 0 || runner == record.uid || documentOfRecord(record).uid != record.uid) &&
      kindAt(place.real()) == EntryKind::Absent)
    return std::nullopt;
  AccessFacts folder;
  AccessVerdict why;
  if (!readFolderFacts(place.real().dir(), folder, why))
    return OtherWriter{testo(Msg::inPlaceWriterAnyone, {}), Msg::cmdOthersWrite, {}, false};
  return otherWriterBarred(record, place.real(), folder);
}

// The refusal of the one who runs for his own want of access to the document, where he has it:
// he cannot read it, or may not write it (make it, where it was removed). Said before any
// judgement of another's record, as its true cause.
std::optional<Refusal> runnersOwnBar(const DocumentPlace& place, bool removed) {
  if (!removed && standsAlready(place.given()))
    if (const auto loaded = loadSource(kSaveCommand, place); !loaded) return loaded.refusal();
  const std::string why = removed ? writesBarred(place, {""}) : writeBarred(place);
  if (!why.empty()) return saveWriteRefusal(place.given(), ReplaceOutcome::WriteError, why);
  return std::nullopt;
}

// The record of another person's is put back only where he could himself have written the
// document (makerCould); where that cannot be told, it is said so. The refusal, else nothing.
std::optional<Refusal> recordBeyondItsMaker(const DocumentPlace& place, const FileAt& undo,
                                            const Kept& kept, bool removed) {
  if (!kept.owner) return std::nullopt;
  const Told could = makerCould(place, *kept.owner);
  if (could != Told::Yes) {
    // A record of one who may not write the document, of his own document, may be one root gave
    // him (root's records go to the document's owner): root's own, by his mark, to put back.
    AccessFacts document;
    const bool rootGaveIt = removed ? rootsOwnRecord(kept.held, undo, {})
                                    : factsAt(place.real(), document) &&
                                          rootsOwnRecord(kept.held, undo, {document.uid});
    if (!rootGaveIt) {
      if (auto own = runnersOwnBar(place, removed)) return own;
      return saveRefusal(testo(could == Told::Untold ? Msg::undoRecordMakerUntold : Msg::undoRecordNotHis,
                               {undo.shown(), userName(*kept.owner), place.given()}));
    }
  }
  // Anyone else who may write it in place may have written it.
  const std::optional<OtherWriter> other =
      kept.facts ? othersBeyond(place, *kept.facts) : std::nullopt;
  if (!other) return std::nullopt;
  if (auto own = runnersOwnBar(place, removed)) return own;
  std::string said = testo(Msg::undoRecordWritableByOthers,
                           {undo.shown(), other->who, place.given(),
                            narrowingAdvice(undo.shown(), kept.facts->uid, *other)});
  // Those who may put it back with nothing lost: its owner, or root.
  if (removed && kept.facts->uid != 0)
    said += "; " + testo(Msg::undoRecordOwnerOrRootCan, {userName(kept.facts->uid)});
  return saveRefusal(said);
}

// Whether the record `read` at `undo` is one an undo would put back, judged on the file that
// holds those very bytes: a save carries only such a record forward, so that a record planted
// there never becomes part of the writer's own.
bool carriedForward(const DocumentPlace& place, const FileAt& undo, const std::string& read) {
  HeldFile held;
  std::string again;
  AccessFacts facts;
  return held.open(undo) && held.readNamed(undo, again) && again == read && held.facts(facts) &&
         makerCould(place, facts.uid) == Told::Yes && !othersBeyond(place, facts);
}

bool sameEntry(const std::optional<UndoEntry>& a, const UndoEntry& b) {
  return a && a->first == b.first && a->previous == b.previous;
}

// The undo file once an undo has marked the record it puts back; `changed`: the file was not
// as the undo read it, and nothing may be written; `failed`: it could not be written, for the
// reason in `detail`, and nothing may be written either.
struct Marked {
  bool changed = false;
  bool moved = false;    // changed: the document's name no longer leads to its place
  bool written = false;  // the mark was written now, over `before`
  bool linked = false;   // the undo file has other names: nothing marked
  std::string before, bytes;
  bool failed = false;
  bool stopped = false;  // the document may no longer be written: its write says why
  std::string detail;
  KeptFile kept;         // the undo file as it was before the mark
};

// Marks `entry`, the record in force, in place of the undo file's bytes as read, before FILE
// is written: after a kill the next undo knows the text may be back already. A write that
// fails (another program holds a lock on the undo file, say) stops the undo: the record could
// not go after it either, and would be taken for a save that did not complete. A mark refused
// for another reason only loses that knowledge.
Marked markUnderWay(const DocumentPlace& file, const FileAt& undo, const std::string& read,
                    UndoEntry entry, const Recheck* recheck = nullptr) {
  entry.underWay = true;
  Marked marked;
  marked.before = read;
  marked.bytes = entry.bytes();
  if (marked.bytes == read) return marked;
  const CompanionText text = entry.removal() ? CompanionText::Removal : CompanionText::Record;
  switch (safeReplaceCompanion(undo, file, marked.bytes, read, true, marked.detail, nullptr,
                               &marked.kept, recheck, text)) {
    case ReplaceOutcome::Written:
      marked.written = true;
      return marked;
    case ReplaceOutcome::Changed:
      // The document's own write, checked again after the mark's wait, says why it stops.
      if (recheck != nullptr && !(*recheck)()) {
        marked.stopped = true;
        break;
      }
      marked.changed = true;
      marked.moved = !file.stillLeadsHere();
      break;
    case ReplaceOutcome::WriteError:
      marked.failed = true;
      break;
    case ReplaceOutcome::HardLinks:
      marked.linked = true;
      break;
  }
  marked.bytes = read;
  return marked;
}

// Takes the mark away again when FILE was not written: a refused undo leaves the record as it
// was, the very file. Empty, or what is left where.
std::string unmark(Marked& marked) {
  if (!marked.written) return {};
  return withdrawWrite(marked.kept);
}

// The undo file goes once the answer is out, under the document's lock and only while it is
// the undo's own: a save that came after has recorded its own. Its deletion is the undo's last
// step, and is not waited for: come back after a crash, the record only has the next undo say
// that this one is done.
std::function<void()> dropAfterAnswer(const DocumentPlace& file, const FileAt& undo,
                                      const std::string& bytes) {
  return [file, undo, bytes] {
    HeldFile lock;
    std::string detail;
    lock.take(file.real(), detail);
    safeDiscard(undo, bytes, detail);
  };
}

// A removed document put back by another person than the one whose it was is his, as every
// file he writes: said, naming whose the record or the document was, who keeps what, and the
// access the document has now. Root, and the one whose it was, get it back as the record has it.
std::string backAsYours(const DocumentPlace& place, const FileAt& undo, const Kept& kept) {
  const std::uint32_t runner = actingUser();
  if (!kept.owner || runner == 0) return {};
  const std::uint32_t whose = kept.facts ? documentOfRecord(*kept.facts).uid : *kept.owner;
  if (whose == runner) return {};
  // His own file, which he may still only read where the record let him only read it.
  const bool writes = writeBarred(place).empty();
  const Msg said = whose != *kept.owner ? (writes ? Msg::undoRemovalNowYoursOf : Msg::undoRemovalNowYoursReadOnlyOf)
                   : writes             ? Msg::undoRemovalNowYours
                                        : Msg::undoRemovalNowYoursReadOnly;
  AccessFacts now;
  const std::string access = factsAt(place.real(), now) ? accessWords(now) : std::string("?");
  return std::string(kSaveCommand) + ": " +
         testo(said, {place.given(), undo.shown(), userName(whose), access});
}

// An undo killed after it put the text back: it ends now as it would have ended then.
SaveDone finishUndo(const DocumentPlace& place, const FileAt& undo, const Kept& kept,
                    const UndoEntry& entry, bool removed) {
  return {answerRestored(place.given(), entry.previous,
                         removed ? std::vector<std::string>{} : saveLines(entry.previous, true)),
          dropAfterAnswer(place, undo, kept.bytes), removed ? backAsYours(place, undo, kept) : ""};
}

// A removal's record this run may not read (`refusal` says so): its owner, who may, or root can
// put the document back as it records it.
Refusal whoElseMay(Refusal refusal, const FileAt& undo) {
  const ReadBar bar = readBarAt(undo);
  if (bar.owner && *bar.owner != actingUser() && *bar.owner != 0 && bar.err != 0)
    refusal.message += "; " + testo(Msg::undoRecordOwnerOrRootCan, {userName(*bar.owner)});
  return refusal;
}

// --undo --expect nuovo: the removed file back.
Refusable<SaveDone> undoRemoval(const DocumentPlace& place, const FileAt& undo) {
  const std::string& file = place.given();
  if (auto refused = deviceNameRefusal(file)) return *refused;
  if (standsAlready(file)) {
    std::string current;
    if (kindAt(undo) == EntryKind::Plain && place.read(current)) {
      const auto kept = readKept(undo);
      const Standing now = kept ? standing(kept->file, &current) : Standing{};
      if (now.entry && now.entry->underWay && now.entry->removal() &&
          now.entry->previous == current)
        return finishUndo(place, undo, *kept, *now.entry, true);
    }
    return saveRefusal(testo(Msg::saveAlreadyExists, {file}));
  }
  if (kindAt(undo) != EntryKind::Plain) return noUndoFile(undo);
  const auto kept = readKept(undo);
  if (!kept) return whoElseMay(kept.refusal(), undo);
  if (auto refused = recordBeyondItsMaker(place, undo, *kept, true)) return *refused;
  const Standing now = standing(kept->file, nullptr);
  if (!now.entry || !now.entry->removal())
    return saveRefusal(testo(Msg::undoNotRemoved, {undo.shown()}));
  if (std::string why = writesBarred(place, {"", ".prima"}); !why.empty())
    return saveWriteRefusal(file, ReplaceOutcome::WriteError, why);
  // The mark keeps the record's access: an undo that comes after a kill gives the same.
  Marked marked = markUnderWay(place, undo, kept->bytes, *now.entry);
  if (marked.linked) return saveWriteRefusal(undo.shown(), ReplaceOutcome::HardLinks, "");
  if (marked.changed)
    return saveWriteRefusal(marked.moved ? file : undo.shown(), ReplaceOutcome::Changed, "");
  if (marked.failed) return saveWriteRefusal(undo.shown(), ReplaceOutcome::WriteError, marked.detail);
  std::string detail;
  // The document comes back with the access its record gives now, read from the very file read
  // after the last wait, where it really was (a link to it works again): in the folder found at
  // the start, while the name still leads there.
  const ReplaceOutcome outcome =
      safeCreateModelled(place, undo, kept->held, now.entry->previous, detail);
  if (outcome != ReplaceOutcome::Written)
    return leaving(saveWriteRefusal(file, outcome, detail), unmark(marked));
  return SaveDone{answerRestored(file, now.entry->previous, {}),
                  dropAfterAnswer(place, undo, marked.bytes), backAsYours(place, undo, *kept)};
}

}  // namespace

FileAt undoAt(const DocumentPlace& place) { return place.companion(".prima"); }

std::optional<std::string> undoUnreadable(const FileAt& undo, const std::string& file, Msg tail) {
  // One that opens is unreadable for what it is, which the command's own words say.
  const ReadBar bar = readBarAt(undo);
  if (!bar.owner || bar.err == 0) return std::nullopt;
  return testo(Msg::undoUnreadableOwned,
               {undo.shown(), file, userName(*bar.owner), errText(bar.err), testo(tail)});
}

RecordedUndo recordUndo(const DocumentPlace& file, const UndoEntry& entry,
                        const std::string& current, const Recheck& recheck) {
  RecordedUndo recorded;
  recorded.at = undoAt(file);
  const FileAt& undo = recorded.at;
  recorded.settled = entry.bytes();
  recorded.text = entry.removal() ? CompanionText::Removal : CompanionText::Record;
  for (int attempt = 0; attempt < kRecordTries; ++attempt) {
    recorded.before.clear();
    // The undo file is ours: one reached through a link, or not a plain file, is not read.
    const ReadAt read = readAt(undo, recorded.before);
    recorded.existed = read != ReadAt::Absent;
    if (read != ReadAt::Read && read != ReadAt::Absent) {
      recorded.recorded = RecordOutcome::Unreadable;
      return recorded;
    }
    // The record in force stays so until the document is in place; one that does not belong
    // to the text about to be replaced (or a removal's) has nothing left to put back.
    std::optional<UndoEntry> earlier;
    if (const auto kept = parseUndoFile(recorded.before)) {
      earlier = standing(*kept, &current).entry;
      if (earlier && (earlier->removal() || earlier->first != fingerprint(current) ||
                      !carriedForward(file, undo, recorded.before)))
        earlier.reset();
      // An undo of it that was under way stopped before its move: the document still has the text.
      if (earlier) earlier->underWay = false;
    }
    recorded.content = pendingBytes(earlier, entry);
    recorded.detail.clear();
    recorded.outcome =
        safeReplaceCompanion(undo, file, recorded.content, recorded.before, recorded.existed,
                             recorded.detail, nullptr, &recorded.kept, &recheck, recorded.text);
    if (recorded.outcome != ReplaceOutcome::Changed) break;
    // Read again only when the undo file changed: a document whose place changed is not written.
    recorded.moved = !file.stillLeadsHere();
    if (recorded.moved) break;
    // Nor one that may no longer be written: the write says why, and nothing was recorded.
    if (!recheck()) {
      recorded.recorded = RecordOutcome::NotTried;
      return recorded;
    }
  }
  recorded.recorded = recorded.outcome == ReplaceOutcome::Written ? RecordOutcome::Written
                                                                  : RecordOutcome::Unwritten;
  return recorded;
}

std::string settleUndo(const DocumentPlace& file, RecordedUndo& recorded, const HeldFile* removed) {
  if (recorded.recorded != RecordOutcome::Written) return {};
  recorded.kept.drop();
  std::string detail;
  ReplaceOutcome outcome;
  if (removed != nullptr && removed->holds()) {
    // What it has besides its text is what the document had, for its undo to give back.
    outcome = safeReplaceRemovedCompanion(recorded.at, file, *removed, recorded.settled,
                                          recorded.content, detail);
  } else {
    outcome = safeReplaceCompanion(recorded.at, file, recorded.settled, recorded.content, true,
                                   detail, nullptr, nullptr, nullptr, recorded.text);
  }
  if (outcome == ReplaceOutcome::Written || !detail.empty()) return detail;
  // Refused with no reason of the system's: the record changed meanwhile, or has another name.
  return outcome == ReplaceOutcome::Changed ? testo(Msg::keptNameTaken, {recorded.at.shown()})
                                            : testo(Msg::recordHasOtherNames, {recorded.at.shown()});
}

std::string withdrawUndo(RecordedUndo& recorded) {
  if (recorded.recorded != RecordOutcome::Written) return {};
  // The very file that was there, or none where there was none, while the record is still ours.
  return withdrawWrite(recorded.kept);
}

GoneNote noteDocumentGone(const DocumentPlace& file) {
  const FileAt undo = undoAt(file);
  GoneNote note;
  if (readAt(undo, note.before) != ReadAt::Read) return note;
  auto kept = parseUndoFile(note.before);
  // A file there that no save or removal wrote is the person's own: it stays as it is.
  if (!kept || !kept->writtenByVorn()) return note;
  // With no document, the record of a removal stands: the one the next undo with --expect
  // nuovo puts back, and which a document there again did not come from. It goes on as the
  // writer's own only where an undo would put it back; else it stays as it is, its maker's.
  const Standing without = standing(*kept, nullptr);
  if (without.entry && without.entry->removal()) {
    if (!carriedForward(file, undo, note.before)) return note;
    UndoEntry removal = *without.entry;
    removal.underWay = false;
    note.after = removal.bytes();
  } else {
    for (UndoEntry* entry : {&kept->own, kept->earlier ? &*kept->earlier : nullptr})
      if (entry != nullptr && !entry->removal()) {
        entry->gone = true;
        entry->underWay = false;
      }
    note.after = kept->pending ? pendingBytes(kept->earlier, kept->own) : kept->own.bytes();
  }
  if (note.after == note.before) return note;
  std::string detail;
  const CompanionText text =
      without.entry && without.entry->removal() ? CompanionText::Removal : CompanionText::Record;
  note.written = safeReplaceCompanion(undo, file, note.after, note.before, true, detail, nullptr,
                                      &note.kept, nullptr, text) == ReplaceOutcome::Written;
  return note;
}

std::string withdrawGoneNote(GoneNote& note) {
  if (!note.written) return {};
  return withdrawWrite(note.kept);
}

Refusable<SaveDone> removeDocument(const DocumentPlace& place, const std::string& expected) {
  const std::string& file = place.given();
  if (expected == kExpectNew) return saveUsage();
  const auto loaded = loadSource(kSaveCommand, place);
  if (!loaded) return loaded.refusal();
  const std::string& text = *loaded;
  if (fingerprint(text) != expected) return saveRefusal(testo(Msg::removeChangedByOther, {file}));
  if (holdsContract(analyze(text)))
    return saveRefusal(testo(Msg::removeHasContract, {stemOf(file)}));

  if (std::string why = writesBarred(place, {".prima"}, true); !why.empty())
    return saveRefusal(testo(Msg::removeFailed, {file, why}));
  // The record is written under the document's lock once its bytes are checked again, and the
  // document is deleted only then: a change made meanwhile is never deleted.
  RecordedUndo recorded;
  std::string detail;
  HeldFile removed;
  // Where the document really is: a link to it stays, and works again once the removal is undone.
  const RemoveOutcome outcome = safeRemoveRecording(place, text, detail, [&](const Recheck& recheck) {
    recorded = recordUndo(place, UndoEntry{std::string(kRemoved), text, false}, text, recheck);
    return recorded.recorded == RecordOutcome::Written;
  }, &removed);
  if (outcome != RemoveOutcome::Removed) {
    const std::string left = withdrawUndo(recorded);
    const auto refuse = [&](Refusal refusal) { return leaving(std::move(refusal), left); };
    // The name leads elsewhere now: whatever the file there holds, nothing was removed.
    if (outcome == RemoveOutcome::Moved || recorded.moved)
      return refuse(saveWriteRefusal(file, ReplaceOutcome::Changed, ""));
    if (recorded.recorded == RecordOutcome::Unreadable)
      if (auto why = undoUnreadable(recorded.at, file, Msg::removingNothing)) return refuse(saveRefusal(*why));
    if (recorded.recorded == RecordOutcome::Unreadable ||
        recorded.recorded == RecordOutcome::Unwritten)
      return refuse(saveRefusal(
          recorded.detail.empty()
              ? testo(Msg::removeCannotWrite, {recorded.at.shown()})
              : testo(Msg::removeCannotWriteWhy, {recorded.at.shown(), recorded.detail})));
    if (outcome == RemoveOutcome::Changed)
      return refuse(saveRefusal(testo(Msg::removeChangedByOther, {file})));
    // Why it stays (another program's lock on it, or the system's reason) is part of the answer.
    return refuse(saveRefusal(testo(Msg::removeFailed, {file, detail})));
  }
  // The record that may carry an earlier one gave nobody more than both files did; the settled
  // one holds the document's text alone, and takes what the document had, for its undo.
  // Not settled, the record still holds the text, but may not tell the document's access: said.
  const std::string unsettled = settleUndo(place, recorded, &removed);
  return SaveDone{"{\"forma\": \"vorn-save\", \"versione\": 1, \"file\": " + answerFileName(file) +
                      ", \"tolto\": true, \"righe_cambiate\": [], \"errori\": []}\n",
                  {},
                  unsettled.empty() ? std::string()
                                    : std::string(kSaveCommand) + ": " +
                                          testo(Msg::removalRecordUnsettled,
                                                {file, recorded.at.shown(), unsettled})};
}

Refusable<SaveDone> undoSave(const DocumentPlace& place, const std::string& expected) {
  const std::string& file = place.given();
  const FileAt undo = undoAt(place);
  if (expected == kExpectNew) return undoRemoval(place, undo);
  if (kindAt(undo) != EntryKind::Plain) return noUndoFile(undo);
  const auto read = readKept(undo);
  if (!read) return read.refusal();
  if (auto refused = recordBeyondItsMaker(place, undo, *read, false)) return *refused;
  const Kept& kept = *read;
  if (!standsAlready(file)) {
    // Without the document, only a removal's record can be in force.
    const Standing gone = standing(kept.file, nullptr);
    if (gone.entry && gone.entry->removal())
      return saveRefusal(testo(Msg::undoWasRemoved, {undo.shown()}));
  }
  const auto loaded = loadSource(kSaveCommand, place);
  if (!loaded) return loaded.refusal();
  const std::string& current = *loaded;
  const Standing now = standing(kept.file, &current);
  // The record of a document that went, beside a file made at its name since: that file is
  // another document, and the record's text stays for the one that went.
  if (now.entry ? now.entry->gone : kept.file.own.gone)
    return saveRefusal(testo(Msg::undoOfGoneDocument, {undo.shown(), file}));
  if (!now.entry) {
    // A save or removal that began, did not complete and had no record before it.
    if (current != kept.file.own.previous)
      return saveRefusal(testo(Msg::saveModifiedSinceSave, {file}));
    return saveRefusal(
        testo(kept.file.own.removal() ? Msg::removalNotCompleted : Msg::saveNotCompleted, {file}));
  }
  const UndoEntry& entry = *now.entry;
  // An undo killed after its move: retried with the fingerprint it was given, or with the
  // document's own, it is done.
  if (entry.underWay && current == entry.previous &&
      (fingerprint(current) == expected || (!entry.removal() && entry.first == expected)))
    return finishUndo(place, undo, kept, entry, false);
  // The record of a removal, and a file at its name again: made since, by a save of a new file
  // or another program. One that an undo may have put back was made by that undo.
  if (entry.removal())
    return saveRefusal(entry.underWay ? testo(Msg::saveAlreadyExists, {file})
                                      : testo(Msg::undoOfGoneDocument, {undo.shown(), file}));
  if (now.notCompleted && current == kept.file.own.previous && expected == kept.file.own.first)
    return saveRefusal(testo(Msg::saveNotCompleted, {file}));
  if (fingerprint(current) != expected)
    return saveRefusal(testo(Msg::saveModifiedSinceSave, {file}));
  if (entry.first != expected) {
    // The record in force is of a save that completed; its old text is back, put there by
    // another program. A file there that no save wrote tells nothing of the kind.
    if (current == entry.previous && !entry.underWay && entry.writtenByVorn())
      return saveRefusal(testo(Msg::undoAlreadyBefore, {file}));
    return saveRefusal(testo(Msg::saveModifiedSinceSave, {file}));
  }

  if (std::string why = writesBarred(place, {".prima"}); !why.empty())
    return saveWriteRefusal(file, ReplaceOutcome::WriteError, why);
  // Under the document's lock, with its text checked again: the record in force must still be
  // the one read, or the text put back would not be the one before this text.
  bool recordChanged = false;
  Marked marked;
  std::string detail;
  const ReplaceOutcome outcome = safeReplaceRecording(place, entry.previous, current, detail, [&](const Recheck& recheck) {
    std::string again;
    std::optional<UndoFile> parsed;
    recordChanged = readAt(undo, again) != ReadAt::Read || !(parsed = parseUndoFile(again)) ||
                    !sameEntry(standing(*parsed, &current).entry, entry);
    if (!recordChanged) marked = markUnderWay(place, undo, again, entry, &recheck);
    recordChanged = recordChanged || marked.changed;
    return !recordChanged && !marked.failed && !marked.stopped;
  });
  if (outcome != ReplaceOutcome::Written) {
    if (marked.moved) return saveWriteRefusal(file, ReplaceOutcome::Changed, "");
    if (recordChanged) return saveWriteRefusal(undo.shown(), ReplaceOutcome::Changed, "");
    if (marked.failed)
      return saveWriteRefusal(undo.shown(), ReplaceOutcome::WriteError, marked.detail);
    return leaving(saveWriteRefusal(file, outcome, detail), unmark(marked));
  }
  return SaveDone{answerRestored(file, entry.previous, saveLines(current, true)),
                  dropAfterAnswer(place, undo, marked.bytes)};
}
