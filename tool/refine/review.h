// The second half of the console round: every judged item shown, the ones that passed accepted
// or refused one by one, a summary, one confirmation, and the write of the document and of its
// dialogue file. When a write fails, what the person accepted or answered is listed so that
// nothing of their work is lost.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "refine/answer.h"
#include "refine/console.h"
#include "refine/settle.h"
#include "refine/subst.h"

/// Review, summary, confirmation and write; how the run ends.
RunEnd reviewAndWrite(ConsoleRound& round);
/// Appends the round's answers and `separate` to the dialogue file, guarded against a file
/// that changed since it was read (under `lock`, the caller's lock of it, when one is given);
/// the run ends with `written`, or with `failed` after listing the answers.
RunEnd saveDialogue(ConsoleRound& round, const std::vector<SeparateCsc>& separate, int written,
                    int failed, HeldFile* lock = nullptr);
/// Lists the unsaved work on standard output, each part only when it has something.
void unsaved(Console& console, const std::vector<Proposal>& proposals,
             const std::vector<GivenAnswer>& answers,
             const std::vector<ReplacementView>& replacements,
             const std::vector<InterfaceLine>& interfaceLines);
/// Closes the record of a write that settleAccept left for the person (refine/settle.h): says
/// what may be written on standard error, lists the work that is not stored and then drops
/// the record; nothing for any other outcome. When the list could not be written the record
/// stays, and the refusal that ends the run comes back.
std::optional<Refusal> handBackRecord(Console& console, const DocumentPlace& place,
                                      const Settlement& found);
/// The two lines a proposal adds, each after two blanks and with its line feed.
std::string fmtPair(const Proposal& p);
