// The console review: items shown and decided one by one, the summary, the confirmation and
// the write of the document and then of its dialogue file.
#include "refine/review.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "llm/run.h"
#include "prog.h"
#include "refine/clean.h"
#include "refine/compose.h"
#include "refine/insert.h"
#include "refine/round.h"
#include "refine/settings.h"
#include "refine/settle.h"
#include "safe.h"
#include "sys.h"
#include "testi.h"

namespace {

std::int64_t count(std::size_t n) { return static_cast<std::int64_t>(n); }

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

/// The person's decisions of one review.
class Review {
 public:
  explicit Review(ConsoleRound& round) : round_(round), console_(round.console) {}

  // Every item shown and decided, and the summary; how the run ends when it stops there.
  std::optional<Refusal> run();
  RunEnd confirmAndWrite();
  // A Ctrl+C pressed while the answers were already typed ahead still stops the run, as long
  // as nothing has been written; from the first write on, the round is finished instead.
  std::optional<Refusal> interruption() {
    if (interrupted()) return console_.stopped(msgInterrupted());
    return std::nullopt;
  }

 private:
  // One item of a section: its discarded block when the check refused it, else (unless the
  // person has quit) its display and the question. Whether the person accepted it.
  Refusable<bool> decide(
      std::size_t i, std::size_t n, const ItemVerdict& verdict,
      const std::function<void(const std::string&, const std::string&)>& discarded,
      const std::function<void(const std::string&, const std::string&)>& display);
  // The record of the write in the round file, made before the first write when the run
  // writes both files, and held under its lock until it goes; how the run ends when it cannot
  // be made.
  std::optional<Refusal> record(const std::string& text, const Recheck& recheck);
  // Removes the record once the writes are over and what they did not store is listed; how
  // `end` ends then, with the record's removal said when it failed.
  RunEnd dropRecord(RunEnd end);

