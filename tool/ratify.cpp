/*
 * Approves parts of a document by writing STATUS RATIFIED BY clauses into its raw bytes. A run
 * reads its arguments, loads and analyses the file, picks one block and hands it to the approval
 * routine for its kind. That routine turns places found by the analysis into edits, applies them
 * to a copy of the text and analyses the copy again. The write comes last and happens only if the
 * second analysis shows the expected state. Line numbers and columns fit only the text they were
 * analysed from: edits use the loaded text's, while reports of approved lines use the edited
 * text's.
 */
#include "ratify.h"

#include <algorithm>
#include <utility>

#include "check/report.h"
#include "check/resolve.h"
#include "lex.h"
#include "lists.h"
#include "new.h"
#include "safe.h"
#include "sys.h"
#include "testi.h"
#include "words.h"

// ---------------------------------------------------------------------------------------
// Text edits on the raw bytes

LineSpans rawLines(std::string_view text) {
  LineSpans spans;
  const std::int64_t n = static_cast<std::int64_t>(text.size());
  std::int64_t s = (n >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") ? 3 : 0;
  auto add = [&spans](std::int64_t start, std::int64_t end, std::string eol) {
    spans.starts.push_back(start);
    spans.ends.push_back(end);
    spans.eols.push_back(std::move(eol));
  };
  for (std::int64_t p = s; p < n; ++p) {
    if (text[static_cast<std::size_t>(p)] != '\n') continue;
    // A carriage return counts only as part of the ending "\r\n"; alone it stays in the line. The
    // test p > s keeps an empty first line from reading the byte before the text.
    if (p > s && text[static_cast<std::size_t>(p - 1)] == '\r')
      add(s, p - 1, "\r\n");
    else
      add(s, p, "\n");
    s = p + 1;
  }
  // A last line without a line feed is kept with an empty ending, which blockEdit relies on. A
  // text that ends in a line feed gets no extra empty line, and an empty text gets no line at all.
  if (s < n) add(s, n, "");
  return spans;
}

// Only blanks and tabs count. The result is a view into `line`, so it must not outlive the text
// behind it.
std::string_view leadingWs(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(0, i);
}

namespace {

// As an offset this is negative, so applyEdits drops an edit that carries it.
constexpr std::int64_t kNowhere = -1;

// The offset of a column of a 1-based line, or kNowhere when the line is not in the text.
std::int64_t placeOf(const std::vector<std::int64_t>& starts, std::int64_t line,
                     std::int64_t column) {
  if (line < 1 || line > static_cast<std::int64_t>(starts.size()) || column < 0) return kNowhere;
  return starts[static_cast<std::size_t>(line - 1)] + column;
}

// Cuts ten bytes and puts the clause in their place, so line and column must point at the first of
// those bytes. Everything else on the line, its ending included, stays as it was, and no line
// moves.
TextEdit replaceHypothesis(const std::vector<std::int64_t>& starts, std::int64_t line,
                           std::int64_t column, std::string_view decision) {
  return {placeOf(starts, line, column), 10, "RATIFIED BY " + std::string(decision)};
}

}  // namespace

TextEdit rowEdit(const std::vector<std::int64_t>& starts, const ContractLine& line,
                 std::string_view decision) {
  // A line with a hypothesis clause gets it replaced where it stands, which may be on another line
  // than its first. Otherwise a new clause goes in at the insert column of the first line, cutting
  // nothing; its leading blank separates it from the text before.
  if (line.hypothesisLine >= 1)
    return replaceHypothesis(starts, line.hypothesisLine, line.hypothesisColumn, decision);
  return {placeOf(starts, line.firstLine, line.insertColumn), 0,
          " STATUS RATIFIED BY " + std::string(decision)};
}

TextEdit bindRowEdit(const std::vector<std::int64_t>& starts, const BindRow& row,
                     std::string_view decision) {
  return replaceHypothesis(starts, row.hypothesisLine, row.hypothesisColumn, decision);
}

TextEdit blockEdit(std::string_view text, const LineSpans& spans, const BlockInfo& block,
                   std::string_view decision) {
  // A header that already has a hypothesis status is changed in place. In the other case a STATUS
  // line of its own is inserted straight below the header, so every later line moves down by one.
  if (block.status == Status::Hypothesis)
    return replaceHypothesis(spans.starts, block.statusLine, block.statusColumn, decision);
  const std::int64_t lines = static_cast<std::int64_t>(spans.starts.size());
  const std::int64_t header = block.firstLine;
  if (header < 1 || header > lines) return {kNowhere, 0, ""};
  // Only a BINDING can lack a body line; its STATUS line then gets a plain indent. The END
  // line closes the block and is no body line, though it is the first statement after the
  // header of an empty block.
  std::string indent = "  ";
  const std::int64_t body = block.firstStatementLine;
  const bool onlyEnd = block.lastLine > 0 && body >= block.lastLine;
  if (body >= 1 && body <= lines && !onlyEnd) {
    const auto i = static_cast<std::size_t>(body - 1);
    // The new line copies the blanks and tabs of the first body line, so that it lines up with the
    // rest of the block, whether that uses tabs or a deeper indent.
    indent = std::string(
        leadingWs(text.substr(static_cast<std::size_t>(spans.starts[i]),
                              static_cast<std::size_t>(spans.ends[i] - spans.starts[i]))));
  }
  const auto h = static_cast<std::size_t>(header - 1);
  const std::string clause = indent + "STATUS RATIFIED BY " + std::string(decision);
  // The header's own line ending is reused, so a document with "\r\n" stays uniform. With a header
  // from byte 0 to 10 and "\r\n" after it, the clause goes in at byte 12, the start of the next
  // line, and brings its own "\r\n".
  const std::string& eol = spans.eols[h];
  if (!eol.empty()) return {spans.ends[h] + static_cast<std::int64_t>(eol.size()), 0, clause + eol};
  // Here the header is the last line and has no ending. The clause is added at the end of the text
  // and must bring the line feed that closes the header as well as its own.
  return {static_cast<std::int64_t>(text.size()), 0, "\n" + clause + "\n"};
}

// Works from the highest offset down, so each change leaves the offsets still to come valid, and
// callers may collect edits in any order. All offsets refer to the original text and the edits
// must not overlap. Two insertions at the same offset end up in reverse: "A" then "B" in the list
// gives "BA".
std::string applyEdits(std::string_view text, std::vector<TextEdit> edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const TextEdit& a, const TextEdit& b) { return a.offset > b.offset; });
  std::string out(text);
  for (const TextEdit& e : edits) {
    const auto n = static_cast<std::int64_t>(out.size());
    // An edit outside the text is dropped without a report. Callers therefore can't take a
    // returned text as proof that their edit was made and have to look at the result.
    if (e.offset < 0 || e.cut < 0 || e.offset + e.cut > n) continue;
    out.replace(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.cut), e.text);
  }
  return out;
}

