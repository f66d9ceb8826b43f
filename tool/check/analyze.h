// The analysis of one document on its own: statements, blocks, line classes and the errors
// that need nothing outside the text. The second phase completes the result afterwards.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check/records.h"

/// Analyses a document as loaded (a byte-order mark and CR LF line ends are dealt with
/// here). Never fails: every problem becomes an error or an unrecognised line. The states of
/// the closed blocks wait in the result's `deferred` list.
FileResult analyze(std::string_view text);
/// The same for a text the caller shares: the result's lines are views into it (or into
/// its normalised copy), so it is not copied.
FileResult analyze(std::shared_ptr<const std::string> text);
/// Recomputes the four line counts, the line classes, `unrecognisedLines` and `reasons`
/// from the statements, `extensionLines` and `lineReasons`. Idempotent.
void recount(FileResult& result);
/// The last line of the statement that begins on `line`; `line` itself when none does.
std::int64_t statementEndOf(const FileResult& result, std::int64_t line);
/// The lines of a statement of `result`, in order.
std::vector<std::int64_t> statementLinesOf(const FileResult& result, const StatementInfo& st);
