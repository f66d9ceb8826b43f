// The save subcommand: the editor's only way to write a document's text. A new text replaces
// the file only while the file still has the fingerprint the caller saw and the contract is
// left as it was; one level of undo is kept beside the file in FILE.prima.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/records.h"
#include "cli.h"
#include "prog.h"  // jstrSave
#include "safe.h"

/// `vorn save FILE --expect FINGERPRINT|nuovo`, with `--undo` or `--remove`, up to its
/// answer: the one-line answer, or the refusal.
Refusable<std::string> save(const Args& args);
/// The save command: `save`, its answer or refusal written; never returns.
[[noreturn]] void runSave(const Args& args);
/// Puts back the text kept in FILE.prima: the answer, or the refusal.
Refusable<std::string> undoSave(const std::string& file, const std::string& expected);
/// Deletes FILE when it holds no contract, keeping its text in FILE.prima: the answer, or the
/// refusal.
Refusable<std::string> removeDocument(const std::string& file, const std::string& expected);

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
/// Whether `file` stands already, as a file or a folder: nothing is created over it.
bool standsAlready(const std::string& file);
/// The lines of a text split at CR LF, LF and a lone CR; a final line break leaves an empty
/// last line. An empty text has no lines, or one empty line with `emptyIsLine`.
std::vector<std::string> saveLines(std::string_view text, bool emptyIsLine);
/// The 1-based numbers of the new lines that differ from the old ones.
std::vector<std::int64_t> changedLines(const std::vector<std::string>& oldLines,
                                       const std::vector<std::string>& newLines);
/// The one-line "vorn-save" answer.
std::string saveAnswer(std::string_view file, std::string_view newText,
                       const std::vector<std::int64_t>& changed,
                       const std::vector<ErrorInfo>& errors);
/// The path of the undo file of `file`. Its first line is the fingerprint of the text the last
/// save wrote, or "tolto" after a removal; "rimettendo " before either while an undo puts the
/// text back (a record of an older program, without it, reads the same).
std::string undoPath(const std::string& file);
/// What recordUndo did to the undo file, for withdrawUndo.
struct RecordedUndo {
  bool written = false;  // the undo file holds `content`
  bool existed = false;  // an undo file was there before, holding `before`
  std::string before, content;
};
/// Records in the undo file, before a save replaces `file`, the text it is about to replace:
/// so a save killed between the two writes leaves a record whose kept text is the file's own,
/// which --undo tells apart, never the record of the save before. A record that cannot be read
/// or written is deleted, never left to meet the new text, and nothing is reported.
RecordedUndo recordUndo(const std::string& file, std::string_view newText, std::string_view oldText);
/// Puts the undo file back as recordUndo found it, once the save did not replace `file`.
void withdrawUndo(const std::string& file, const RecordedUndo& recorded);
