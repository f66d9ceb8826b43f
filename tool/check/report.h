// The exit code and the text report of a check, and the phrases both reports share. Every
// text follows the catalogue language current at the call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/records.h"

/// How a block's STATUS is shown: "STATUS HYPOTHESIS", "STATUS RATIFIED BY D-n", or the
/// catalogue's "without STATUS" / "invalid STATUS".
std::string statusText(const BlockInfo& block);

/// A block's header as written: "KIND NAME VERSION v", with " AS name" when it has one.
std::string headerLabel(const BlockInfo& block);
/// A cited block: "NAME VERSION v", or the name alone when no version is cited.
std::string citedLabel(const std::string& name, const std::string& version);
/// "no errors", "1 error", "n errors".
std::string esitoErrori(std::int64_t n);
/// The clause "; unrecognised lines: n ..." of the outcome line, or empty when there are none.
std::string esitoUnrec(const FileResult& result, bool strict);
/// The word of a grade.
std::string gradeText(Grade g);
/// Whether the text of a PURPOSE line still begins with a placeholder of the template.
bool purposeDaCompilare(std::string_view text);
std::string ncTesto(const NotCheckedRow& row);
std::string formaTesto(const MissingFormRow& row);
std::vector<std::string> coperturaRighe(const CoverageRow& row);
std::string daGiudicareTesto(std::int64_t line, std::string_view text);
/// How the report names a check not executed.
std::string nonEsegNome(PlanCheck check);
/// " (in: qualifier)", or empty for an empty qualifier.
std::string inSuffix(std::string_view qualifier);
/// One indented line telling where and in which state a cited block was found.
std::string citeLine(std::string_view label, const Citation& citation, const FoundBlock& found);

/// 1 with errors; else 3 when strict and some line is unrecognised; else 0.
int exitCodeFor(const FileResult& result, bool strict);
/// The whole text report of a completed result; `name` is the file name shown.
std::string render(const FileResult& result, std::string_view name, bool strict);
