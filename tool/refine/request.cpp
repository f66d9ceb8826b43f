// The first and the second request of a round.
#include "refine/request.h"

#include <memory>
#include <set>
#include <utility>

#include "check/report.h"
#include "lex.h"
#include "ratify.h"
#include "refine/levels.h"
#include "refine/rawtext.h"
#include "refine/round.h"
#include "refine/settings.h"
#include "refine/templates.h"
#include "safe.h"
#include "sys.h"

namespace {

// The catalogue in the round's language for as long as it lives, put back on every path.
class LanguageFor {
 public:
  // `saved_` takes the old language in the initializer, before the body overwrites the global.
  explicit LanguageFor(Lang lang) : saved_(lingua) { lingua = lang; }
  Lang saved() const { return saved_; }
  // A copy would put the language back a second time, at the end of its own life.
  LanguageFor(const LanguageFor&) = delete;
  LanguageFor& operator=(const LanguageFor&) = delete;
  ~LanguageFor() { lingua = saved_; }

 private:
  Lang saved_;
};

std::string orNone(std::string text, Msg none) {
  // The list builders end every entry with a line feed; the last one goes, so that the template
  // alone decides what follows the value.
  return text.empty() ? testo(none) : dropLastLf(text);
}

// The dialogue file beside the document: read into the setup, or the refusal.
std::optional<Refusal> readDialogue(RefineSetup& setup) {
  // Never through a link: what it leads to would go to the model.
  switch (readAt(setup.dialogue, setup.dialogueText)) {
    case ReadAt::Read:
      break;
    case ReadAt::Absent:
      // No dialogue yet is no error: `dialogueExists` stays false and the request gets the
      // catalogue's word for no lines.
      return std::nullopt;
    case ReadAt::NotPlain:
    case ReadAt::Failed:
      return unreadableCompanion(setup.dialogue);
  }
  // Position 0 is an invalid byte too, hence >= 0. The flag below is set only once the text has
  // passed.
  if (firstInvalidUtf8(setup.dialogueText) >= 0)
    return Refusal{testo(Msg::refineNotUtf8, {kRefineCommand, setup.dialogue.shown()}), 2};
  setup.dialogueExists = true;
  return std::nullopt;
}

}  // namespace

std::string righeText(const FileResult& result, std::int64_t block) {
  // One index serves the whole loop, so lines that share part of their DETAILS chain do not walk
  // it again.
  LevelIndex levels(result, block);
  std::string out;
  for (const ContractLine& c : result.contractLines) {
    // This also keeps out circles: they get the number of contractual lines plus one, which is at
    // least 2. Two lines that detail each other, alone in the result, get level 3 and are skipped.
    if (c.block != block || levels.levelOf(c.id).first > 1) continue;
    out += testo(Msg::requestDetailableLine,
                 {c.id, lineKindWord(c.kind), std::to_string(c.firstLine),
                  testo(c.contract ? Msg::wordContract : Msg::wordPending), gradeText(c.grade)});
    out += '\n';
  }
  return orNone(std::move(out), Msg::requestNoneLines);
}

std::string sostituibiliText(const FileResult& result, std::int64_t block) {
  std::string out;
  for (const ContractLine& c : result.contractLines)
    if (c.block == block && !c.contract && c.grade == Grade::Verbal)
      out += testo(Msg::requestReplaceableLine,
                   {c.id, lineKindWord(c.kind), std::to_string(c.firstLine)});
  return orNone(std::move(out), Msg::requestNoneLines);
}

std::string nomiText(const BlockInfo& block) {
  std::string out;
  for (const DeclEntry& d : block.declarations) out += (out.empty() ? "" : ", ") + d.name;
  return out.empty() ? testo(Msg::requestNoneNames) : out;
}

std::string confiniText(const BlockInfo& block) {
  std::string out;
  // The cited blocks whose text is already in `out`, keyed by document and line, so that two
  // citations of one block send its text once.
  std::set<std::pair<std::string, std::int64_t>> shownAbove;
  for (std::size_t i = 0; i < block.citations.size(); ++i) {
    const Citation& c = block.citations[i];
    if (c.kind == CiteKind::Part || c.notSearched) continue;
    // `found` runs parallel to `citations`, so it is read with the same i even after skipped
    // citations. An index past its end falls back to what a default FoundRef refers to.
    const FoundBlock& found = i < block.found.size() ? *block.found[i] : *FoundRef();
    const std::string prefix =
        testo(Msg::requestBorderPrefix, {std::to_string(c.line), citeText(c)});
    const std::string line = std::to_string(found.line);
    if (!found.found) {
      out += testo(Msg::requestBorderNotFound,
                   {prefix, found.reason.empty() ? "" : " (" + found.reason + ")"});
    } else if (found.where.empty()) {
      out += testo(Msg::requestBorderHere, {prefix, line, found.version});
    } else {
      const std::string head =
          testo(Msg::requestBorderIn, {prefix, found.where, line, found.version});
      if (!shownAbove.emplace(found.where, found.line).second) {
        out += testo(Msg::requestBorderShownAbove, {head});
      } else {
        out += head + "\n";
        out += testo(Msg::requestFileStart, {found.where}) + "\n";
        out += found.blockText + "\n";
        out += testo(Msg::requestFileEnd, {found.where}) + "\n";
      }
    }
  }
  return out.empty() ? testo(Msg::requestNoneNames) : dropLastLf(out);
}

