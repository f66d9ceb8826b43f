// Approval: the STATUS RATIFIED BY D-n clause written into the raw text of a document, the
// edited text checked again before the file is replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/records.h"
#include "cli.h"
#include "namerule.h"

/// The lines of a raw text, a leading byte-order mark left out: for each line the offset of
/// its first byte, the offset of its line end, and that line end ("\n", "\r\n", or empty for
/// a last line without one). A lone CR is an ordinary byte of its line.
struct LineSpans {
  std::vector<std::int64_t> starts;
  std::vector<std::int64_t> ends;
  std::vector<std::string> eols;
};

/// One change of a raw text: `cut` bytes at `offset` replaced by `text`. An offset below 0
/// marks a place that is not in the text; such an edit is never applied.
struct TextEdit {
  std::int64_t offset = 0;
  std::int64_t cut = 0;
  std::string text;
};

/// The line spans of a raw text.
LineSpans rawLines(std::string_view text);
/// The leading run of blanks and tabs of a line.
std::string_view leadingWs(std::string_view line);
/// The edit that approves a GUARANTEE, ASSUME or DETAILS line: its word HYPOTHESIS replaced,
/// or a STATUS clause inserted at its insertion column.
TextEdit rowEdit(const std::vector<std::int64_t>& starts, const ContractLine& line,
                 std::string_view decision);
/// The edit that approves a BIND row through its word HYPOTHESIS.
TextEdit bindRowEdit(const std::vector<std::int64_t>& starts, const BindRow& row,
                     std::string_view decision);
/// The edit that approves a block header: its word HYPOTHESIS replaced, or a STATUS line
/// inserted after the header, indented like the first body line, with the header's line end.
TextEdit blockEdit(std::string_view text, const LineSpans& spans, const BlockInfo& block,
                   std::string_view decision);
/// The text with every edit applied, the edit at the largest offset first (equal offsets in
/// the order given). An edit whose place lies outside the text is left out.
std::string applyEdits(std::string_view text, std::vector<TextEdit> edits);
/// The text with one line approved.
std::string composeRowRatify(std::string_view text, const ContractLine& line,
                             std::string_view decision);
/// The text with one block header approved.
std::string composeBlockRatify(std::string_view text, const BlockInfo& block,
                               std::string_view decision);

/// "D-" followed by one or more ASCII digits.
bool validDecision(std::string_view text);
/// The block to approve: by `name` when `named`, else the only CSC, ENTITY or (with
/// `withOthers`) BINDING or PROFILE; refused when none or no single one fits.
Refusable<std::size_t> chooseBlock(const std::string& cmd, const FileResult& result, bool named,
                                   const std::string& name, bool withOthers);
/// Before a guarantee of an ENTITY is approved, every block it cites must have been found, in
/// the cited version, in a file without errors: nothing when they were, else the refusal.
std::optional<Refusal> checkBorders(const BlockInfo& entity);
/// "OFFERS X", "USES X" or "X", followed by " VERSION v" when the citation names a version.
std::string citeText(const Citation& citation);

/// `vorn ratify FILE [--csc NAME] [--dir FOLDER]... [ID | --all] D-n` up to the replaced
/// file: the summary to show, or the refusal. Nothing is written unless the summary comes back.
Refusable<std::string> ratify(const Args& args);
/// The ratify command: `ratify`, its summary or refusal written; never returns.
[[noreturn]] void runRatify(const Args& args);
