// The save subcommand: the editor's only way to write a document's text. A new text replaces
// the file only while the file still has the fingerprint the caller saw and the contract is
// left as it was; one level of undo is kept beside the file in FILE.prima.
#pragma once

#include "prog.h"  // jstrSave

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/records.h"
#include "main.h"

/// `vorn save FILE --expect FINGERPRINT|nuovo`, with `--undo` or `--remove`; never returns.
[[noreturn]] void runSave(const Args& args);
/// Puts back the text kept in FILE.prima; never returns.
[[noreturn]] void runUndo(const std::string& file, const std::string& expected);
/// Deletes FILE when it holds no contract, keeping its text in FILE.prima; never returns.
[[noreturn]] void runRemove(const std::string& file, const std::string& expected);

/// The usage text without its final line feed.
std::string usoSave();
/// Ends the command with "vorn save: " and the message, exit code 1.
[[noreturn]] void refuse(const std::string& message);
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
/// Writes the answer for `file` and ends the process with exit code 0.
[[noreturn]] void esito(const std::string& file, std::string_view newText,
                        const std::vector<std::int64_t>& changed,
                        const std::vector<ErrorInfo>& errors);
/// The path of the undo file of `file`.
std::string undoPath(const std::string& file);
/// Records the replaced text in the undo file after a save that replaced `file`; a failure
/// leaves no undo file, never a stale one, and is not reported.
void recordUndo(const std::string& file, std::string_view newText, std::string_view oldText);
