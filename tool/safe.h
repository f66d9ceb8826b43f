// Writing files without ever leaving them half written: a whole new text goes to a temporary
// file beside the target, flushed to the disk, and is moved over the target in one step only
// when the target still holds what the command read. Temporary files that killed commands
// left in the target's folder are removed by their owner's next write there, once their
// process is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "cli.h"
#include "sys.h"
#include "testi.h"

/// The result of safeReplace.
enum class ReplaceOutcome : std::uint8_t {
  Written = 0,
  WriteError = 1,  // the system's reason in errText
  Changed = 2,     // the target changed, appeared or vanished during the command: nothing written
  HardLinks = 3,   // the target has more than one hard link: nothing written
};

/// Called once the temporary file is written and before the target is checked again; lets
/// tests act as another program at that moment. Empty in the tool.
using BeforeGuard = std::function<void()>;

/// Replaces the document at `place` with `newText`. With `mustExist` its real file must still
/// hold exactly `expectedOld`; without, nothing may be at the name as given, where it is made. A file reached through a symbolic
/// link is replaced at its real path. The new file takes the access of the file it replaces as
/// giveAccess plans it, read from the file held under its lock: a file the writer may not
/// write, or whose access the new file could not keep, is not replaced (WriteError, the reason
/// in errText). Just before the move, the name as given must still lead to the place (Changed).
/// Ctrl+C is ignored (and lost) from the temporary file to the move. Two vorn processes
/// replacing one file never both pass the check: the check and the move run under the
/// file's lock, and a new file is moved only where nothing is.
ReplaceOutcome safeReplace(const DocumentPlace& place, std::string_view newText,
                           std::string_view expectedOld, bool mustExist, std::string& errText,
                           const BeforeGuard& beforeGuard = {});
/// Creates the document's real file at `place` (where nothing may be) with `newText`, taking its
/// access (as safeReplace keeps it) from the removal's record `model`, as the file `held`
/// (opened by the caller from `model` before its waits) has it now: nobody may do more than the
/// record lets him now, and its owner, where the new file is another's, keeps read and write.
ReplaceOutcome safeCreateModelled(const DocumentPlace& place, const FileAt& model,
                                  const HeldFile& held, std::string_view newText,
                                  std::string& errText);

/// Checks again, after a wait, everything the write of the document checked under its lock:
/// false when the write may not go on (it says why itself).
using Recheck = std::function<bool()>;
/// Called under the target's lock once the target is found to hold what the command read,
/// just before the move or deletion; false keeps the target as it is. What it writes first
/// (its record) runs `recheck` after its own last wait and before its move, so that nothing is
/// written for a change that can no longer be made.
using BeforeMove = std::function<bool(const Recheck& recheck)>;

/// As safeReplace of a file that must exist, with `record` run at the last moment before the
/// move, under the file's lock: what must be written before the file changes (its undo record)
/// is written then, so never by a write that another vorn process beat. When `record` answers
/// false nothing is moved and the outcome is Changed: the caller knows why. The file, its bytes
/// and who may write it are checked again on the file held once `record` is done, whatever it
/// waited for.
ReplaceOutcome safeReplaceRecording(const DocumentPlace& place, std::string_view newText,
                                    std::string_view expectedOld, std::string& errText,
                                    const BeforeMove& record);

/// As safeReplace, for a file that goes with the document at `document` (its undo, dialogue or
/// round file, `companion`, in the document's folder held): a new one takes the access of the
/// document's real file as it is at this write (as safeReplace keeps it), so that it is never
/// less private than the document; one that exists goes to its writer, or with root to an owner
/// the document lets read it, and gives nobody else more than it and the document both give
/// (planCompanion); with the document gone, an existing one keeps its own. The companion is
/// never written through a link: one at its name is Changed.
/// With `lock`, the caller's lock: when it holds the companion the check runs under it, and
/// once the file is written it holds the new file, from before the file showed at its name.
/// With `kept`, the companion it replaces is kept there, for the caller to put back as the very
/// file it was when its write is withdrawn (KeptFile). Like every write, it is checked after its
/// wait and before its move against the document's place: a document renamed away, removed or
/// replaced meanwhile, or a name that leads elsewhere, refuses it (Changed) with nothing written.
/// With `recheck`, the write of the document that this one goes before: it is run after this
/// write's last wait and before its move, and when it fails nothing is written (Changed).
/// `text`: a record that nobody but its owner writes in place (a save's undo file, the round
/// file), or a removal's, which takes the document's access for its undo to give back.
ReplaceOutcome safeReplaceCompanion(const FileAt& companion, const DocumentPlace& document,
                                    std::string_view newText, std::string_view expectedOld,
                                    bool mustExist, std::string& errText, HeldFile* lock = nullptr,
                                    KeptFile* kept = nullptr, const Recheck* recheck = nullptr,
                                    CompanionText text = CompanionText::Record);