  ConsoleRound& round_;
  Console& console_;
  bool quit_ = false;
  std::int64_t rejected_ = 0;
  std::vector<ReplacementView> replacements_;
  std::vector<InterfaceLine> ifaces_;
  std::vector<Proposal> proposals_;
  Accepted accepted_;     // the positions of the accepted items in the answer's lists
  FileAt giro_;           // the round file, where the record went
  std::string record_;    // the round file's text while it records the write
  HeldFile hold_;         // its lock: other runs know the writer lives
};

std::optional<Refusal> Review::record(const std::string& text, const Recheck& recheck) {
  const RefineSetup& setup = round_.setup;
  const std::string body =
      dialogBody(setup.dialogueExists, setup.dialogueText, round_.date, setup.blockName(),
                 setup.entity(), round_.answers, round_.answer.nuove_csc);
  RefineRound r;
  r.fase = RoundPhase::Proposals;
  r.data = round_.date;
  r.csc_scelta = round_.name;
  r.cscPresent = round_.named;
  r.impronta_csc = fingerprint(setup.source);
  r.impronta_dialogo = setup.dialogueExists ? fingerprint(setup.dialogueText) : "assente";
  r.modello = round_.modello;
  r.lingua = round_.lingua;
  r.chiamate = round_.calls;
  r.answer = round_.answer;
  r.risposte = round_.answers;
  r.scrittura = WriteIntent{.pid = processId(),
                            .origine = WriterKind::Console,
                            .impronta_csc = fingerprint(text),
                            .dialogue = true,
                            .dialogo = body.substr(setup.dialogueText.size()),
                            .impronta_dialogo = fingerprint(body),
                            .accettate = accepted_};
  giro_ = setup.place.companion(".giro");
  std::string err;
  const std::string recorded = giroText(r, setup.shownName);
  const ReplaceOutcome out =
      safeReplaceCompanion(giro_, setup.place, recorded, "", false, err, &hold_, nullptr, &recheck);
  if (out == ReplaceOutcome::Written) {
    record_ = recorded;
    return std::nullopt;
  }
  if (out == ReplaceOutcome::Changed) {
    // The document may no longer be written: its own write says why.
    if (!recheck()) return std::nullopt;
    // The document's name leads elsewhere now: it is what changed.
    if (!setup.place.stillLeadsHere())
      return Refusal{testo(Msg::changedDuringCommand, {kRefineCommand, setup.place.given()}), 1};
    // What took its name meanwhile: a round of another run, or something that is none.
    if (std::optional<Refusal> refused = companionRefusal(kRefineCommand, giro_)) return *refused;
    return roundInTheWay(setup.place, setup.shownName);
  }
  return Refusal{writeErrorMessage(kRefineCommand, giro_.shown(), out, err), 1};
}

RunEnd Review::dropRecord(RunEnd end) {
  if (record_.empty()) return end;
  const std::string stays = removeRound(giro_, record_, &hold_);
  record_.clear();
  hold_.release();
  if (stays.empty()) return end;
  // The record stays for the next run, which finishes it or hands it back: this one says so.
  end.message += (end.message.empty() ? "" : "\n") + stays;
  end.code = std::max(end.code, 1);
  return end;
}

Refusable<bool> Review::decide(
    std::size_t i, std::size_t n, const ItemVerdict& verdict,
    const std::function<void(const std::string&, const std::string&)>& discarded,
    const std::function<void(const std::string&, const std::string&)>& display) {
  const std::string is = std::to_string(i + 1), ns = std::to_string(n);
  console_.emitLn("");
  if (!verdict.passa()) {
    discarded(is, ns);
    return false;
  }
  if (quit_) {
    ++rejected_;
    return false;
  }
  display(is, ns);
  const std::string yes = lYes(), stop = lQuit();
  const Refusable<std::string> choice = console_.askChoice(
      testo(Msg::acceptPromptQuit), {yes, "n", stop}, 3, testo(Msg::answerYesNoQuit));
  if (!choice) return choice.refusal();
  if (*choice == yes) return true;
  ++rejected_;
  quit_ = *choice == stop;
  return false;
}

std::optional<Refusal> Review::run() {
  const RefineAnswer& a = round_.answer;
  const Verdicts& v = round_.verdicts;
  const RefineSetup& setup = round_.setup;
  auto because = [&](const ItemVerdict& verdict) {
    console_.emitLn(testo(Msg::discardedBecause, {ragioneTesto(verdict)}));
  };
  auto texts = [&](const std::string& t, const std::string& vb, const std::string& vt) {
    console_.emitLn(testo(Msg::itemText, {shown(t)}));
    console_.emitLn(testo(Msg::itemVerification, {shown(vb), shown(vt)}));
  };

  for (std::size_t i = 0; i < a.sostituzioni.size(); ++i) {
    const Replacement& r = a.sostituzioni[i];
    ReplacementView view;
    const Refusable<bool> accepted = decide(
        i, a.sostituzioni.size(), v.sostituzioni[i],
        [&](const std::string& is, const std::string& ns) {
          console_.emitLn(testo(Msg::replacementDiscarded, {is, ns}));
          because(v.sostituzioni[i]);
          console_.emitLn(testo(Msg::itemId, {shown(r.id)}));
          texts(r.testo, r.verifica, r.verifica_testo);
        },
        [&](const std::string& is, const std::string& ns) {
          view = viewOf(setup.source, setup.result, setup.block, r);
          console_.emitLn(
              testo(Msg::replacementHeading, {is, ns, view.id, std::to_string(view.riga)}));
          console_.emitLn(testo(Msg::replacementNow));
          for (const std::string& line : view.adesso) console_.emitLn("    " + line);
          console_.emitLn(testo(Msg::replacementBecomes));
          console_.emitLn("    " + view.first);
          console_.emitLn("    " + view.second);
          if (!view.dettagli.empty())
            console_.emitLn(testo(Msg::detailsToReread, {view.id, joined(view.dettagli)}));
        });
    if (!accepted) return accepted.refusal();
    if (*accepted) {
      replacements_.push_back(std::move(view));
      accepted_.sostituzioni.push_back(count(i));
    }
  }

  for (std::size_t i = 0; i < a.interfaccia.size(); ++i) {
    const InterfaceLine& line = a.interfaccia[i];
    const Refusable<bool> accepted = decide(
        i, a.interfaccia.size(), v.interfaccia[i],
        [&](const std::string& is, const std::string& ns) {
          console_.emitLn(testo(Msg::interfaceLineDiscarded, {is, ns}));
          because(v.interfaccia[i]);
          console_.emitLn(testo(Msg::itemLine, {shown(line.riga)}));
          console_.emitLn(testo(Msg::itemReason, {shown(line.motivo)}));
        },
        [&](const std::string& is, const std::string& ns) {
          console_.emitLn(testo(Msg::interfaceLineHeading, {is, ns}));
          console_.emitLn("  " + trimWs(line.riga));
          console_.emitLn(testo(Msg::itemReason, {line.motivo}));
        });
    if (!accepted) return accepted.refusal();
    if (*accepted) {
      ifaces_.push_back(line);
      accepted_.interfaccia.push_back(count(i));
    }
  }

  for (std::size_t i = 0; i < a.proposte.size(); ++i) {
    const Proposal& p = a.proposte[i];
    const Refusable<bool> accepted = decide(
        i, a.proposte.size(), v.proposte[i],
        [&](const std::string& is, const std::string& ns) {
          console_.emitLn(testo(Msg::proposalDiscarded, {is, ns}));
          because(v.proposte[i]);
          console_.emitLn(
              testo(Msg::proposalFields, {shown(p.tipo), shown(p.id), shown(p.dettaglia)}));
          texts(p.testo, p.verifica, p.verifica_testo);
        },
        [&](const std::string& is, const std::string& ns) {
          if (p.dettaglia.empty()) {
            console_.emitLn(testo(Msg::proposalNewGuarantee, {is, ns}));
          } else {
            ContractLine row;
            const bool found = rowOf(setup.result, setup.block, p.dettaglia, row);
            console_.emitLn(
                testo(Msg::proposalDetails,
                      {is, ns, p.dettaglia, std::to_string(found ? row.firstLine : 0)}));
          }
          console_.emit(fmtPair(p));
        });
    if (!accepted) return accepted.refusal();
    if (*accepted) {
      proposals_.push_back(p);
      accepted_.proposte.push_back(count(i));
    }
  }

  const std::string total = std::to_string(a.nuove_csc.size());
  for (std::size_t i = 0; i < a.nuove_csc.size(); ++i) {
    const SeparateCsc& c = a.nuove_csc[i];
    console_.emitLn("");
    console_.emitLn(testo(Msg::newCscHeading, {std::to_string(i + 1), total, c.nome}));
    console_.emitLn(testo(Msg::itemReason, {c.motivo}));
    console_.emitLn(testo(Msg::newCscHint, {c.nome}));
  }

  const std::int64_t s = count(replacements_.size()), i = count(ifaces_.size()),
                     p = count(proposals_.size());
  console_.emitLn("");
  console_.emitLn(
      testo(Msg::summaryAccepted,
            {std::to_string(p + s + i),
             a.sostituzioni.empty() ? "" : testo(Msg::summaryReplacements, {std::to_string(s)}),
             a.interfaccia.empty() ? "" : testo(Msg::summaryInterfaceLines, {std::to_string(i)}),
             std::to_string(rejected_), std::to_string(round_.discarded)}));
  return std::nullopt;
}

RunEnd Review::confirmAndWrite() {
  RefineSetup& setup = round_.setup;
  const std::int64_t s = count(replacements_.size()), i = count(ifaces_.size()),
                     p = count(proposals_.size());
  const std::int64_t items = s + i + p, answers = count(round_.answers.size()),
                     separate = count(round_.answer.nuove_csc.size());
  if (items == 0 && answers == 0 && separate == 0) {
    console_.emitLn(testo(Msg::nothingToWrite, {setup.shownName}));
    return 0;
  }
  std::string what;
  if (items > 0 && (answers > 0 || separate > 0))
    what = testo(Msg::partsIn, {filePart(s, p, i), setup.shownName, dialogPart(answers, separate),
                                setup.dialogueName});
  else if (items > 0)
    what = testo(Msg::partIn, {filePart(s, p, i), setup.shownName});
  else
    what = testo(Msg::partIn, {dialogPart(answers, separate), setup.dialogueName});
  const std::string yes = lYes();
  const Refusable<std::string> confirmed =
      console_.askChoice(testo(Msg::writePrompt, {what}), {yes, "n"}, 2, testo(Msg::answerYesNo));
  if (!confirmed) return confirmed.refusal();
  if (*confirmed != yes) {
    console_.emitLn(afterSettledWrite(console_.wroteWhileSettling(),
                                      testo(Msg::nothingWrittenNoChange, {setup.shownName})));
    return 0;
  }
  // A dialogue no new file can take the place of is refused before the first write.
  if ((answers > 0 || separate > 0) && setup.dialogueExists)
    if (std::string why = companionBarred(setup.dialogue, setup.place, CompanionText::Kept); !why.empty()) {
      unsaved(console_, proposals_, round_.answers, replacements_, ifaces_);
      return Refusal{writeErrorMessage(kRefineCommand, setup.dialogue.shown(),
                                       ReplaceOutcome::WriteError, why),
                     1};
    }
  // The dialogue's lock is taken before the first write, so that its write waits for nothing
  // once the document's is made.
  HeldFile dialogueLock;
  if ((answers > 0 || separate > 0) && setup.dialogueExists) {
    std::string err;
    if (dialogueLock.take(setup.dialogue, err) == HeldFile::Take::Busy) {
      unsaved(console_, proposals_, round_.answers, replacements_, ifaces_);
      return Refusal{
          writeErrorMessage(kRefineCommand, setup.dialogue.shown(), ReplaceOutcome::WriteError,
                            testo(Msg::fileLockedByOther, {setup.dialogue.shown()})),
          1};
    }
  }
  if (items > 0) {
    std::vector<Replacement> accepted;
    for (const ReplacementView& view : replacements_)
      accepted.push_back({view.id, view.testo, view.verifica, view.verifica_testo});
    const std::string text = composeFile(setup.judging(), proposals_, accepted, ifaces_);
    if (text.empty()) return Refusal{testo(Msg::internalCheckFailed, {kRefineCommand}), 1};
    if (std::optional<Refusal> stop = interruption()) return *stop;
    // Two files cannot change in one step: the round file first records what follows, so that
    // after a kill at any moment the next run on the file finishes it or finds it undone. It is
    // written under the document's lock once its text is checked, the last wait over: the round
    // file that goes after the writes is the one this run made, judged as it was made.
    std::optional<Refusal> refused;
    std::string err;
    const ReplaceOutcome out = safeReplaceRecording(setup.place, text, setup.source, err, [&](const Recheck& recheck) {
      // The dialogue as the run may write it, after every wait: else nothing is written.
      if (answers > 0 || separate > 0)
        if (!(refused = barredWhileHeld(setup.place, setup.dialogue, dialogueLock, setup.dialogueText)))
          refused = record(text, recheck);
      // A record not written where the document may no longer be: its write says why.
      return !refused && ((answers == 0 && separate == 0) || !record_.empty());
    });
    if (out != ReplaceOutcome::Written && !refused)
      refused = Refusal{writeErrorMessage(kRefineCommand, round_.file, out, err), 1};
    if (refused) {
      // Whatever stopped the write, the person's accepted items and answers are listed so
      // that none of their work is lost; the record goes once they are out.
      unsaved(console_, proposals_, round_.answers, replacements_, ifaces_);
      if (console_.allWritten()) return dropRecord(*refused);
      return *refused;
    }
    console_.emitLn(testo(Msg::writtenFile, {setup.shownName, filePart(s, p, i)}));
  }
  if (answers == 0 && separate == 0) return 0;
  if (items == 0) {
    if (std::optional<Refusal> stop = interruption()) return *stop;
  }
  RunEnd end = saveDialogue(round_, round_.answer.nuove_csc, 0, 1, &dialogueLock);
  // Answers not stored are listed first; when that failed the record stays, for the next run to
  // hand them back.
  if (end.code == 0 || console_.allWritten()) return dropRecord(std::move(end));
  return end;
}

}  // namespace

