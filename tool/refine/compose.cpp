// Composition of the new text and of the dialogue file.
#include "refine/compose.h"

#include <unordered_map>

#include "check/analyze.h"
#include "ratify.h"
#include "refine/iface.h"
#include "refine/insert.h"
#include "refine/rawtext.h"
#include "refine/request.h"
#include "refine/subst.h"
#include "testi.h"

namespace {

// Every approved line of the old text stands in the new one, by block and id, with the same
// physical lines byte for byte (line ends aside).
bool approvedLinesKept(std::string_view oldText, const FileResult& before,
                       std::string_view newText, const FileResult& after) {
  const LineSpans was = rawLines(oldText);
  const LineSpans now = rawLines(newText);
  std::unordered_map<std::string, const ContractLine*> last;  // as rowOf finds them
  for (const ContractLine& c : after.contractLines)
    last[std::to_string(c.block) + '|' + c.id] = &c;
  // Line numbers count from 1; both ranges are tested with this before rawLineText reads by them.
  auto inText = [](const LineSpans& s, const ContractLine& c) {
    return c.firstLine >= 1 && c.lastLine >= c.firstLine &&
           c.lastLine <= static_cast<std::int64_t>(s.starts.size());
  };
  for (const ContractLine& old : before.contractLines) {
    // Lines not yet approved may be reworded by a replacement, so they are not compared.
    if (!old.contract) continue;
    auto it = last.find(std::to_string(old.block) + '|' + old.id);
    if (it == last.end()) return false;
    const ContractLine& cur = *it->second;
    if (cur.lastLine - cur.firstLine != old.lastLine - old.firstLine) return false;
    if (!inText(was, old) || !inText(now, cur)) return false;
    for (std::int64_t k = 0; k <= old.lastLine - old.firstLine; ++k)
      if (rawLineText(oldText, was, old.firstLine + k) != rawLineText(newText, now, cur.firstLine + k))
        return false;
  }
  return true;
}

}  // namespace

std::string composeFile(const Judging& j, const std::vector<Proposal>& proposals,
                        const std::vector<Replacement>& replacements,
                        const std::vector<InterfaceLine>& ifaces) {
  std::string text(j.text);
  // Replacements come first because j.analysis describes the text as it was before any change.
  // Each later step analyzes the text again, since the step before it may have moved lines.
  if (!replacements.empty()) text = applySubsts(text, j.analysis, j.block, replacements);
  if (!ifaces.empty()) {
    // Only the declaration goes into the document; its reason is left out.
    std::vector<std::string> lines;
    for (const InterfaceLine& il : ifaces) lines.push_back(il.riga);
    text = insertIfaces(text, analyze(text), j.block, lines);
  }
  if (!proposals.empty()) text = insertProposals(text, analyze(text), j.block, proposals);

  const FileResult after = analyzeFull(text, j.context);
  // The count must match exactly: with 3 unrecognised lines before, both 2 and 4 after are
  // refused. The caller must take the empty text as a refusal, not as a document to write.
  if (!after.errors.empty() || after.unrecognisedCount != j.analysis.unrecognisedCount) return {};
  if (!approvedLinesKept(j.text, j.analysis, text, after)) return {};
  // The last guard: whatever the items, only ratify approves.
  if (changesContract(j.analysis, after)) return {};
  return text;
}

std::string dialogBody(bool exists, std::string_view oldText, std::string_view date,
                       std::string_view blockName, bool entity,
                       const std::vector<GivenAnswer>& answers,
                       const std::vector<SeparateCsc>& separate) {
  std::string out;
  if (exists) {
    out = oldText;
    // Ends an unfinished last line, so that the line feed before GIRO makes a blank line instead
    // of just closing the old text. An existing but empty file gets no header.
    if (!out.empty() && out.back() != '\n') out += '\n';
  } else {
    out = testo(Msg::dialogueHeader);
  }
  out += "\nGIRO ";
  out.append(date).append(entity ? " ENTITY " : " CSC ").append(blockName).append("\n");
  out += fmtAnswers(answers, "");
  for (const SeparateCsc& c : separate) out += "CSC A PARTE " + c.nome + ": " + c.motivo + "\n";
  return out;
}

// Zero takes the word for several; only 1 takes the singular.
std::string plural(std::int64_t n, Msg one, Msg many) {
  return std::to_string(n) + " " + testo(n == 1 ? one : many);
}

std::string filePart(std::int64_t replacements, std::int64_t proposals, std::int64_t ifaces) {
  std::vector<std::string> parts;
  if (replacements > 0)
    parts.push_back(plural(replacements, Msg::wordReplacement, Msg::wordReplacements));
  if (ifaces > 0) parts.push_back(plural(ifaces, Msg::wordInterfaceLine, Msg::wordInterfaceLines));
  // Proposals are named even at zero when nothing else is, so parts is never empty below. Each
  // proposal counts as two lines: 3 proposals are shown with 6 lines.
  if (proposals > 0 || parts.empty())
    parts.push_back(plural(proposals, Msg::wordProposal, Msg::wordProposals) + " (" +
                    plural(2 * proposals, Msg::wordLine, Msg::wordLines) + ")");
  if (parts.size() == 1) return parts[0];
  std::string head = parts[0];
  // Joins all but the last part with commas: A, B and C give the head "A, B" and C goes to
  // joinAnd. With two parts the loop does not run.
  for (std::size_t k = 1; k + 1 < parts.size(); ++k) head += ", " + parts[k];
  return testo(Msg::joinAnd, {head, parts.back()});
}

std::string dialogPart(std::int64_t answers, std::int64_t separate) {
  const std::string csc = plural(separate, Msg::wordSeparateCsc, Msg::wordSeparateCsc);
  // Zero answers are left out only when there are separate CSCs to name; with both at zero the
  // result still tells of zero answers.
  if (answers == 0 && separate > 0) return csc;
  const std::string given = plural(answers, Msg::wordAnswer, Msg::wordAnswers);
  if (separate == 0) return given;
  return testo(Msg::joinAnd, {given, csc});
}