/// Takes back the write `kept` keeps (KeptFile::withdraw; `under`, a lock of the caller's that
/// holds the file written; `beforeMove`, for tests, just before its first move): empty when it
/// is back, or when a later write took the name; else the words that say what is left where.
std::string withdrawWrite(KeptFile& kept, const HeldFile* under = nullptr,
                          const BeforeGuard& beforeMove = {});
/// `refusal`, with `left` (withdrawWrite's words) said after it.
Refusal leaving(Refusal refusal, const std::string& left);

/// As safeReplaceCompanion of a companion that exists, once its document is removed: the new
/// file takes exactly what the document's file had besides its text (`removed`, held from before
/// its deletion), as a new companion of it would, whatever the companion had. For the record of
/// a removal that holds the document's own text alone: its undo gives the document back with it.
ReplaceOutcome safeReplaceRemovedCompanion(const FileAt& companion, const DocumentPlace& document,
                                           const HeldFile& removed, std::string_view newText,
                                           std::string_view expectedOld, std::string& errText);

/// As safeReplaceCompanion, for a companion whose new text keeps its old one, with more after it
/// (the dialogue): what stands there is its owner's own text, which he keeps (planCompanion).
/// `lock`, as safeReplaceCompanion takes it.
ReplaceOutcome safeAppendCompanion(const FileAt& companion, const DocumentPlace& document,
                                   std::string_view newText, std::string_view expectedOld,
                                   bool mustExist, std::string& errText, HeldFile* lock = nullptr);

/// Who may do what to a file with `facts`, in the short form of an access list that setfacl
/// takes: "user::rw-,user:ann:rw-,group::r--,mask::rw-,other::r--".
std::string accessWords(const AccessFacts& facts);
/// What a write that a verdict bars would have made the writer's file.
enum class BarredWrite : std::uint8_t {
  File = 0,         // the file in the place of `shown`
  Removal = 1,      // the record of the removal of `shown`, and what its undo puts back
  RemovalUndo = 2,  // the document that the undo of a removal puts back from the record `shown`
};
/// The words for a verdict that bars a write (empty for none); `shown` names the file it is
/// about, and `what` what the write would have made the writer's.
std::string accessRefusal(const AccessVerdict& verdict, const std::string& shown,
                          BarredWrite what = BarredWrite::File);
/// Why the writer may not put a new text in place of the document at `place`, or remove it: it
/// is read-only to him (by its own mode and access list, not its folder's), or a new file in its
/// place could not keep who may read and write it. For the messages that say a file cannot be
/// written or removed; empty when he may. Checked before a command's first write.
std::string writeBarred(const DocumentPlace& place);
/// Why the writer may not write a new text in place of `companion`, a file that goes with the
/// document at `document` (and does with its text as `text` says): no new file there could leave
/// everyone no more than both give him (its earlier owner what he had). Empty when he may, or
/// when either cannot be opened (the write itself then says why). Checked before a command's
/// first write.
std::string companionWriteBarred(const FileAt& companion, const DocumentPlace& document,
                                 CompanionText text = CompanionText::Record);
/// Why the writer may not make the writes a command makes for the document at `place`: the
/// document as writeBarred judges it, then each name beside its real file that the command
/// writes (`endings` after the real file's name; the empty ending: the real file itself), made,
/// replaced or removed as its folder lets him (its permissions, its sticky bit, its marks, its
/// mount). Empty when he may: checked before a command's first write and refine's model call.
/// `removal`: the command removes the document, and its words say so.
std::string writesBarred(const DocumentPlace& place,
                         std::initializer_list<std::string_view> endings, bool removal = false);

/// Whether the user `uid` could himself change the text at `at` (make it, where nothing stands
/// there), as userMayChange judges him, in the groups the account files give him, on the file
/// there (factsAt: whatever this process may read of it) and its folder (`folder`,
/// readFolderFacts): Untold where the files do not list him and his groups decide it. Anything
/// there but a plain file is not his to write. A file another person made is obeyed only as far
/// as he could act himself.
Told personCouldWrite(std::uint32_t uid, const FileAt& at, const AccessFacts& folder);
/// One whom a record's file (with `record`) lets write it in place, besides its owner, root and
/// the one who runs, who might not have been able to write the text at `at` himself: as the file
/// there lets him, else as the folder (`folder`) lets him make it; a group's members and anyone
/// else judged as one in that group alone, or in none. A record is written whole by replacing
/// it, so only its owner need write it in place; one that others may write is judged as each of
/// them. The first found: in words that name him, and the command that takes write from him
/// alone (`listed`: the record's list counts, so that a mode narrowed would narrow every entry).
struct OtherWriter {
  std::string who;
  Msg command = Msg::cmdOthersWrite;  // of `entry` (a name, or rights) and the record
  std::string entry;
  bool listed = false;
};
std::optional<OtherWriter> otherWriterBarred(const AccessFacts& record, const FileAt& at,
                                             const AccessFacts& folder);