RunEnd saveDialogue(ConsoleRound& round, const std::vector<SeparateCsc>& separate, int written,
                    int failed, HeldFile* lock) {
  const RefineSetup& setup = round.setup;
  const std::string body = dialogBody(setup.dialogueExists, setup.dialogueText, round.date,
                                      setup.blockName(), setup.entity(), round.answers, separate);
  std::string err;
  ReplaceOutcome out = safeAppendCompanion(setup.dialogue, setup.place, body, setup.dialogueText,
                                           setup.dialogueExists, err, lock);
  if (out == ReplaceOutcome::Written) {
    round.console.emitLn(testo(
        Msg::writtenFile,
        {setup.dialogueName, dialogPart(count(round.answers.size()), count(separate.size()))}));
    return written;
  }
  unsaved(round.console, {}, round.answers, {}, {});
  // The document's name leads elsewhere now: it is what changed.
  const std::string& changed =
      setup.place.stillLeadsHere() ? setup.dialogue.shown() : setup.place.given();
  return Refusal{out == ReplaceOutcome::Changed
                     ? testo(Msg::answersFileChanged, {kRefineCommand, changed})
                     : writeErrorMessage(kRefineCommand, setup.dialogue.shown(), out, err),
                 failed};
}

RunEnd reviewAndWrite(ConsoleRound& round) {
  Review review(round);
  if (std::optional<Refusal> stop = review.run()) return *stop;
  return review.confirmAndWrite();
}