std::string composeRowRatify(std::string_view text, const ContractLine& line,
                             std::string_view decision) {
  return applyEdits(text, {rowEdit(rawLines(text).starts, line, decision)});
}

std::string composeBlockRatify(std::string_view text, const BlockInfo& block,
                               std::string_view decision) {
  return applyEdits(text, {blockEdit(text, rawLines(text), block, decision)});
}

// ---------------------------------------------------------------------------------------
// Arguments and the choice of the block

bool validDecision(std::string_view text) {
  // At least one digit must follow the prefix: "D-7" and "D-012" pass, "D-" and "D-7a" don't. The
  // comparison with '0' and '9' accepts ASCII digits alone, whatever the locale.
  if (text.size() < 3 || text.substr(0, 2) != "D-") return false;
  return std::all_of(text.begin() + 2, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns an index into result.blocks. With `withOthers` false only CSC and ENTITY blocks can be
// chosen; with it true, BINDING and PROFILE blocks can be too. A refusal carries 1 when nothing
// fits and 2 when an unnamed choice is ambiguous, except that a BINDING name shared by several
// blocks also gives 1.
Refusable<std::size_t> chooseBlock(const std::string& cmd, const FileResult& result, bool named,
                                   const std::string& name, bool withOthers) {
  const std::vector<BlockInfo>& blocks = result.blocks;
  std::vector<std::size_t> cscs, entities, others;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const BlockKind k = blocks[i].kind;
    if (k == BlockKind::Csc) cscs.push_back(i);
    if (k == BlockKind::Entity) entities.push_back(i);
    if (withOthers && (k == BlockKind::Binding || k == BlockKind::Profile)) others.push_back(i);
  }
  if (!withOthers) {
    if (cscs.empty() && entities.empty()) return Refusal{testo(Msg::ratifyNoBlock, {cmd}), 1};
    if (named) {
      // CSC blocks are searched before ENTITY blocks, so a CSC wins over an ENTITY of the same
      // name even if it comes later in the document.
      for (const auto* list : {&cscs, &entities})
        for (std::size_t i : *list)
          if (blocks[i].name == name) return i;
      return Refusal{testo(Msg::ratifyBlockNotFound, {cmd, name}), 1};
    }
  } else if (named) {
    // A name is tried in three rounds over blocks with a valid header: first the block's own name,
    // then a BINDING's `asName`, then the bound name of a BINDING that has no `asName`. A match in
    // an earlier round ends the search, so the order decides between blocks that share a name.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const BlockInfo& b = blocks[i];
      if (b.headerValid &&
          (b.kind == BlockKind::Csc || b.kind == BlockKind::Entity ||
           b.kind == BlockKind::Profile) &&
          b.name == name)
        return i;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const BlockInfo& b = blocks[i];
      if (b.headerValid && b.kind == BlockKind::Binding && b.asName == name) return i;
    }
    std::vector<std::size_t> bound;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const BlockInfo& b = blocks[i];
      if (b.headerValid && b.kind == BlockKind::Binding && b.asName.empty() && b.boundName == name)
        bound.push_back(i);
    }
    // Several BINDING blocks may bind the same name, and then it doesn't tell which one is meant.
    // The first two rounds take the first match, but this one demands exactly one.
    if (bound.size() != 1) return Refusal{testo(Msg::ratifyNoBlockNamed, {cmd, name}), 1};
    return bound.front();
  }
  auto many = [&cmd](Msg m, std::size_t n) {
    return Refusal{testo(m, {cmd, std::to_string(n)}), 2};
  };
  // Without a name the kinds are tried in order, and a later kind matters only if the earlier ones
  // are absent. One CSC beside three ENTITY blocks is chosen at once, while two CSC blocks are
  // refused as ambiguous even if there is a single ENTITY.
  if (cscs.size() > 1) return many(Msg::ratifyManyCscs, cscs.size());
  if (cscs.size() == 1) return cscs.front();
  if (entities.size() > 1) return many(Msg::ratifyManyEntities, entities.size());
  if (entities.size() == 1) return entities.front();
  if (others.size() > 1) return many(Msg::ratifyManyBlocks, others.size());
  if (others.size() == 1) return others.front();
  // Reached only with `withOthers` true, since the other mode has already refused a document
  // without CSC and ENTITY blocks.
  return Refusal{testo(Msg::ratifyOnlyVerification, {cmd}), 1};
}