/// What to do, losing nothing, about a record (`shown`, of `owner`) that `other` may write in
/// place: take his write away (by the one who runs, where it is his or he is root, else by its
/// owner), then run the command again. Where a list counts, by his own entry (or the group's,
/// or others'), never by a mode that narrows the mask.
std::string narrowingAdvice(const std::string& shown, std::uint32_t owner, const OtherWriter& other);
/// Whether root, running, obeys the record held as `record` (at `at`) as his own: it carries
/// his mark for that name (HeldFile::madeByRoot), and every file it writes is its owner's
/// (`writes`: their owners; none known for a document a removal's undo makes, which takes the
/// record's owner). Root's records go to the owner of what they write; a mark is no folder's
/// mode, which another may change or read otherwise later.
bool rootsOwnRecord(const HeldFile& record, const FileAt& at,
                    std::initializer_list<std::uint32_t> writes);

/// settleKeptFiles's judge for the undo record and the dialogue (KeptJudge): an undo record in
/// the form a save or removal writes makes the file kept for it needless when one of the
/// records in it (its own, or the earlier one it carries) is one of the kept file's, whatever
/// marks each has, or when one person owns both; a dialogue, which only grows, when it begins
/// with the kept file's bytes. Anything else at the name (the person's notes, a stray file)
/// makes nothing needless. Nothing for other names: the round file's is refine's.
std::optional<bool> keptRecordNeedless(const KeptBeside& beside);

/// The result of safeRemove.
enum class RemoveOutcome : std::uint8_t {
  Removed = 0,
  Failed = 1,   // the system refused; its reason in errText
  Changed = 2,  // the file no longer holds the expected bytes (or is gone): nothing removed
  Moved = 3,    // the document's name no longer leads to its place: nothing removed
};

/// Deletes the companion at `at` only when it is still the regular file held, holding exactly
/// `expected`, checked under its lock just before the deletion; `under`, a lock of the caller's
/// that holds the file, counts as that lock.
RemoveOutcome safeRemove(const FileAt& at, std::string_view expected, std::string& errText,
                         const BeforeGuard& beforeGuard = {}, const HeldFile* under = nullptr);
/// As safeRemove, leaving the deletion to the file system's own time: for a record whose
/// return after a crash only asks the next command to finish a step that is done.
RemoveOutcome safeDiscard(const FileAt& at, std::string_view expected, std::string& errText);
/// As safeRemove of the document's real file at `place`, with `record` run under the file's
/// lock just before the deletion, as safeReplaceRecording runs it; when it answers false nothing
/// is deleted: Changed. A document its writer may not write (judged on the file held, again
/// after `record`) is not deleted (Failed, the reason in errText); nor one whose name as given
/// no longer leads to the place (Changed). With `removed`, once the document is deleted, its
/// file as held through its last check: what it had besides its text can still be read there.
RemoveOutcome safeRemoveRecording(const DocumentPlace& place, std::string_view expected,
                                  std::string& errText, const BeforeMove& record,
                                  HeldFile* removed = nullptr);

/// Creates the document at the name `place` was given (never followed) with `content`; never
/// replaces anything that is there.
CreateOutcome createExclusive(const DocumentPlace& place, std::string_view content,
                              std::string& errText, const BeforeGuard& beforeMove = {});

/// The refusal (exit code 1) of `command` when a companion of `document` that it uses (one of
/// `endings`; the empty ending: the document itself, when its name is a companion's) is
/// anything but a regular file with one link, named with what it is: nothing is then read or
/// written through it. Nothing when every one is absent or plain.
std::optional<Refusal> companionsRefusal(const std::string& command, const DocumentPlace& document,
                                         std::initializer_list<std::string_view> endings);
/// As companionsRefusal, for the one companion `at`.
std::optional<Refusal> companionRefusal(const std::string& command, const FileAt& at);
/// What stands at a name, in words ("a symbolic link", "a named pipe"...); empty for nothing, a
/// plain file, or what the system did not tell.
std::string companionKindWords(EntryKind kind);

/// The message for a failed replacement (cannotWrite, changedDuringCommand, moreThanOneHardLink);
/// empty for Written.
std::string writeErrorMessage(const std::string& command, const std::string& path,
                              ReplaceOutcome outcome, const std::string& detail);

/// The whole file at `path` into `content`; false, with `content` untouched, on any error.
bool readAllFd(const std::string& path, std::string& content);