std::string fmtPair(const Proposal& p) {
  auto [head, verify] = composedPair(p);
  return "  " + head + "\n  " + verify + "\n";
}

void unsaved(Console& console, const std::vector<Proposal>& proposals,
             const std::vector<GivenAnswer>& answers,
             const std::vector<ReplacementView>& replacements,
             const std::vector<InterfaceLine>& interfaceLines) {
  if (!replacements.empty()) {
    console.emitLn(testo(Msg::replacementsNotWritten));
    for (const ReplacementView& r : replacements) {
      console.emitLn(testo(Msg::replacementInPlaceOf, {r.id, std::to_string(r.riga)}));
      console.emitLn("    " + r.first);
      console.emitLn("    " + r.second);
    }
  }
  if (!interfaceLines.empty()) {
    console.emitLn(testo(Msg::interfaceLinesNotWritten));
    for (const InterfaceLine& line : interfaceLines) console.emitLn("  " + trimWs(line.riga));
  }
  if (!proposals.empty()) {
    console.emitLn(testo(Msg::proposalsNotWritten));
    for (const Proposal& p : proposals) console.emit(fmtPair(p));
  }
  if (!answers.empty()) {
    console.emitLn(testo(Msg::answersNotSaved));
    console.emit(fmtAnswers(answers, "  "));
  }
}

