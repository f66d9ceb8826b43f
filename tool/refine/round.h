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
#include "safe.h"
#include "sys.h"
#include "testi.h"

/// Where a round stands: waiting for the answers to the model's questions, holding proposals,
/// or after a second call that failed.
enum class RoundPhase : std::uint8_t { Questions, Proposals, AnswersFailed };

/// The round file's word for a phase: "domande", "proposte" or "risposte_fallite".
std::string_view roundPhaseWord(RoundPhase phase);

/// The three lists of accepted items: 0-based positions into the round's lists, ascending.
struct Accepted {
  std::vector<std::int64_t> proposte;
  std::vector<std::int64_t> sostituzioni;
  std::vector<std::int64_t> interfaccia;

  bool empty() const { return proposte.empty() && sostituzioni.empty() && interfaccia.empty(); }
};

/// Who recorded a write: an editor round, which stays open when its write never began, or a
/// console run, whose round lives only in the record.
enum class WriterKind : std::uint8_t { Editor, Console };

/// What an accept is about to write, recorded in the round file before its first write: after
/// a kill, the next step on the document tells from the files which writes took place and
/// finishes the rest.
struct WriteIntent {
  std::int64_t pid = 0;  // the writer's process
  WriterKind origine = WriterKind::Editor;
  std::string impronta_csc;  // the document's fingerprint once written (the round's own when
                             // nothing goes into it)
  bool dialogue = false;     // whether the dialogue file is written
  std::string dialogo{};     // the bytes the dialogue file gains
  std::string impronta_dialogo{};  // the dialogue file's fingerprint once written
  Accepted accettate{};
};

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
  std::optional<WriteIntent> scrittura;  // only while an accept writes
};

/// The separate CSCs an accept of the round records: none after a failed second call.
std::vector<SeparateCsc> separateOf(const RefineRound& round);
/// What an accept of the round adds to the dialogue file, in words: answers and separate CSCs.
std::string dialogPartOf(const RefineRound& round);

/// The whole round file text, LF included; `fileName` is the value of "file". A write intent
/// is the last member, "scrittura", which readers that do not know it ignore.
std::string giroText(const RefineRound& round, std::string_view fileName);

/// Writes the round file of the document at `document` through the guarded replacement:
/// without `mustMatch` nothing may be at the path (the new file takes the document's mode), with
/// it the file must still hold exactly `expected`. With `lock`, under the caller's lock of the
/// round file, which holds the new one afterwards (safeReplaceCompanion); with `kept`, the round
/// file it replaces is kept for the caller to put back. A failure comes back as its refusal
/// (exit code 1), naming the document when its name no longer leads to its place.
std::optional<Refusal> writeGiro(const FileAt& giro, const DocumentPlace& document,
                                 const RefineRound& round, std::string_view fileName,
                                 std::string_view expected, bool mustMatch,
                                 HeldFile* lock = nullptr, KeptFile* kept = nullptr,
                                 const Recheck* recheck = nullptr);

/// Removes the round file `giro` when it still holds exactly `expected` (checked under
/// its lock; `under`, a lock of the caller's that holds it, counts as that lock). The empty text
/// when the file is gone, or no longer holds `expected`; else the message that says it stays,
/// with the reason alone to `why` when one is given.
std::string removeRound(const FileAt& giro, std::string_view expected,
                        const HeldFile* under = nullptr, std::string* why = nullptr);

/// How reading a round file went.
enum class GiroRead : std::uint8_t {
  Read = 0,
  Missing = 1,     // message 355
  Unreadable = 2,  // unreadableCompanion's message
  Malformed = 3,   // message 356
  NoFile = 4,      // the path names no file (it ends in a separator): the refusal of the path
};

/// Reads and checks the round file of the document at `file` into `round` (cleared first); on
/// failure `message` holds the text to report, every one of them with exit code 2. The bytes
/// read go to `text` when one is given.
GiroRead tryReadGiro(const DocumentPlace& file, RefineRound& round, std::string& message,
                     std::string* text = nullptr);
