// The editor's refine protocol: one step of a round per run of `vorn refine --json ...` (the
// start, --show, --answers, --accept, --cancel), the round kept in FILE.giro between runs, and
// at most one "vorn-giro" line on standard output per run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "llm/run.h"
#include "refine/answer.h"
#include "refine/editor_in.h"

/// The steps of a round after its start, by their options; each one closes first a write that
/// a kill interrupted.
inline constexpr std::array<std::string_view, 5> kRefineSteps = {"--show", "--answers", "--accept",
                                                                 "--cancel", "--finish"};

/// The head of every "vorn-giro" line, from "{" to the value of "modello", without "}".
std::string head(std::string_view shownName, int tempo, ModelChoice modello);
/// Writes the line and one LF to standard output in a single write; false when it failed.
bool emitJson(std::string_view line);
/// The unsaved-work copy line, without its LF; after a write cut short it also says whether
/// the answers went into the dialogue file ("risposte_salvate").
std::string copyJson(std::string_view shownName, int tempo, ModelChoice modello,
                     std::string_view errore, const std::vector<GivenAnswer>& answers,
                     const RefineAnswer& items, const Accepted& accepted,
                     std::optional<bool> answersSaved = std::nullopt);
/// Runs one step of the protocol over the refine command's arguments ("--json" among them) and
/// ends the process: exit code 0 after a success line, else its message and code.
[[noreturn]] void runRefineJson(const Args& args);
/// Whether the refine command's arguments ask for the editor's protocol.
bool wantsJson(const Args& args);