std::optional<Refusal> handBackRecord(Console& console, const DocumentPlace& place,
                                      const Settlement& found) {
  const std::string& file = place.given();
  // Written, but the record cannot go: a round would find it in its way. A record that its
  // round file's owner could not have made himself is refused, nothing touched.
  if (found.kind == Pending::Stays || found.kind == Pending::NotTheOwners)
    return Refusal{found.message, 1};
  // A file this person may not read: the record stays, for someone who may.
  if (found.kind == Pending::Unreadable) return Refusal{found.message, 2};
  // Finished: what this run wrote for it is said before the round goes on.
  if (std::string wrote = finishedWrite(place, found); !wrote.empty()) {
    console.settledAWrite();
    writeFd(2, wrote + "\n");
  }
  if (found.kind != Pending::FileChanged && found.kind != Pending::DialogueNotWritten &&
      found.kind != Pending::CutShort && found.kind != Pending::NeverBegan)
    return std::nullopt;
  const Closing closed = closeUnfinished(place, found);
  if (closed.appended) console.settledAWrite();
  writeFd(2, closed.message + "\n");
  const RefineRound& round = found.round;
  const RefineAnswer& items = round.answer;
  // A document written leaves no accepted line to hand back.
  const Accepted accepted =
      found.kind == Pending::DialogueNotWritten ? Accepted{} : round.scrittura->accettate;
  const bool cutShort = found.kind == Pending::CutShort;
  if (cutShort && !accepted.empty()) console.emitLn(testo(Msg::cutShortLines, {file}));
  const auto heading = [&](Msg notWritten, bool any) {
    if (any && !cutShort) console.emitLn(testo(notWritten));
  };
  heading(Msg::replacementsNotWritten, !accepted.sostituzioni.empty());
  for (std::int64_t k : accepted.sostituzioni) {
    const Replacement& r = items.sostituzioni[static_cast<std::size_t>(k)];
    console.emitLn(testo(Msg::itemId, {r.id}));
    console.emitLn(testo(Msg::itemText, {r.testo}));
    console.emitLn(testo(Msg::itemVerification, {r.verifica, r.verifica_testo}));
  }
  heading(Msg::interfaceLinesNotWritten, !accepted.interfaccia.empty());
  for (std::int64_t k : accepted.interfaccia)
    console.emitLn("  " + trimWs(items.interfaccia[static_cast<std::size_t>(k)].riga));
  heading(Msg::proposalsNotWritten, !accepted.proposte.empty());
  for (std::int64_t k : accepted.proposte)
    console.emit(fmtPair(items.proposte[static_cast<std::size_t>(k)]));
  if (!closed.stored && !round.risposte.empty()) {
    console.emitLn(testo(Msg::answersNotSaved));
    console.emit(fmtAnswers(round.risposte, "  "));
  }
  // The record goes once its work is out; else it stays, for the next run to hand back, and
  // this one, which cannot tell the person, ends.
  if (!console.allWritten())
    return Refusal{testo(Msg::reportNotWritten, {kRefineCommand, console.writeError()}), 1};
  if (std::string stays = dropRecord(place, found); !stays.empty()) return Refusal{stays, 1};
  return std::nullopt;
}