// A citation that is neither OFFERS nor USES gets its label with no word in front.
std::string citeText(const Citation& citation) {
  std::string out;
  if (citation.kind == CiteKind::Offers) out = "OFFERS ";
  if (citation.kind == CiteKind::Uses) out = "USES ";
  out += citedLabel(citation.name, citation.citedVersion);
  return out;
}

namespace {

const std::string kCmd = "vorn ratify";

// The flags `named`, `hasId` and `hasExpect` stand beside their values so that an option given
// with an empty value still counts as given. `--csc ""` is then checked as a name instead of being
// taken for no name.
struct RatifyArgs {
  std::string file;
  bool named = false;
  std::string name;
  std::vector<std::string> dirs;
  bool all = false;
  bool hasId = false;
  std::string id;
  std::string decision;
  // With --expect: the fingerprint the file must have, checked again at the write.
  bool hasExpect = false;
  std::string expected;
};

Refusal refusal(Msg m, std::initializer_list<std::string_view> args, int code = 1) {
  return Refusal{testo(m, args), code};
}

// Checks form only and reads no file. Options may stand before, between or after the positional
// arguments. All refusals from here carry code 2, and the first fault found decides the message.
Refusable<RatifyArgs> parseArgs(const Args& args) {
  RatifyArgs out;
  std::vector<std::string> positional;
  const Refusal usage{testo(Msg::ratifyUsage), 2};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--csc") {
      if (out.named || i + 1 >= args.size()) return usage;
      out.named = true;
      // The next argument is taken as the name even if it starts with a dash; the advance of `i`
      // keeps it from being read again as an option or a positional argument.
      out.name = args[++i];
    } else if (a == "--dir") {
      if (i + 1 >= args.size()) return usage;
      const std::string& d = args[++i];
      // `--dir` may be repeated, but the same text twice is a usage error. The comparison is on
      // the text as typed, so two spellings of one directory both pass.
      if (std::find(out.dirs.begin(), out.dirs.end(), d) != out.dirs.end()) return usage;
      out.dirs.push_back(d);
    } else if (a == "--all") {
      if (out.all) return usage;
      out.all = true;
    } else if (a == "--expect") {
      // Whatever follows is the fingerprint, as for save.
      if (out.hasExpect || i + 1 >= args.size()) return usage;
      out.hasExpect = true;
      out.expected = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      return usage;
    } else {
      positional.push_back(a);
    }
  }
  const std::size_t n = positional.size();
  // With `--all` only the file and the decision are allowed, since an id would contradict it.
  // Otherwise an id may stand between them: three arguments are file, id and decision, two are
  // file and decision. This test also makes sure that front() and back() below have something to
  // return.
  if (out.all ? n != 2 : (n != 2 && n != 3)) return usage;
  out.file = positional.front();
  out.decision = positional.back();
  if (!validDecision(out.decision)) return refusal(Msg::ratifyBadDecision, {kCmd, out.decision}, 2);
  if (n == 3) {
    out.hasId = true;
    out.id = positional[1];
    if (!validId(out.id)) return refusal(Msg::ratifyBadId, {kCmd, out.id}, 2);
  }
  if (out.named && !validName(out.name)) return refusal(Msg::ratifyBadName, {kCmd, out.name}, 2);
  return out;
}

/// "1 line" or "n lines".
std::string countText(std::size_t n) {
  return n == 1 ? testo(Msg::lineCountOne, {"1"}) : testo(Msg::lineCountMany, {std::to_string(n)});
}

// One line of a summary: the line number in the edited text and what was approved there.
struct Entry {
  std::int64_t line;
  std::string text;
};