RequestValues requestValues(const FileResult& result, std::int64_t block, std::string_view source,
                            std::string_view shownName, bool dialogueExists,
                            std::string_view dialogueText) {
  const BlockInfo& b = result.blocks[static_cast<std::size_t>(block)];
  RequestValues v;
  v.file = shownName;
  v.csc = b.name;
  v.righe = righeText(result, block);
  v.sostituibili = sostituibiliText(result, block);
  v.nomi = nomiText(b);
  // For a CSC `confini` stays empty, so a {{CONFINI}} in its template would be replaced by
  // nothing.
  if (b.isEntity) v.confini = confiniText(b);
  v.dialogo = dialogueExists ? dropLastLf(dialogueText) : testo(Msg::requestNoneLines);
  v.rapporto = dropLastLf(render(result, shownName, false));
  // Only the copy for the model is normalized; the caller's source keeps its bytes, which later
  // writes are compared with.
  v.testo = dropLastLf(normalizeSource(source));
  return v;
}

std::string fillTemplate(std::string_view tmpl, const RequestValues& values) {
  // Pointers into `values`, so no text is copied before its placeholder is met.
  const std::pair<std::string_view, const std::string*> names[] = {
      {"FILE", &values.file},         {"CSC", &values.csc},
      {"ENTITA", &values.csc},        {"RIGHE", &values.righe},
      {"SOSTITUIBILI", &values.sostituibili}, {"NOMI", &values.nomi},
      {"CONFINI", &values.confini},   {"DIALOGO", &values.dialogo},
      {"RAPPORTO", &values.rapporto}, {"TESTO", &values.testo},
  };
  std::string out;
  out.reserve(tmpl.size() + values.testo.size() + values.rapporto.size());
  std::size_t i = 0;
  while (i < tmpl.size()) {
    // compare stops at the end of the template, so a lone "{" as last character is unequal and is
    // copied below.
    if (tmpl.compare(i, 2, "{{") == 0) {
      const std::size_t close = tmpl.find("}}", i + 2);
      if (close != std::string_view::npos) {
        const std::string_view name = tmpl.substr(i + 2, close - i - 2);
        const std::string* value = nullptr;
        for (const auto& [n, v] : names)
          if (n == name) value = v;
        if (value) {
          out += *value;
          // Goes on after the closing braces of the template; the value just added lies in `out`,
          // where the scan never looks.
          i = close + 2;
          continue;
        }
      }
    }
    // One character only, even when an unknown placeholder starts here, so that a known one inside
    // it is still found. In "{{{CSC}}}" the first try reads the name "{CSC" and fails; a brace is
    // copied, the next try reads "CSC", and the result is the value between single braces.
    out += tmpl[i++];
  }
  return out;
}

std::string buildRequest(bool entity, Lang giroLingua, const RequestValues& values) {
  return fillTemplate(entity ? entityTemplate(giroLingua) : requestTemplate(giroLingua), values);
}

std::optional<Refusal> writeRefusal(const DocumentPlace& place,
                                    std::initializer_list<std::string_view> companions) {
  // The round file and the dialogue too: they are written in the same folder.
  if (const std::string why = writesBarred(place, {".dialogo", ".giro"}); !why.empty())
    return Refusal{writeErrorMessage(kRefineCommand, place.given(), ReplaceOutcome::WriteError, why), 1};
  for (std::string_view ending : companions) {
    const FileAt at = place.companion(ending);
    // The dialogue keeps what it holds, with the answers after it; the round file is rewritten.
    const CompanionText text = ending == ".dialogo" ? CompanionText::Kept : CompanionText::Record;
    if (const std::string why = companionBarred(at, place, text); !why.empty())
      return Refusal{writeErrorMessage(kRefineCommand, at.shown(), ReplaceOutcome::WriteError, why), 1};
  }
  return std::nullopt;
}

std::optional<Refusal> lockRefusal(const DocumentPlace& place, bool document,
                                   std::initializer_list<std::string_view> companions) {
  const auto locked = [](const FileAt& at, const std::string& shown) -> std::optional<Refusal> {
    HeldFile lock;
    std::string err;
    // The kind is asked first, so no lock is tried on an absent or special entry. Only Busy
    // refuses: any other failure to take the lock passes here, and its `err` is dropped.
    if (kindAt(at) != EntryKind::Plain || lock.take(at, err) != HeldFile::Take::Busy) return std::nullopt;
    return Refusal{writeErrorMessage(kRefineCommand, shown, ReplaceOutcome::WriteError,
                                     testo(Msg::fileLockedByOther, {shown})),
                   1};
  };
  // The lock is tried on the real file, while the message names the path as the person gave it.
  if (document)
    if (std::optional<Refusal> busy = locked(place.real(), place.given())) return busy;
  for (std::string_view ending : companions) {
    const FileAt at = place.companion(ending);
    if (std::optional<Refusal> busy = locked(at, at.shown())) return busy;
  }
  return std::nullopt;
}

