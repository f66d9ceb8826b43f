// Interface lines: placement and judging.
#include "refine/iface.h"

#include <algorithm>
#include <unordered_set>

#include "check/analyze.h"
#include "lex.h"
#include "refine/clean.h"
#include "refine/rawtext.h"

namespace {

// Both placement and judging use this set of words, so a line accepted as an interface line can
// later serve as the reference after which the next one is placed.
bool isInterfaceWord(std::string_view word) {
  return word == "CAPABILITY" || word == "EVENT" || word == "STATE" || word == "TYPE" ||
         word == "DEFINE";
}

}  // namespace

std::string insertIface(std::string_view text, const FileResult& analysis, std::int64_t block,
                        std::string_view line) {
  const std::string s = trimWs(line);
  const LineSpans spans = rawLines(text);
  const auto lines = static_cast<std::int64_t>(spans.starts.size());
  const BlockInfo& b = analysis.blocks[static_cast<std::size_t>(block)];

  const DeclEntry* ref = nullptr;
  std::int64_t refLast = 0;
  for (const DeclEntry& d : b.declarations) {
    if (!isInterfaceWord(declKindWord(d.kind))) continue;
    const std::int64_t last = statementEndOf(analysis, d.line);
    if (!ref || last > refLast) {
      ref = &d;
      refLast = last;
    }
  }
  if (ref && ref->line >= 1 && refLast <= lines) {
    // Mind the two numberings: refEol takes an index from zero, rawLineText a line number from
    // one. Indentation and line ending are copied from the reference so the new line matches its
    // neighbours.
    const std::string eol = refEol(spans, ref->line - 1);
    const std::string piece = std::string(leadingWs(rawLineText(text, spans, ref->line))) + s + eol;
    return insertAfterLine(text, spans, refLast, piece, eol);
  }
  if (b.purposeLine >= 1 && b.purposeLine <= lines) {
    const std::string eol = refEol(spans, b.purposeLine - 1);
    const std::string piece =
        eol + std::string(leadingWs(rawLineText(text, spans, b.purposeLine))) + s + eol;
    // The end of the PURPOSE statement is capped at the last line of the text, so the insertion
    // point stays within the spans.
    const std::int64_t after = std::min(statementEndOf(analysis, b.purposeLine), lines);
    return insertAfterLine(text, spans, after, piece, eol);
  }
  const std::int64_t h = b.firstStatementLine;
  if (h >= 1 && h <= lines) {
    // This is the start offset of line `h`; text inserted there pushes the statement down one
    // line. There is no neighbour to copy indentation from, so two spaces are used.
    const auto at = static_cast<std::size_t>(spans.starts[static_cast<std::size_t>(h - 1)]);
    std::string out(text.substr(0, at));
    out += "  " + s + refEol(spans, h - 1);
    out.append(text.substr(at));
    return out;
  }
  return std::string(text);
}

std::string insertIfaces(std::string_view text, const FileResult& analysis, std::int64_t block,
                         const std::vector<std::string>& lines) {
  // The block number is fixed while text and analysis are renewed for each item, since an
  // insertion moves the lines below it.
  return editInOrder(text, analysis, lines,
                     [block](std::string_view t, const FileResult& a, const std::string& item) {
                       return insertIface(t, a, block, item);
                     });
}

ItemVerdict filterIface(const Judging& j, const InterfaceLine& il, const NameTable& names,
                        std::vector<std::string>& types, std::string& name) {
  const std::string s = trimWs(il.riga);
  if (s.empty()) return ragione(Reason::rigaVuota);
  if (s.find('\n') != std::string::npos) return ragione(Reason::rigaSuPiuRighe);
  const LexResult lexed = lex(s);
  if (lexed.tokens.empty()) return ragione(Reason::dichiarazioneNonAmmessa, {shown(s)});
  const Token& first = lexed.tokens[0];
  // The token kind is checked along with its text, so a token of another kind that merely reads
  // STATE doesn't count.
  if (first.kind != TokKind::Word || !isInterfaceWord(first.text))
    return ragione(Reason::dichiarazioneNonAmmessa, {shown(first.text)});

  FileResult after;
  const std::string copy = insertIface(j.text, j.analysis, j.block, s);
  if (ItemVerdict v = trialCheck(j, copy, Reason::rigaNonRiconosciuta, after); !v.passa())
    return v;

  // The declared line is found by comparing names before and after the trial. A line that repeats
  // a name already in the block therefore yields no new declaration and is refused below.
  std::unordered_set<std::string_view> before;
  for (const DeclEntry& d : j.chosen().declarations) before.insert(d.name);
  const DeclEntry* added = nullptr;
  if (j.block < static_cast<std::int64_t>(after.blocks.size()))
    for (const DeclEntry& d : after.blocks[static_cast<std::size_t>(j.block)].declarations)
      if (isInterfaceWord(declKindWord(d.kind)) && !before.count(d.name)) {
        added = &d;
        break;
      }
  if (!added) return ragione(Reason::rigaNonRiconosciuta);
  if (auto it = names.find(added->name); it != names.end())
    return ragione(Reason::nomeGiaUsatoInterfaccia,
                   {std::to_string(it->second), shown(added->name)});
  // Undeclared types elsewhere in the document don't count against this line, only those used on
  // it. Each line is tried alone, so a type declared by an earlier valid TYPE line is still
  // reported as undeclared; `types` is what excuses it. The TYPE line must come first in the list
  // for this to work.
  for (const std::string& type : after.undeclaredTypes) {
    auto uses = after.undeclaredTypeLines.find(type);
    if (uses == after.undeclaredTypeLines.end()) continue;
    const bool here =
        std::find(uses->second.begin(), uses->second.end(), added->line) != uses->second.end();
    if (here && std::find(types.begin(), types.end(), type) == types.end())
      return ragione(Reason::tipoNonDichiarato, {shown(type)});
  }
  // The outputs are set after the last check, so a refused line leaves `name` and `types` as they
  // were.
  name = added->name;
  if (first.text == "TYPE") types.push_back(name);
  return {};
}