// Entries are collected list by list, the header first, and are put in document order here. The
// stable sort keeps the collecting order for entries on the same line.
void sortEntries(std::vector<Entry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.line < b.line; });
}

/// What an approval writes: the edited text, and the summary shown once it is written. When
/// the text holds already what was asked for, nothing is written and the summary says so.
struct Approved {
  std::string newText;
  std::string summary;
  bool inPlace = false;
};

/// The approval asked for is in the text already: a refusal, and also what a run again after
/// one that completed unseen finds.
Approved inPlace(Msg m, std::initializer_list<std::string_view> args) {
  return Approved{"", testo(m, args), true};
}

/// One approval run: the file as loaded, its analysis and the search context that every
/// later analysis of an edited text shares.
class Approval {
 public:
  Approval(DocumentPlace place, std::string text, SearchContext context, std::string decision)
      : place_(std::move(place)),
        text_(std::move(text)),
        context_(std::move(context)),
        decision_(std::move(decision)) {}

  const std::string& text() const { return text_; }
  const std::string& decision() const { return decision_; }
  FileResult analyzeLoaded() const { return analyzeFull(text_, context_); }

  /// The edited text analysed again, with the index of the approved block in it; refused
  /// when the edited text has errors or unrecognised lines or lost the block.
  Refusable<std::pair<FileResult, std::size_t>> recheck(const std::string& newText,
                                                        const BlockInfo& b) const {
    FileResult n = analyzeFull(newText, context_);
    // BINDING and PROFILE blocks must also agree in `asName`, because two of them can share kind
    // and name. The search goes by these names and not by the old index, and the last match wins.
    const bool byAs = b.kind == BlockKind::Binding || b.kind == BlockKind::Profile;
    std::size_t found = n.blocks.size();
    for (std::size_t i = 0; i < n.blocks.size(); ++i) {
      const BlockInfo& c = n.blocks[i];
      if (c.kind == b.kind && c.name == b.name && (!byAs || c.asName == b.asName)) found = i;
    }
    // The edited text must pass the same test as the loaded one, no errors and no unrecognised
    // lines, so an edit that damaged the document stops here, before the write. `found` still
    // being the block count means that no block matched.
    if (!n.errors.empty() || n.unrecognisedCount != 0 || found == n.blocks.size()) return failed();
    return std::pair{std::move(n), found};
  }

  /// The approval did not come out as expected: nothing is written.
  static Refusal failed() { return refusal(Msg::internalCheckFailed, {kCmd}); }

  /// The guarded write of an approved text: its summary, or why the file was not replaced.
  /// The caller that gave a fingerprint to expect also learns the one of the text written.
  Refusable<std::string> write(const Approved& approved, bool withFingerprint) const {
    std::string detail;
    // Hands over the loaded text beside the new one, so that the file is replaced only while it
    // still holds what was analysed. `detail` is an output that serves the error message.
    const ReplaceOutcome outcome = safeReplace(place_, approved.newText, text_, true, detail);
    if (outcome != ReplaceOutcome::Written)
      return Refusal{writeErrorMessage(kCmd, place_.given(), outcome, detail), 1};
    if (!withFingerprint) return approved.summary;
    return approved.summary + testo(Msg::ratifyWrittenFingerprint, {fingerprint(approved.newText)});
  }

 private:
  DocumentPlace place_;  // found before the text was read: the write goes there or nowhere
  std::string text_;
  SearchContext context_;
  std::string decision_;
};

// A line that already carries its own STATUS RATIFIED BY and is held out of the contract
// by an extension of a profile not yet approved: another clause would break its head, and
// only approving the profile can make it contract.
bool heldWithOwnApproval(const ContractLine& line) { return line.status == Status::Ratified; }

