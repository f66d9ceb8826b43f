// The round file FILE.giro: what an editor round keeps between two runs of the tool. One line of
// JSON ("vorn-giro-stato" version 1) with the model's items as the answer check accepted them and
// the person's answers; verdicts and views are never stored, every run judges the items again
// against the document as it is then.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "json.h"
#include "llm/run.h"
#include "refine/answer.h"
#include "testi.h"

/// Where a round stands: waiting for the answers to the model's questions, holding proposals,
/// or after a second call that failed.
enum class RoundPhase : std::uint8_t { Questions, Proposals, AnswersFailed };

/// The round file's word for a phase: "domande", "proposte" or "risposte_fallite".
std::string_view roundPhaseWord(RoundPhase phase);

/// One open round.
struct RefineRound {
  RoundPhase fase = RoundPhase::Questions;
  std::string data;  // when the round started, written and read back unchanged
  std::string csc_scelta;
  std::string impronta_csc;
  std::string impronta_dialogo;
  ModelChoice modello = ModelChoice::Accurate;
  Lang lingua = Lang::Italian;
  bool cscPresent = false;  // whether csc_scelta was given with --csc
  std::int64_t chiamate = 0;
  std::int64_t domande_ignorate = 0;
  RefineAnswer answer;
  std::vector<GivenAnswer> risposte;
};

/// The whole round file text, LF included; `fileName` is the value of "file".
std::string giroText(const RefineRound& round, std::string_view fileName);

/// Writes the round file of the document at `document` through the guarded replacement:
/// without `mustMatch` nothing may be at the path (the new file takes the document's mode), with
/// it the file must still hold exactly `expected`. A failure comes back as its refusal (exit
/// code 1).
std::optional<Refusal> writeGiro(const std::string& giroPath, const std::string& document,
                                 const RefineRound& round, std::string_view fileName,
                                 std::string_view expected, bool mustMatch);

/// How reading a round file went.
enum class GiroRead : std::uint8_t {
  Read = 0,
  Missing = 1,     // message 355
  Unreadable = 2,  // message 4
  Malformed = 3,   // message 356
};

/// Reads and checks the round file into `round` (cleared first); on failure `message` holds
/// the text to report, every one of them with exit code 2.
GiroRead tryReadGiro(const std::string& giroPath, std::string_view shownName, RefineRound& round,
                     std::string& message);
/// Checks a round file's text as tryReadGiro does once it has read it: Read or Malformed.
GiroRead readGiroText(std::string_view text, std::string_view shownName, RefineRound& round,
                      std::string& message);
/// The round file read, or its refusal (exit code 2).
Refusable<RefineRound> readGiro(const std::string& giroPath, std::string_view shownName);
/// The round file's bytes as they are; empty when it cannot be read.
std::string readGiroRaw(const std::string& giroPath);
/// The fingerprint of the dialogue file; "assente" when it does not exist, "illeggibile" when
/// it cannot be read.
std::string dlgImpronta(const std::string& dialogPath);
/// Whether any object in the tree names a member twice.
bool repeatsKey(const StrictNode& node);
/// The value of the first member `key` of an object node; null for anything else.
const StrictNode* jget(const StrictNode* node, std::string_view key);
/// A one-line JSON array of the texts as strings.
std::string jstrList(const std::vector<std::string>& texts);
/// The separate CSCs of an answer as a JSON array of objects "nome", "motivo".
std::string cscJson(const RefineAnswer& answer);