/// Checks a round file's text as tryReadGiro does once it has read it: Read or Malformed.
GiroRead readGiroText(std::string_view text, std::string_view shownName, RefineRound& round,
                      std::string& message);
/// The round file of the document at `file` read, or its refusal (exit code 2); its bytes to
/// `text` when one is given.
Refusable<RefineRound> readGiro(const DocumentPlace& file, std::string* text = nullptr);
/// The fingerprint of the dialogue file; "assente" when it does not exist, "illeggibile" when
/// it cannot be read.
std::string dlgImpronta(const FileAt& dialog);
/// As dlgImpronta, with the refusal of a step that cannot read the dialogue in place of
/// "illeggibile" (unreadableCompanion): a file the person may not read is never taken for one
/// that changed.
Refusable<std::string> readDlgImpronta(const FileAt& dialog);
/// The refusal (exit code 2) of a step that could not read the round file or the dialogue
/// `at`: what stands there when it is not a plain file with one name, else as unreadableFile.
/// The round stays as it is.
Refusal unreadableCompanion(const FileAt& at);
/// The refusal (exit code 2) of a step that could not read the file `at`: whose it is, for the
/// person to ask, and the system's reason.
Refusal unreadableFile(const FileAt& at);
/// Why the writer may not put a new text in place of the companion `at` of the document at
/// `place`: a mark that holds it for every writer (immutable, append-only, a read-only mount),
/// named as such, else an access that no new file there could keep (companionWriteBarred), for
/// what the new file does with its `text`. Empty when he may, or when nothing stands there.
std::string companionBarred(const FileAt& at, const DocumentPlace& place, CompanionText text);
/// Why a step that holds the lock of the dialogue `dialog` (`lock`, taken before its first write;
/// none where there was no dialogue) may not write now, the last wait over: the document's name
/// no longer leads to its place, or the dialogue, still the file with the bytes `text` that the
/// step read, has another name too or its access was taken meanwhile. The refusal (exit code 1),
/// naming what changed or the access; nothing when it may. A step refused so writes nothing. A
/// dialogue that appeared, went or was changed is not the step's to refuse: the document is
/// written, and the dialogue's own write says that it changed.
std::optional<Refusal> barredWhileHeld(const DocumentPlace& document, const FileAt& dialog,
                                       const HeldFile& lock, std::string_view text);
/// settleKeptFiles's judge for the round file (KeptJudge): a round file that this reader takes
/// makes the round file kept for it needless when one person owns both, or when it holds the
/// kept file's round (the record of an accept aside, which goes into the round it was written
/// over). Anything else at the name makes nothing needless. Nothing for other names.
std::optional<bool> keptRoundNeedless(const KeptBeside& beside);
/// The refusal of a step when the round file or the dialogue of the document `file` is
/// anything but a plain file with one name (safe.h companionsRefusal), before anything is read
/// or written: exit code 1 for the round file, 2 for the dialogue, as for one it cannot read.
/// What a write of the round file killed between its moves left beside it is settled first.
std::optional<Refusal> roundCompanionsRefusal(const DocumentPlace& file);
/// The list of `Accepted` that an item id ("p1", "s2", "i3") names and the item's 0-based
/// position in it.
struct ItemRef {
  std::vector<std::int64_t> Accepted::*list;
  std::int64_t index;
};
/// The item that `id` names among `items`; nothing when it names none.
std::optional<ItemRef> itemOfId(std::string_view id, const RefineAnswer& items);
/// The ids of the accepted items: proposals, then replacements, then interface lines.
std::vector<std::string> acceptedIds(const Accepted& accepted);
/// Whether any object in the tree names a member twice.
bool repeatsKey(const StrictNode& node);
/// The value of the first member `key` of an object node; null for anything else.
const StrictNode* jget(const StrictNode* node, std::string_view key);
/// A one-line JSON array of the texts as strings.
std::string jstrList(const std::vector<std::string>& texts);
/// The separate CSCs of an answer as a JSON array of objects "nome", "motivo".
std::string cscJson(const RefineAnswer& answer);