Refusable<Approved> approveAll(const Approval& run, const FileResult& result, std::size_t b) {
  // Collects the edits first, then applies them together, so all of them can use the places of the
  // loaded text. The ids approved are noted on the way, because afterwards the lines must be found
  // again in the edited text, where they may have moved.
  const BlockInfo& block = result.blocks[b];
  const std::string& d = run.decision();
  const LineSpans spans = rawLines(run.text());
  const auto bi = static_cast<std::int64_t>(b);
  std::vector<TextEdit> edits;
  std::vector<std::string> approvedIds, approvedDetails;
  if (block.isEntity) {
    for (const ContractLine& c : result.contractLines) {
      if (c.block != bi || heldWithOwnApproval(c)) continue;
      // An ENTITY has no header approval that could carry its lines, so each pending one gets its
      // own clause, unlike the plain lines of a CSC below.
      if (c.hypothesisLine >= 1 || !c.contract) {
        edits.push_back(rowEdit(spans.starts, c, d));
        approvedIds.push_back(c.id);
      }
    }
    if (edits.empty()) return inPlace(Msg::ratifyEntityNothingPending, {kCmd, block.name});
  } else {
    if (block.status != Status::Ratified) edits.push_back(blockEdit(run.text(), spans, block, d));
    for (const ContractLine& c : result.contractLines) {
      if (c.block != bi || heldWithOwnApproval(c)) continue;
      // A plain line without a clause of its own becomes contract through the header.
      if (c.hypothesisLine >= 1 || (!c.details.empty() && !c.contract)) {
        edits.push_back(rowEdit(spans.starts, c, d));
        approvedIds.push_back(c.id);
      }
    }
    for (const ContractLine& c : result.detailPairs) {
      // Here a pair is taken whenever it isn't contract yet, with or without a hypothesis clause;
      // rowEdit decides between replacing and inserting.
      if (c.block != bi || c.contract) continue;
      edits.push_back(rowEdit(spans.starts, c, d));
      approvedDetails.push_back(lineLabel(c.kind, c.id));
    }
    if (edits.empty()) return inPlace(Msg::ratifyCscAllContract, {kCmd, block.name});
  }

  std::string newText = applyEdits(run.text(), std::move(edits));
  const auto rechecked = run.recheck(newText, block);
  if (!rechecked) return rechecked.refusal();
  // These names refer into `rechecked`, which has to stay alive as long as they are used. `n` is
  // the edited document and `f` the place of the block in it; `b` is valid only for the loaded
  // one.
  const auto& [n, f] = *rechecked;
  const BlockInfo& nb = n.blocks[f];
  const auto fi = static_cast<std::int64_t>(f);
  if (!block.isEntity && nb.status != Status::Ratified) return Approval::failed();
  // Each line of the block must now be contract, with one exception: a line held by an extension
  // may stay pending, since no clause on the line can change that. Such lines are listed as
  // pending in the summary.
  for (const ContractLine& c : n.contractLines)
    if (c.block == fi && !c.contract && !c.extensionHold) return Approval::failed();
  // The DETAILS lines of an ENTITY are not approved here, so they are not asked to be.
  if (!block.isEntity)
    for (const ContractLine& c : n.detailPairs)
      if (c.block == fi && !c.contract) return Approval::failed();

  std::vector<Entry> entries;
  std::vector<std::string> pending;
  // Counts all contract lines of the block, not just those approved now. If a pending CSC has
  // three plain lines and one carries a hypothesis clause, two edits are made and two entries
  // listed, header and line, but the count is 3.
  std::size_t contract = 0;
  if (!block.isEntity && block.status != Status::Ratified)
    entries.push_back({nb.statusLine, "CSC " + block.name});
  for (const ContractLine& c : n.contractLines) {
    if (c.block != fi) continue;
    if (c.contract)
      ++contract;
    else if (c.extensionHold)
      pending.push_back(
          testo(Msg::ratifyLineBrief, {std::to_string(c.firstLine), lineKindWord(c.kind), c.id}));
    if (contains(approvedIds, c.id)) entries.push_back({c.firstLine, lineLabel(c.kind, c.id)});
  }
  for (const ContractLine& c : n.detailPairs) {
    const std::string key = lineLabel(c.kind, c.id);
    if (c.block == fi && contains(approvedDetails, key)) entries.push_back({c.firstLine, key});
  }
  sortEntries(entries);
  std::string out = testo(block.isEntity ? Msg::approvedInEntity : Msg::approvedInCsc,
                          {d, block.name, countText(entries.size())}) +
                    "\n";
  for (const Entry& e : entries)
    out += testo(Msg::ratifyLineEntry, {std::to_string(e.line), e.text});
  out += testo(Msg::ratifyContract, {std::to_string(contract)});
  if (!pending.empty()) {
    out += testo(Msg::ratifyStillPending, {std::to_string(pending.size())});
    for (const std::string& p : pending) out += p + "\n";
  }
  return Approved{std::move(newText), std::move(out)};
}

std::string bindText(const BindRow& row) {
  return row.member.empty() ? row.element : row.element + "." + row.member;
}

