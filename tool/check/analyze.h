// The analysis of one document on its own: statements, blocks, line classes and the errors
// that need nothing outside the text. The second phase completes the result afterwards.
#pragma once

#include <string_view>

#include "check/records.h"

/// Analyses a document as loaded (a byte-order mark and CR LF line ends are dealt with
/// here). Never fails: every problem becomes an error or an unrecognised line. The states of
/// the closed blocks wait in the result's `deferred` list.
FileResult analyze(std::string_view text);
/// Recomputes the four line counts, the line classes, `unrecognisedLines`, `reasons` and
/// `statementEnd` from the statements, `extensionLines` and `lineReasons`. Idempotent.
void recount(FileResult& result);
