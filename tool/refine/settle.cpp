#include "refine/settle.h"

#include <cctype>
#include <cerrno>
#include <optional>
#include <utility>

#include "prog.h"
#include "refine/compose.h"
#include "refine/settings.h"
#include "safe.h"
#include "sys.h"
#include "testi.h"

namespace {

// The dialogue file as the record expects to find it before its write: its bytes and whether it
// exists; nothing when it is not so.
bool dialogueAsRecorded(const FileAt& dialog, const RefineRound& round, std::string& text,
                        bool& exists) {
  exists = round.impronta_dialogo != "assente";
  text.clear();
  if (!exists) return kindAt(dialog) == EntryKind::Absent;
  return readAt(dialog, text) == ReadAt::Read && fingerprint(text) == round.impronta_dialogo;
}

// Why the round file that `record` holds could not be removed by this run, judged on the file
// held and its folder as they are now: the message that says it stays, else empty.
std::string roundStays(const DocumentPlace& file, const HeldFile& record) {
  const FileAt giro = file.companion(".giro");
  const std::string why = accessRefusal(record.folderVerdict(giro), giro.shown());
  if (why.empty()) return {};
  return testo(Msg::roundNotRemoved, {kRefineCommand, giro.shown(), why});
}

// How finishDialogue went: the empty text when the dialogue holds what the record meant for it,
// else what to say; `kept`: nothing was written, as the record could not go after the write.
struct Appended {
  std::string message;
  bool kept = false;
};

// Appends what the record holds to the dialogue file, while the round file held as `record` may
// be removed after it: that is judged once the dialogue's lock is taken, the last wait, and
// before the write, so that no record stays behind a write it would make the next step take for
// one not done.
Appended finishDialogue(const DocumentPlace& file, const FileAt& dialog, const RefineRound& round,
                        const HeldFile& record) {
  const WriteIntent& w = *round.scrittura;
  std::string old;
  bool exists = false;
  const std::string changed = testo(Msg::answersFileChanged, {kRefineCommand, dialog.shown()});
  std::string err;
  HeldFile lock;
  if (kindAt(dialog) != EntryKind::Absent && lock.take(dialog, err) == HeldFile::Take::Busy)
    return {writeErrorMessage(kRefineCommand, dialog.shown(), ReplaceOutcome::WriteError,
                              testo(Msg::fileLockedByOther, {dialog.shown()})),
            false};
  if (!dialogueAsRecorded(dialog, round, old, exists)) return {changed, false};
  const std::string body = old + w.dialogo;
  // A record that does not give the text it promised is not appended.
  if (fingerprint(body) != w.impronta_dialogo) return {changed, false};
  if (std::string stays = roundStays(file, record); !stays.empty()) return {stays, true};
  const ReplaceOutcome out = safeAppendCompanion(dialog, file, body, old, exists, err, &lock);
  if (out == ReplaceOutcome::Written) return {};
  return {out == ReplaceOutcome::Changed
              ? changed
              : writeErrorMessage(kRefineCommand, dialog.shown(), out, err),
          false};
}

// A round file replaced between its opening and its lock is looked at again, this many times.
constexpr int kLooks = 5;

// The record of a write in the round file of the document at `file`, read under the file's
// lock, which `out` keeps: the round and the bytes, as read into `out`. False, with the lock let
// go, when there is none to settle: no record (None), or one whose lock another run holds past
// `waitMs` (Writing).
bool readRecord(const DocumentPlace& file, Settlement& out, int waitMs) {
  const FileAt giro = file.companion(".giro");
  const std::string shown = lastComponent(file.given());
  for (int look = 0; look < kLooks; ++look) {
    std::string err, recorded, ignored;
    RefineRound round;
    const auto recordIn = [&](const std::string& text) {
      return readGiroText(text, shown, round, ignored) == GiroRead::Read && round.scrittura;
    };
    switch (out.lock.take(giro, err, waitMs)) {
      case HeldFile::Take::Missing:
        out.lock.release();
        return false;
      case HeldFile::Take::Busy:
        // Its writer, or a step that closes it: said only of a record, since a round file
        // without one is held for a moment by any step that writes it.
        out.lock.release();
        if (readAt(giro, recorded) == ReadAt::Read && recordIn(recorded)) out.kind = Pending::Writing;
        return false;
      case HeldFile::Take::Held:
        break;
    }
    if (!out.lock.readNamed(giro, recorded)) continue;
    if (!recordIn(recorded)) {
      out.lock.release();
      return false;
    }
    // A file system without locks leaves the process id alone to tell.
    const std::int64_t pid = round.scrittura->pid;
    if (!out.lock.tellsHolders() && pid != processId() && processExists(pid)) {
      out.lock.release();
      out.kind = Pending::Writing;
      return false;
    }
    out.round = std::move(round);
    out.recorded = std::move(recorded);
    return true;
  }
  // Replaced at every look: another run is at work on it.
  out.lock.release();
  out.kind = Pending::Writing;
  return false;
}

// What the person who runs can do about a round file of another's that is not obeyed: close the
// round with --cancel, which removes any round file, where she may remove its name; else ask its
// owner where he still may, and the folder's owner or root where nobody named may.
std::string whoRemoves(const DocumentPlace& file, const Settlement& found,
                       const AccessFacts& roundFile, const AccessFacts& folder) {
  const FileAt giro = file.companion(".giro");
  const std::string why = accessRefusal(found.lock.folderVerdict(giro), giro.shown());
  if (why.empty()) return testo(Msg::roundCloseWithCancel, {file.given(), giro.shown()});
  // One no account file lists is asked: whether he may cannot be told.
  const std::optional<std::vector<std::uint32_t>> groups = accountGroups(roundFile.uid);
  if (!groups ||
      personBar(Person{roundFile.uid, *groups}, folder, &roundFile, false) == AccessBar::None)
    return testo(Msg::roundAskOwnerToRemove, {giro.shown(), why, userName(roundFile.uid)});
  return testo(Msg::roundNobodyRemoves, {giro.shown(), why, userName(roundFile.uid)});
}

// Why the owner of the round file held by `found`, when he is another than the one who runs,
// or anyone else its access lets write it in place, could not himself change the texts its
// record writes: the document's when it takes lines, the dialogue's when it takes text; the
// message, else nothing. Anyone who may make a name in the folder can write a round file, and a
// record there is obeyed by whoever runs the next step: only as far as each who may have
// written it could act. The round file itself is his own to have removed.
std::optional<std::string> beyondItsOwner(const DocumentPlace& file, const Settlement& found) {
  const FileAt giro = file.companion(".giro"), dialog = file.companion(".dialogo");
  const auto failed = [&](const AccessVerdict& why) {
    return writeErrorMessage(kRefineCommand, giro.shown(), ReplaceOutcome::WriteError,
                             accessRefusal(why, giro.shown()));
  };
  AccessFacts roundFile, folder;
  AccessVerdict why;
  if (!found.lock.facts(roundFile)) return failed(accessFailure(EIO));
  if (!readFolderFacts(file.real().dir(), folder, why)) return failed(why);
  // Root's round file goes to the document's owner: one that carries his mark, whose owner owns
  // what it writes, is root's own round, which root finishes whoever she could write; anyone
  // else who may write it in place is judged all the same.
  AccessFacts document, talk;
  const bool talks = found.round.scrittura->dialogue && factsAt(dialog, talk);
  const bool rootsOwn =
      factsAt(file.real(), document) &&
      rootsOwnRecord(found.lock, giro, {document.uid, talks ? talk.uid : document.uid});
  // Each file the record writes: the one who runs, where he may not write it himself, is told
  // that first, its true cause; then whether its owner could, or that it cannot be told; then
  // anyone else who may write the round file in place. The runner's own writes the system
  // judges as they come.
  const auto judged = [&](const FileAt& at, const std::string& shown,
                          bool dialogue) -> std::optional<std::string> {
    const auto ownBar = [&] {
      return dialogue ? companionBarred(at, file, CompanionText::Kept) : writeBarred(file);
    };
    const Told could = roundFile.uid == actingUser() || rootsOwn
                           ? Told::Yes
                           : personCouldWrite(roundFile.uid, at, folder);
    if (could != Told::Yes) {
      const std::string own = ownBar();
      if (!own.empty()) return writeErrorMessage(kRefineCommand, shown, ReplaceOutcome::WriteError, own);
      return testo(could == Told::Untold ? Msg::roundOwnerUntold : Msg::roundOwnerCannotWrite,
                   {kRefineCommand, giro.shown(), userName(roundFile.uid), shown,
                    whoRemoves(file, found, roundFile, folder)});
    }
    const std::optional<OtherWriter> other = otherWriterBarred(roundFile, at, folder);
    if (!other) return std::nullopt;
    const std::string own = ownBar();
    if (!own.empty()) return writeErrorMessage(kRefineCommand, shown, ReplaceOutcome::WriteError, own);
    return testo(Msg::roundWritableByOthers, {kRefineCommand, giro.shown(), other->who, shown,
                                              narrowingAdvice(giro.shown(), roundFile.uid, *other)});
  };
  const WriteIntent& w = *found.round.scrittura;
  if (w.impronta_csc != found.round.impronta_csc)
    if (std::optional<std::string> refused = judged(file.real(), file.given(), false)) return refused;
  if (w.dialogue) return judged(dialog, dialog.shown(), true);
  return std::nullopt;
}

}  // namespace