// A BINDING or PROFILE: its header, and with --all the pending rows of a BINDING.
Refusable<Approved> approveOther(const Approval& run, const FileResult& result, std::size_t b,
                                 bool idGiven, bool all) {
  const BlockInfo& block = result.blocks[b];
  const bool binding = block.kind == BlockKind::Binding;
  const std::string& d = run.decision();
  // These blocks are approved through their header, and a BINDING's rows only together with
  // `--all`, so an id is refused before any edit is made.
  if (idGiven)
    return Refusal{kCmd + ": " + testo(binding ? Msg::ratifyBindingLine : Msg::ratifyProfileLine),
                   1};
  const std::string label = headerLabel(block);
  const LineSpans spans = rawLines(run.text());
  std::vector<TextEdit> edits;
  const bool headerEdited = block.status != Status::Ratified;
  if (headerEdited) edits.push_back(blockEdit(run.text(), spans, block, d));
  // The approved rows are noted by their place in the block: an inserted header line moves
  // every row one line down in the edited text.
  std::vector<std::size_t> approvedRows;
  if (all && binding)
    for (std::size_t i = 0; i < block.bindingRows.size(); ++i)
      if (block.bindingRows[i].hypothesisLine >= 1) {
        edits.push_back(bindRowEdit(spans.starts, block.bindingRows[i], d));
        approvedRows.push_back(i);
      }
  // Without `--all` an approved header is enough to end here, even if the BINDING still has
  // pending rows. With `--all` it also takes that no row has a hypothesis clause.
  if (edits.empty())
    return inPlace(Msg::ratifyAlreadyApproved,
                   {kCmd, blockKindWord(block.kind), block.name, block.version, block.decision});

  std::string newText = applyEdits(run.text(), std::move(edits));
  const auto rechecked = run.recheck(newText, block);
  if (!rechecked) return rechecked.refusal();
  const auto& [n, f] = *rechecked;
  const BlockInfo& nb = n.blocks[f];
  if (nb.status != Status::Ratified) return Approval::failed();

  std::string out;
  if (!binding) {
    out = testo(Msg::ratifiedProfile, {block.name, block.version, std::to_string(nb.firstLine), d});
    out += testo(Msg::ratifyExtensions, {std::to_string(nb.extensions.size())});
    return Approved{std::move(newText), std::move(out)};
  }
  std::size_t contract = 0;
  std::vector<std::string> pending;
  for (const BindRow& row : nb.bindingRows) {
    // A row without a status of its own counts as contract because the header has just been found
    // RATIFIED; a row with another status stays pending in spite of the header.
    if (row.status == Status::None || row.status == Status::Ratified)
      ++contract;
    else
      pending.push_back(testo(Msg::ratifyBindLine, {std::to_string(row.line), bindText(row)}));
  }
  if (!all) {
    out = testo(Msg::ratifiedBlock, {label, std::to_string(nb.firstLine), d});
    out += testo(Msg::ratifyContract, {std::to_string(contract)});
    out += testo(Msg::ratifyStillPending, {std::to_string(pending.size())});
    for (const std::string& p : pending) out += p + "\n";
    return Approved{std::move(newText), std::move(out)};
  }
  std::vector<Entry> entries;
  if (headerEdited) entries.push_back({nb.statusLine, label});
  for (std::size_t i : approvedRows)
    if (i < nb.bindingRows.size())
      entries.push_back({nb.bindingRows[i].line, "BIND " + bindText(nb.bindingRows[i])});
  sortEntries(entries);
  out = testo(Msg::approvedIn, {d, label, countText(entries.size())}) + "\n";
  for (const Entry& e : entries)
    out += testo(Msg::ratifyLineEntry, {std::to_string(e.line), e.text});
  out += testo(Msg::ratifyContract, {std::to_string(contract)});
  return Approved{std::move(newText), std::move(out)};
}

}  // namespace

// Returns the first fault among the blocks an ENTITY cites, or nothing if its guarantees may be
// approved. For each citation the order is: not found, wrong version, errors in the cited block.
// Later faults are not reported until the first is gone.
std::optional<Refusal> checkBorders(const BlockInfo& entity) {
  for (std::size_t i = 0; i < entity.citations.size(); ++i) {
    const Citation& c = entity.citations[i];
    if (c.notSearched || c.kind == CiteKind::Part) continue;
    const FoundBlock none;
    // `found` runs parallel to `citations` by index. A citation past its end gets a default
    // FoundBlock, so the list is never read out of range.
    const FoundBlock& f = i < entity.found.size() ? *entity.found[i] : none;
    const std::string head =
        testo(Msg::ratifyEntityFault, {kCmd, entity.name, std::to_string(c.line), citeText(c)});
    const std::string tail = testo(Msg::ratifyNotApprovingGuarantees);
    if (!f.found)
      return refusal(Msg::citedNotFound,
                     {head, f.reason.empty() ? "" : " (" + f.reason + ")", tail});
    const std::string place = f.where.empty() ? testo(Msg::inThisFile) : "in " + f.where;
    const std::string at = testo(Msg::placeAtLine, {place, std::to_string(f.line)});
    // A citation without a version accepts whichever one was found. With a version the two must be
    // equal as written: citing "2" when "3" was found is refused, and nothing is treated as newer
    // or compatible.
    if (!c.citedVersion.empty() && c.citedVersion != f.version)
      return refusal(Msg::citedFoundVersion, {head, at, f.version, tail});
    if (f.errorCount > 0)
      return refusal(Msg::citedFoundWith, {head, at, esitoErrori(f.errorCount), tail});
  }
  return std::nullopt;
}