Refusable<RefineSetup> prepare(const DocumentPlace& place, bool named, const std::string& name,
                               Lang giroLingua) {
  // Loading comes first, so a document that cannot be read gets its own refusal before the
  // question of writing it arises.
  Refusable<std::string> loaded = loadSource(kRefineCommand, place);
  if (!loaded) return loaded.refusal();
  // The round file is made new, where none may be: its start refuses one that stands there.
  if (std::optional<Refusal> refused = writeRefusal(place, {".dialogo"})) return *refused;
  return prepareLoaded(place, std::move(*loaded), named, name, giroLingua);
}

Refusable<RefineSetup> prepareLoaded(const DocumentPlace& place, std::string source, bool named,
                                     const std::string& name, Lang giroLingua) {
  const std::string& file = place.given();
  RefineSetup setup;
  setup.place = place;
  // From here on `source` is moved from; everything below must read `setup.source`.
  setup.source = std::move(source);
  // Refine has no --dir: the document's own folder is searched.
  setup.context = SearchContext{file, {}, std::make_shared<AnalysisMemo>(file)};
  setup.result = analyzeFull(setup.source, setup.context);
  if (!setup.result.errors.empty())
    return Refusal{testo(Msg::refineFileHasErrors,
                         {kRefineCommand, std::to_string(setup.result.errors.size())}),
                   1};
  // Only a document without errors gets this far, so the block is chosen from a complete analysis.
  Refusable<std::size_t> chosen = chooseBlock(kRefineCommand, setup.result, named, name, false);
  if (!chosen) return chosen.refusal();
  setup.block = static_cast<std::int64_t>(*chosen);
  setup.shownName = lastComponent(file);
  setup.dialogue = place.companion(".dialogo");
  setup.dialogueName = place.companionsShown() + ".dialogo";
  if (auto refused = readDialogue(setup)) return *refused;

  // What goes to the model is in the round's language: report, grade words, list words.
  LanguageFor round(giroLingua);
  FileResult inRound;
  const bool again = giroLingua != round.saved();
  // An analysis carries texts in the language it was made in, so it is made again when the
  // languages differ. `setup.result` stays as it was for the console, and `setup.block` is used on
  // both, which relies on the same source giving the blocks in the same order.
  if (again) inRound = analyzeFull(setup.source, setup.context);
  const RequestValues values =
      requestValues(again ? inRound : setup.result, setup.block, setup.source, setup.shownName,
                    setup.dialogueExists, setup.dialogueText);
  setup.request = buildRequest(setup.entity(), giroLingua, values);
  return setup;
}

bool scopoDaCompilare(const RefineSetup& setup) {
  if (setup.entity()) return false;
  const std::int64_t purpose = setup.result.blocks[static_cast<std::size_t>(setup.block)].purposeLine;
  // 0 stands for no purpose line, so there is nothing to fill in.
  if (purpose == 0) return false;
  const LineSpans spans = rawLines(setup.source);
  // rawLineText does not check its line number, so the range is checked here.
  if (purpose < 1 || purpose > static_cast<std::int64_t>(spans.starts.size())) return false;
  return purposeDaCompilare(rawLineText(setup.source, spans, purpose));
}

std::string scopoMsg(const RefineSetup& setup) {
  return testo(Msg::purposeFirst, {kRefineCommand, setup.blockName()});
}

std::string secondRequest(std::string_view first, const std::vector<GivenAnswer>& answers,
                          Lang giroLingua) {
  const std::string_view follow = followTemplate(giroLingua);
  constexpr std::string_view kPlace = "{{RISPOSTE}}";
  // The position is used unchecked, so the follow-up template of every language must contain the
  // placeholder.
  const std::size_t at = follow.find(kPlace);
  // The first request is repeated unchanged ahead of the follow-up. The answers are spliced in by
  // position because fillTemplate does not know this placeholder.
  std::string out(first);
  out.append(follow.substr(0, at));
  out += dropLastLf(fmtAnswers(answers, ""));
  out.append(follow.substr(at + kPlace.size()));
  return out;
}
std::string fmtAnswers(const std::vector<GivenAnswer>& answers, std::string_view prefix) {
  std::string out;
  for (const GivenAnswer& a : answers) {
    std::string_view q = a.domanda;
    bool first = true;
    for (;;) {
      const std::size_t lf = q.find('\n');
      // On the last line `lf` is npos and substr takes all that is left. A question "a\nb" gives
      // "DOMANDA a" and then "  b", the indent marking a continuation; an empty question still
      // gives its DOMANDA line.
      out.append(prefix).append(first ? "DOMANDA " : "  ").append(q.substr(0, lf)).append("\n");
      first = false;
      if (lf == std::string_view::npos) break;
      q.remove_prefix(lf + 1);
    }
    // Unlike the question, the answer is not split: a line feed inside it would start a line
    // without prefix.
    out.append(prefix).append("RISPOSTA ").append(a.risposta).append("\n");
  }
  return out;
}