bool recordWriterRuns(const DocumentPlace& file) {
  Settlement found;
  readRecord(file, found, 0);
  return found.kind == Pending::Writing;
}

Settlement settleAccept(const DocumentPlace& file, bool wait) {
  Settlement out;
  // Both beside the one real file, in the one folder held.
  const FileAt giro = file.companion(".giro"), dialog = file.companion(".dialogo");
  const std::string shown = lastComponent(file.given());
  if (!readRecord(file, out, wait ? kLockWaitMs : 0)) return out;
  const std::string& recorded = out.recorded;
  const RefineRound& round = out.round;
  const WriteIntent& w = *round.scrittura;

  std::string now;
  const bool readable = file.read(now);
  // What this run may not read is not known to have changed: the record stays for one who may.
  const Refusable<std::string> dialogRead = readDlgImpronta(dialog);
  if ((!readable && kindAt(file.real()) == EntryKind::Plain) || !dialogRead) {
    out.lock.release();
    out.kind = Pending::Unreadable;
    out.message = !dialogRead ? dialogRead.refusal().message : unreadableFile(file.real()).message;
    return out;
  }
  const std::string nowPrint = readable ? fingerprint(now) : std::string();
  // A record that puts nothing into the document is done with it, whatever it holds now.
  const bool fileWritten =
      w.impronta_csc == round.impronta_csc || (readable && nowPrint == w.impronta_csc);
  const bool fileAsBefore = readable && nowPrint == round.impronta_csc;
  const std::string& dialogPrint = *dialogRead;
  const bool dialogueWritten = w.dialogue && dialogPrint == w.impronta_dialogo;
  const bool dialogueAsBefore = dialogPrint == round.impronta_dialogo;

  // Finished once the round file is gone; while it stays, the next step finds the record again.
  const auto finished = [&] {
    out.message = removeRound(giro, recorded, &out.lock);
    out.kind = out.message.empty() ? Pending::Finished : Pending::Stays;
    return std::move(out);
  };
  // The document is written before the dialogue file, and the round file goes last. Finished
  // only while the document holds what the record wrote. A record whose writes are all in the
  // files asks nothing more of anyone, whoever owns it: it only goes.
  if (fileWritten && (dialogueWritten || !w.dialogue)) return finished();
  if (std::optional<std::string> refused = beyondItsOwner(file, out)) {
    out.lock.release();
    out.kind = Pending::NotTheOwners;
    out.message = std::move(*refused);
    out.fileWritten = w.impronta_csc != round.impronta_csc && fileWritten;
    out.fileAsBefore = fileAsBefore;
    out.dialogueWritten = dialogueWritten;
    return out;
  }
  if (fileWritten && dialogueAsBefore) {
    const Appended appended = finishDialogue(file, dialog, round, out.lock);
    out.message = appended.message;
    if (appended.kept) {
      out.kind = Pending::Stays;
      return out;
    }
    if (!out.message.empty()) {
      out.kind = Pending::DialogueNotWritten;
      return out;
    }
    // This step wrote the dialogue: a round file that stays after it is said with what it wrote.
    std::string why;
    if (std::string stays = removeRound(giro, recorded, &out.lock, &why); !stays.empty()) {
      out.kind = Pending::Stays;
      out.message =
          testo(Msg::roundWrittenNotRemoved, {kRefineCommand, dialog.shown(), giro.shown(), why});
      out.appended = true;
      return out;
    }
    out.kind = Pending::Finished;
    out.appended = true;
    return out;
  }
  if (dialogueWritten) {
    // The document took the lines and changed after (or a close stored the answers after a
    // write cut short, and was itself cut short before the record went).
    out.kind = Pending::CutShort;
    return out;
  }
  if (fileAsBefore && dialogueAsBefore) {
    // Nothing was written. A console run's round lives in its record alone: its answers and
    // accepted lines go only once a step has handed them back.
    if (w.origine == WriterKind::Console) {
      out.kind = Pending::NeverBegan;
      return out;
    }
    // An editor round goes back to waiting for its accept.
    RefineRound before = round;
    before.scrittura.reset();
    std::string err;
    const bool undone = safeReplaceCompanion(giro, file, giroText(before, shown), recorded, true,
                                             err, &out.lock) == ReplaceOutcome::Written;
    // A record that stays is found again by the next step, in the same state.
    out.kind = undone ? Pending::RolledBack : Pending::None;
    return out;
  }
  if (fileWritten) {
    out.kind = Pending::DialogueNotWritten;
    out.message = testo(Msg::answersFileChanged, {kRefineCommand, dialog.shown()});
    return out;
  }
  if (fileAsBefore) {
    // Only the dialogue file changed, and the document never took the accepted lines.
    out.kind = Pending::FileChanged;
    out.message = testo(Msg::changedDuringCommand, {kRefineCommand, dialog.shown()});
    return out;
  }
  // The document is neither as before nor as written: whether the accepted lines reached it
  // before it changed, nobody can tell from here.
  out.kind = Pending::CutShort;
  return out;
}

