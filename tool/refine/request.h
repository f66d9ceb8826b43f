// The request of a round: the document loaded and checked in full, the CSC or ENTITY block
// chosen, the dialogue file read, and the text for the model built from the template of the
// round's language with the block's lines, names, boundaries, earlier answers, the check
// report and the document. Also the second request, which adds the person's answers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "check/records.h"
#include "check/resolve.h"
#include "sys.h"
#include "cli.h"
#include "refine/answer.h"
#include "refine/trial.h"
#include "testi.h"

/// What a run keeps of its document from the start to the end.
struct RefineSetup {
  std::string source;  // the document as loaded (byte-order mark and CR LF kept)
  FileResult result;   // its full analysis, in the catalogue language of the run
  std::int64_t block = 0;
  DocumentPlace place;        // where the document was found when the run started
  std::string shownName;      // the last component of the path given
  FileAt dialogue;            // its companion ".dialogo", shown by its path
  std::string dialogueName;   // as messages name it: the shown name + ".dialogo" (for a link,
                              // its real path)
  std::string dialogueText;   // as read; empty when the file does not exist
  bool dialogueExists = false;
  std::string request;        // the first request
  // Where every full check of the run looks for cited documents (the document's folder), with
  // the analyses of those documents kept for the whole run.
  SearchContext context;

  /// Whether the chosen block is an ENTITY.
  bool entity() const { return result.blocks[static_cast<std::size_t>(block)].isEntity; }
  /// The chosen block's name.
  const std::string& blockName() const { return result.blocks[static_cast<std::size_t>(block)].name; }
  /// The document as the run judges items against it (a view of this setup).
  Judging judging() const { return {context, source, result, block}; }
};

/// The values of the ten placeholders; CSC and ENTITA take the same one.
struct RequestValues {
  std::string file, csc, righe, sostituibili, nomi, confini, dialogo, rapporto, testo;
};

/// The refusal (exit code 1) of a round on a document that its writer may not write, made before
/// the model is called: its accepted lines could never be written. So is each companion of
/// `companions` that stands there and that no new file may replace (companionBarred): the
/// dialogue that takes the answers, the round file a step rewrites. Nothing when he may.
std::optional<Refusal> writeRefusal(const DocumentPlace& place,
                                    std::initializer_list<std::string_view> companions);
/// The refusal (exit code 1) of a step whose writes would meet a lock that another program
/// holds past the limit, found before the model is called: on the document (with `document`) or
/// on a companion of `companions` that stands there. Each lock is taken and let go.
std::optional<Refusal> lockRefusal(const DocumentPlace& place, bool document,
                                   std::initializer_list<std::string_view> companions);
/// Loads and checks the document, chooses the block (`named`: --csc NAME was given) and builds
/// the first request in `giroLingua`. A refusal carries message and exit code: the document
/// cannot be loaded (2), may not be written (1), has errors (342, 1), no block or no single one fits (235/236: 2,
/// 239/240: 1), the dialogue file cannot be read (2: refine/round.h unreadableCompanion) or is
/// not UTF-8 (343, 2).
Refusable<RefineSetup> prepare(const DocumentPlace& place, bool named, const std::string& name,
                               Lang giroLingua);
/// As prepare, with the document's bytes already loaded (valid UTF-8) by the caller.
Refusable<RefineSetup> prepareLoaded(const DocumentPlace& place, std::string source, bool named,
                                     const std::string& name, Lang giroLingua);
/// The placeholder values of block `block` of `result` (the analysis in the round's language),
/// with the catalogue in that language.
RequestValues requestValues(const FileResult& result, std::int64_t block, std::string_view source,
                            std::string_view shownName, bool dialogueExists,
                            std::string_view dialogueText);
/// The request from the template that the block kind and the round's language choose.
std::string buildRequest(bool entity, Lang giroLingua, const RequestValues& values);
/// Fills the placeholders {{NAME}} of a template in one pass; an unknown or unclosed one stays
/// as it is, and inserted values are never scanned again.
std::string fillTemplate(std::string_view tmpl, const RequestValues& values);

/// The lines the model may detail (levels 0 and 1), one per line, or "(none)".
std::string righeText(const FileResult& result, std::int64_t block);
/// The pending verbal lines the model may replace, one per line, or "(none)".
std::string sostituibiliText(const FileResult& result, std::int64_t block);
/// The names the block declares, joined with ", ", or "(none)".
std::string nomiText(const BlockInfo& block);
/// The boundaries of an ENTITY as the search found them, a cited block's text shown once.
std::string confiniText(const BlockInfo& block);

/// Whether the chosen CSC's PURPOSE is still the placeholder to be written.
bool scopoDaCompilare(const RefineSetup& setup);
/// The message that asks for the purpose first.
std::string scopoMsg(const RefineSetup& setup);

/// The block of DOMANDA and RISPOSTA lines, each line after `prefix`; empty for no answers.
std::string fmtAnswers(const std::vector<GivenAnswer>& answers, std::string_view prefix);
/// The second request: the first one followed by the follow-up with the person's answers.
std::string secondRequest(std::string_view first, const std::vector<GivenAnswer>& answers,
                          Lang giroLingua);