namespace {

// The line form: the edited text must hold the line as contract.
Refusable<Approved> approveLine(const Approval& run, const BlockInfo& block,
                                const ContractLine& line, const std::string& id) {
  std::string newText = composeRowRatify(run.text(), line, run.decision());
  const auto rechecked = run.recheck(newText, block);
  if (!rechecked) return rechecked.refusal();
  const auto& [n, f] = *rechecked;
  const auto fi = static_cast<std::int64_t>(f);
  // Both lists are searched for the id and the last match counts, so a detail pair is preferred to
  // a contract line with the same id. The pointer refers into `n` and is valid while `rechecked`
  // lives.
  const ContractLine* last = nullptr;
  for (const auto* list : {&n.contractLines, &n.detailPairs})
    for (const ContractLine& c : *list)
      if (c.block == fi && c.id == id) last = &c;
  // Catches an edit that was dropped or had no effect as well: whatever the reason, a line that
  // isn't contract in the edited text ends the run without a write.
  if (!last || !last->contract) return Approval::failed();
  std::string summary = testo(Msg::ratifiedLine, {std::to_string(last->firstLine),
                                                  lineKindWord(last->kind), id, run.decision()});
  return Approved{std::move(newText), std::move(summary)};
}

// The header form of a CSC: the edited text must hold it RATIFIED with this decision.
Refusable<Approved> approveHeader(const Approval& run, const BlockInfo& block) {
  std::string newText = composeBlockRatify(run.text(), block, run.decision());
  const auto rechecked = run.recheck(newText, block);
  if (!rechecked) return rechecked.refusal();
  const auto& [n, f] = *rechecked;
  const BlockInfo& nb = n.blocks[f];
  // The decision is compared too, so a header that is RATIFIED by some other decision doesn't pass
  // as the result of this run.
  if (nb.status != Status::Ratified || nb.decision != run.decision()) return Approval::failed();
  const auto fi = static_cast<std::int64_t>(f);
  std::size_t contract = 0;
  std::vector<std::string> pending;
  for (const ContractLine& c : n.contractLines) {
    if (c.block != fi) continue;
    if (c.contract)
      ++contract;
    else
      pending.push_back(
          testo(Msg::ratifyLineBrief, {std::to_string(c.firstLine), lineKindWord(c.kind), c.id}));
  }
  // The header's line number can come from the loaded block: the status is either replaced in
  // place or inserted below the header, so the header itself doesn't move.
  std::string out =
      testo(Msg::ratifiedCsc, {block.name, std::to_string(block.firstLine), run.decision()});
  out += testo(Msg::ratifyContract, {std::to_string(contract)});
  out += testo(Msg::ratifyStillPending, {std::to_string(pending.size())});
  for (const std::string& p : pending) out += p + "\n";
  return Approved{std::move(newText), std::move(out)};
}

// The kind of the last declaration of the block with that name, or none.
std::optional<DeclKind> declaredKind(const BlockInfo& block, const std::string& name) {
  std::optional<DeclKind> kind;
  for (const DeclEntry& e : block.declarations)
    if (e.name == name) kind = e.kind;
  return kind;
}

// Takes the last of several lines with the same id, as declaredKind does for declarations. Returns
// null if there is none; otherwise the pointer refers into `list`, which must outlive it.
const ContractLine* lastWithId(const std::vector<ContractLine>& list, std::size_t b,
                               const std::string& id) {
  const ContractLine* last = nullptr;
  for (const ContractLine& c : list)
    if (c.block == static_cast<std::int64_t>(b) && c.id == id) last = &c;
  return last;
}

Approved alreadyContract(const std::string& id, const ContractLine& line) {
  return inPlace(Msg::ratifyLineIsContract, {kCmd, id, std::to_string(line.firstLine)});
}

Refusable<Approved> ratifyEntity(const Approval& run, const FileResult& r, std::size_t b,
                                 const RatifyArgs& args) {
  const BlockInfo& block = r.blocks[b];
  const std::string label = "ENTITY " + block.name;
  // An ENTITY is approved guarantee by guarantee, so a run with neither an id nor `--all` has
  // nothing it could approve and is refused.
  if (!args.hasId && !args.all) return refusal(Msg::ratifyHeaderPending, {kCmd, label});
  if (args.all) {
    const bool anyPending =
        std::any_of(r.contractLines.begin(), r.contractLines.end(), [b](const ContractLine& c) {
          return c.block == static_cast<std::int64_t>(b) && !c.contract;
        });
    // Asked before the borders are checked, so a repeated run answers that nothing is pending even
    // if a cited block has become faulty since. The single-line form below keeps the same order.
    if (!anyPending) return inPlace(Msg::ratifyNoPendingGuarantees, {kCmd, label});
    if (auto border = checkBorders(block)) return *border;
    return approveAll(run, r, b);
  }
  const std::optional<DeclKind> kind = declaredKind(block, args.id);
  if (!kind) return refusal(Msg::ratifyNoGuarantee, {kCmd, args.id, label});
  if (kind != DeclKind::Row) return refusal(Msg::ratifyNotGuarantee, {kCmd, args.id});
  const ContractLine* line = lastWithId(r.contractLines, b, args.id);
  // The id can be declared as a row and still have no entry among the contract lines of this
  // block, so the pointer needs its own test.
  if (!line) return refusal(Msg::ratifyNoGuarantee, {kCmd, args.id, label});
  if (line->contract) return alreadyContract(args.id, *line);
  if (auto border = checkBorders(block)) return *border;
  return approveLine(run, block, *line, args.id);
}

Refusable<Approved> ratifyCsc(const Approval& run, const FileResult& r, std::size_t b,
                              const RatifyArgs& args) {
  const BlockInfo& block = r.blocks[b];
  // Three forms are told apart here: `--all` takes header and lines, no id means the header alone,
  // and an id means one line. parseArgs has already ruled out an id together with `--all`.
  if (args.all) return approveAll(run, r, b);
  if (!args.hasId) {
    if (block.status == Status::Ratified)
      return inPlace(Msg::ratifyCscApproved, {kCmd, block.name, block.decision});
    return approveHeader(run, block);
  }
  const std::optional<DeclKind> kind = declaredKind(block, args.id);
  if (!kind) return refusal(Msg::ratifyNoContractLine, {kCmd, args.id, block.name});
  const ContractLine* line = nullptr;
  // DEFINE and SCENARIO declarations can be approved only if they appear among the detail pairs.
  // Any other kind but a row leaves `line` null and is refused as no contract line.
  if (kind == DeclKind::Define || kind == DeclKind::Scenario)
    line = lastWithId(r.detailPairs, b, args.id);
  if (kind != DeclKind::Row && !line) return refusal(Msg::ratifyNotContractLine, {kCmd, args.id});
  // An entry among the contract lines takes precedence over a detail pair with the same id.
  if (const ContractLine* row = lastWithId(r.contractLines, b, args.id)) line = row;
  if (!line) return refusal(Msg::ratifyNoContractLine, {kCmd, args.id, block.name});
  if (line->contract) return alreadyContract(args.id, *line);
  return approveLine(run, block, *line, args.id);
}

// The approval asked for by arguments already read.
Refusable<std::string> ratifyRead(const RatifyArgs& a) {
  // A value that is no fingerprint could never match the file: said so, never taken for another
  // program's change.
  if (a.hasExpect && !isFingerprint(a.expected))
    return refusal(Msg::ratifyNotFingerprint, {kCmd, a.expected});
  DocumentPlace place(a.file);
  auto text = loadSource(kCmd, place);
  if (!text) return text.refusal();
  // The write then checks that the file is still this text. Another text is refused, unless
  // it holds already what was asked for: then it says so, as a run without --expect would, for
  // a run again after one that completed unseen (killed after its move) finds its own work.
  const bool changed = a.hasExpect && fingerprint(*text) != a.expected;
  const Refusal changedByOther{kCmd + ": " + testo(Msg::saveChangedByOther, {a.file}), 1};
  auto refused = [&](const Refusal& why) { return changed ? changedByOther : why; };
  for (const std::string& d : a.dirs)
    if (auto bad = checkDirArg(kCmd, d)) return refused(*bad);
  // The loaded text is moved into the run, so `text` must not be read after this. The fingerprint
  // comparison above had to come first.
  const Approval run(std::move(place), std::move(*text), SearchContext{a.file, a.dirs}, a.decision);
  const FileResult r = run.analyzeLoaded();
  // Edits are made only to a document without errors and unrecognised lines. This also lets
  // recheck blame any error it finds on the edit.
  if (!r.errors.empty() || r.unrecognisedCount != 0)
    return refused(refusal(Msg::ratifyNotStrictClean, {kCmd, std::to_string(r.errors.size()),
                                                       std::to_string(r.unrecognisedCount)}));
  const auto chosen = chooseBlock(kCmd, r, a.named, a.name, true);
  if (!chosen) return refused(chosen.refusal());
  const std::size_t b = *chosen;
  const BlockInfo& block = r.blocks[b];
  // From here on the routines only compute; nothing has been written yet, whichever branch is
  // taken.
  const Refusable<Approved> approved =
      block.kind == BlockKind::Binding || block.kind == BlockKind::Profile
          ? approveOther(run, r, b, a.hasId, a.all)
      : block.isEntity ? ratifyEntity(run, r, b, a)
                       : ratifyCsc(run, r, b, a);
  if (!approved) return refused(approved.refusal());
  // Must stand before the test of `changed`. Say a run expecting F0 wrote F1 and was killed before
  // it answered: the same command again finds F1, so `changed` is true, but the clause is there
  // and the answer says so, without blaming another program. The refusal carries code 1.
  if (approved->inPlace) return Refusal{approved->summary, 1};
  if (changed) return changedByOther;
  return run.write(*approved, a.hasExpect);
}

}  // namespace

// Gives refusals back to the caller as values, both those from the arguments and those from the
// run.
Refusable<std::string> ratify(const Args& args) {
  const auto a = parseArgs(args);
  if (!a) return a.refusal();
  return ratifyRead(*a);
}

void runRatify(const Args& args) {
  // Reads the arguments itself and does not go through ratify, because the final answer needs the
  // file name from them.
  const RatifyArgs a = orDie(parseArgs(args));
  finishAnswer(kCmd, a.file, orDie(ratifyRead(a)));
}