Closing closeUnfinished(const DocumentPlace& place, const Settlement& found) {
  Closing out{.message = found.message, .stored = false, .appended = false};
  const std::string& file = place.given();
  const RefineRound& round = found.round;
  const WriteIntent& w = *round.scrittura;
  const FileAt dialog = place.companion(".dialogo");
  if (found.kind == Pending::CutShort) {
    // What the dialogue file was to gain holds whatever became of the document: stored now, or
    // already by a close that was cut short before the record went.
    const bool already = w.dialogue && dlgImpronta(dialog) == w.impronta_dialogo;
    out.appended =
        w.dialogue && !already && finishDialogue(place, dialog, round, found.lock).message.empty();
    out.stored = already || out.appended;
    const std::string part = dialogPartOf(round);
    out.message = !w.dialogue ? testo(Msg::writeCutShort, {kRefineCommand, file})
                  : out.stored
                      ? testo(Msg::writeCutShortSaved, {kRefineCommand, file, dialog.shown(), part})
                      : testo(Msg::writeCutShortNotSaved, {kRefineCommand, file, dialog.shown(), part});
  } else if (found.kind == Pending::NeverBegan) {
    // Nothing went anywhere: everything comes back, as after a write that failed.
    out.message = testo(Msg::writeNeverBegan, {kRefineCommand, file});
  }
  return out;
}

