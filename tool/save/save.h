// The save subcommand: the editor's only way to write a document's text. A new text replaces
// the file only while the file still has the fingerprint the caller saw and the contract is
// left as it was; one level of undo is kept beside the file (its real file, for a link) in
// FILE.prima.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/records.h"
#include "cli.h"
#include "prog.h"  // jstrSave
#include "safe.h"
#include "save/record.h"

/// What a save, an undo or a removal did: its one-line answer, and what is left to do once the
/// answer is out.
struct SaveDone {
  std::string answer;
  std::function<void()> afterAnswer;  // empty: nothing
  std::string note{};                 // said on standard error beside the answer; empty: nothing
};
/// `vorn save FILE --expect FINGERPRINT|nuovo`, with `--undo` or `--remove`, up to its
/// answer: what it did, or the refusal.
Refusable<SaveDone> save(const Args& args);
/// The save command: `save`, its answer or refusal written; never returns.
[[noreturn]] void runSave(const Args& args);
/// Puts back the text kept in FILE.prima (FILE at `place`): what it did (its undo file goes once
/// the answer is out, so that a retry after a kill before that can tell the undo is done), or
/// the refusal.
Refusable<SaveDone> undoSave(const DocumentPlace& place, const std::string& expected);
/// Deletes FILE (at `place`) when it holds no contract, keeping its text in FILE.prima: the
/// answer, or the refusal.
Refusable<SaveDone> removeDocument(const DocumentPlace& place, const std::string& expected);

/// The command's name, as its refusals of a file begin.
inline constexpr const char* kSaveCommand = "vorn save";
/// The `--expect` word for a document that does not exist: to be created, or put back.
inline constexpr std::string_view kExpectNew = "nuovo";

/// The usage text without its final line feed.
std::string usoSave();
/// The usage refusal, exit code 2.
Refusal saveUsage();
/// A refusal of the save command: "vorn save: " and the message, exit code 1.
Refusal saveRefusal(const std::string& message);
/// The refusal of a write to `file` that did not happen, exit code 1.
Refusal saveWriteRefusal(const std::string& file, ReplaceOutcome outcome,
                         const std::string& detail);
/// The refusal of a new file whose name is a reserved device name (exit code 2); nothing for
/// any other name.
std::optional<Refusal> deviceNameRefusal(const std::string& file);
/// The refusal of a new `file` whose name leaves no room in its folder for the companions that
/// go beside it (`command`: the command the message begins with; `suffix`: the bytes of the
/// name that the person did not type, such as ".csc", left out of the name and the limit
/// shown); nothing for a name that fits. Exit code 1, as for a file that cannot be created.
std::optional<Refusal> nameLengthRefusal(const std::string& command, const std::string& file,
                                         std::size_t suffix);
/// Whether `file` stands already, as a file or a folder: nothing is created over it.
bool standsAlready(const std::string& file);
/// Whether `file` is a symbolic link that leads to nothing: it takes the name all the same.
bool linkToNothing(const std::string& file);
/// The lines of a text split at CR LF, LF and a lone CR; a final line break leaves an empty
/// last line. An empty text has no lines, or one empty line with `emptyIsLine`.
std::vector<std::string> saveLines(std::string_view text, bool emptyIsLine);
/// The 1-based numbers of the new lines that differ from the old ones.
std::vector<std::int64_t> changedLines(const std::vector<std::string>& oldLines,
                                       const std::vector<std::string>& newLines);
/// The answer's "file": the last component of `file`, each byte of it that is not UTF-8 as
/// U+FFFD, so that the answer stays JSON.
std::string answerFileName(std::string_view file);
/// The one-line "vorn-save" answer.
std::string saveAnswer(std::string_view file, std::string_view newText,
                       const std::vector<std::int64_t>& changed,
                       const std::vector<ErrorInfo>& errors);
/// The words for the undo file `undo` of `file` that this run cannot read, ending with `tail`
/// (what the command does not do): whose it is and the system's reason, so that the person can
/// ask him; nothing when the system tells neither.
std::optional<std::string> undoUnreadable(const FileAt& undo, const std::string& file, Msg tail);
/// The undo file of the document at `place` (its forms: save/record.h), beside its real file.
FileAt undoAt(const DocumentPlace& place);
/// How recordUndo went.
enum class RecordOutcome : std::uint8_t {
  NotTried = 0,    // the write stopped before its record
  Written = 1,     // the undo file holds `content`
  Unreadable = 2,  // the undo file there is not a regular file that can be read: left as it is
  Unwritten = 3,   // writing it failed as `outcome` and `detail` say: left as it was
};
/// What recordUndo did to the undo file, for settleUndo and withdrawUndo.
struct RecordedUndo {
  RecordOutcome recorded = RecordOutcome::NotTried;
  FileAt at;         // the undo file, found once for the whole change
  ReplaceOutcome outcome = ReplaceOutcome::Written;
  std::string detail;
  bool moved = false;    // not written: the document's name no longer leads to its place
  bool existed = false;  // an undo file was there before, holding `before`
  std::string before, content, settled;  // `settled`: the record once the change is made
  KeptFile kept;         // the undo file that was there, until the change is made or not
  CompanionText text = CompanionText::Record;  // a save's record, or a removal's
};
/// Records in the undo file, under the document's lock just before a save or removal changes
/// `file` (which holds `current`), the record `entry` that it leaves: marked as not yet
/// completed and carrying the record in force until then, so that a kill before the change
/// leaves the undo of the last change that completed. `recheck`: the document's write, checked
/// again after the record's wait and before its move; failing, nothing is recorded (NotTried).
RecordedUndo recordUndo(const DocumentPlace& file, const UndoEntry& entry,
                        const std::string& current, const Recheck& recheck);
/// Once the change is made: the record as a completed change leaves it. A failure only leaves
/// the longer form, which reads the same. After a removal, `removed` is the document's file as
/// the removal held it: the record, now its text alone, takes exactly what it had besides its
/// text, for the undo to give the document back with. Why it could not be settled, else empty.
std::string settleUndo(const DocumentPlace& file, RecordedUndo& recorded,
                       const HeldFile* removed = nullptr);
/// Puts the undo file back as recordUndo found it, once the change did not happen: the very
/// file that was there, or none where there was none. Empty, or the words of what is left where
/// (withdrawWrite).
std::string withdrawUndo(RecordedUndo& recorded);
/// What noteDocumentGone did to the undo file.
struct GoneNote {
  bool written = false;  // the undo file held `before`, and now holds `after`
  std::string before, after;
  KeptFile kept;         // the undo file as it was, until the new document is made or not
};
/// Just before a command makes `file`, which is not there: its undo file, left by the document
/// that was there, says that that document is gone (its removal's record, settled; a save's,
/// marked), so that the undo beside the new file tells them apart. Its text stays; a failure
/// only loses that knowledge.
GoneNote noteDocumentGone(const DocumentPlace& file);
/// Puts the undo file back as noteDocumentGone found it, once `file` was not made. Empty, or
/// the words of what is left where (withdrawWrite).
std::string withdrawGoneNote(GoneNote& note);