std::string finishedWrite(const DocumentPlace& file, const Settlement& found) {
  if (found.kind != Pending::Finished || !found.appended) return {};
  const std::string dialogue = file.companion(".dialogo").shown();
  return testo(Msg::acceptFinishedNow,
               {kRefineCommand, file.given(), dialogue,
                testo(Msg::writtenFile, {dialogue, dialogPartOf(found.round)})});
}

std::string afterSettledWrite(bool wrote, std::string message) {
  if (!wrote) return message;
  // Each refusal's words for a step that wrote nothing, as a sentence starts with them and
  // within one; words already saying "nothing else" stay.
  for (const auto& [nothing, nothingElse] :
       {std::pair{Msg::nothingWrittenWords, Msg::nothingElseWrittenWords},
        std::pair{Msg::writingNothing, Msg::writingNothingElse}}) {
    std::string from = testo(nothing), to = testo(nothingElse);
    for (int form = 0; form < 2; ++form) {
      for (std::size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + 1))
        if (message.compare(at, to.size(), to) != 0) message.replace(at, from.size(), to);
      from[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(from[0])));
      to[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(to[0])));
    }
  }
  return message;
}

std::string dropRecord(const DocumentPlace& file, const Settlement& found) {
  return removeRound(file.companion(".giro"), found.recorded, &found.lock);
}
