/*
 * Turns a finished FileResult into the text of a check report and derives the exit code from the
 * same data. The render function appends section after section to one string: fixed sections come
 * out even with a zero count, while others depend on flags or on rows being present. Wording comes
 * from the message catalogue in the language held by the shared `lingua`, and fixed keywords such
 * as STATUS or VERSION are written literally. Small helpers return strings for single phrases,
 * while the paths that run once per entry append straight into the report through a template cut
 * in advance. Cited blocks are written first and then put in line order inside the report itself.
 */
#include "check/report.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "check/tokentests.h"
#include "testi.h"

namespace {

// Returns an owning string, for concatenations and message arguments; Digits does the same job
// without a string object where the text is consumed at once.
std::string num(std::int64_t n) { return std::to_string(n); }

// A number's digits on the stack, for texts appended straight into the report.
struct Digits {
  // The length comes from the end pointer, since to_chars writes no terminator: -42 fills three
  // characters and leaves end at buf + 3. The longest 64-bit value, sign included, takes 20
  // characters, so the 24-byte buffer cannot run short.
  explicit Digits(std::int64_t n) : end(std::to_chars(buf, buf + sizeof buf, n).ptr) {}
  // The view points into this object, so it may not outlive it. A temporary Digits in an argument
  // list lives until the end of the full expression, which covers the call that reads it.
  operator std::string_view() const { return {buf, static_cast<std::size_t>(end - buf)}; }
  char buf[24];
  // Points into this object's own buf. A member-wise copy would still point into the source
  // object, so use a Digits where it is built.
  char* end;
};

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(sep);
    out.append(items[i]);
  }
  return out;
}

std::string joinedNumbers(const std::vector<std::int64_t>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.append(", ");
    out.append(num(lines[i]));
  }
  return out;
}

// "line n" for one line, "lines a, b" for several.
std::string linesWording(const std::vector<std::int64_t>& lines) {
  // Exactly one line takes the singular message; an empty list takes the plural one with nothing
  // in the list.
  return testo(lines.size() == 1 ? Msg::atLine : Msg::atLines, {joinedNumbers(lines)});
}

std::string lineEntry(std::int64_t line, std::string_view text) {
  return testo(Msg::lineWithText, {num(line), text});
}

// A message template cut once into its plain runs and its argument places, for a message
// written for every entry of a report: the same result as `componeInto` with `n` arguments,
// without looking for the '$' again each time.
class Form {
 public:
  // Here n is the number of arguments the template may refer to; into must later be given that
  // many.
  Form(std::string_view tmpl, std::size_t n) {
    std::string plain;
    // Plain runs gather in one buffer until an argument place is met, so neighbouring runs become
    // a single part. For "line $1: $2" the parts are "line ", argument 0, ": " and argument 1.
    walkTemplate(
        tmpl, n, [&](std::string_view run) { plain.append(run); },
        [&](std::size_t k) {
          if (!plain.empty()) parts_.push_back({kPlain, std::move(plain)});
          // A moved-from string has an unspecified value, so it is cleared before the next run is
          // gathered.
          plain.clear();
          parts_.push_back({k, {}});
        });
    // Text after the last argument place has no later callback to store it, so it is stored here.
    if (!plain.empty()) parts_.push_back({kPlain, std::move(plain)});
  }

  /// Appends the message with `args` (as many as the form was cut for).
  void into(std::string& out, std::initializer_list<std::string_view> args) const {
    // Arguments are picked by zero-based index with no range check, so passing fewer than the form
    // was cut for would read past the list.
    for (const Part& p : parts_) out.append(p.arg == kPlain ? p.text : args.begin()[p.arg]);
  }

 private:
  // The largest size_t value, which no real argument index reaches, so one field can tell both
  // sorts of part apart.
  static constexpr std::size_t kPlain = static_cast<std::size_t>(-1);
  struct Part {
    std::size_t arg;  // kPlain for a run of plain text
    std::string text;
  };
  std::vector<Part> parts_;
};

// "line $1: $2" in the catalogue's language, cut once.
const Form& lineForm() {
  // Built on the first call and kept for the rest of the run. The entries must stand in the order
  // of the Lang values, because the index is the numeric value of `lingua`.
  static const Form forms[] = {Form(modello(Msg::lineWithText, Lang::English), 2),
                               Form(modello(Msg::lineWithText, Lang::Italian), 2)};
  // The language is looked up on each call, so a change of `lingua` takes effect on the next entry
  // without cutting the templates again.
  return forms[static_cast<std::size_t>(lingua)];
}

// One report line: the indent, then "line n: text".
void entryLn(std::string& out, std::string_view indent, std::int64_t line, std::string_view text) {
  out.append(indent);
  lineForm().into(out, {Digits(line), text});
  out.push_back('\n');
}

// Heading of a block in the report. A view returns early with neither version nor status; other
// blocks get their status added, except Verification blocks. An invalid header keeps the kind word
// but replaces name and version with a catalogue text.
std::string blockHead(const BlockInfo& b) {
  if (b.isView)
    return "REFINEMENT VIEW " + (b.headerValid ? b.name : testo(Msg::headerInvalidShown));
  std::string head =
      b.headerValid ? headerLabel(b)
                    : std::string(blockKindWord(b.kind)) + " " + testo(Msg::headerInvalidShown);
  if (b.kind != BlockKind::Verification) head += ", " + statusText(b);
  return head;
}

// One cited block's entry, appended to `out` (the text of `citeLine`).
void citeLineInto(std::string& out, std::string_view label, const Citation& citation,
                  const FoundBlock& found) {
  out.append("    ");
  lineForm().into(out, {Digits(citation.line), label});
  // A citation without a version expects none in particular, so it never counts as a mismatch.
  bool versionsDiffer = !citation.citedVersion.empty() && citation.citedVersion != found.version;
  // An empty `where` means the block was found in the file being checked. That entry shows the
  // line and, on a mismatch, both versions, and stops before the status and error counts given for
  // blocks found elsewhere.
  if (found.where.empty()) {
    testoInto(out, Msg::foundInThisFile, {Digits(found.line)});
    if (versionsDiffer)
      testoInto(out, Msg::foundVersionExpected, {found.version, citation.citedVersion});
    return;
  }
  testoInto(out, Msg::foundElsewhere,
            {found.where, Digits(found.line), found.version, found.statusShown});
  // Order matters from here on: each piece is appended to the same line, which the caller ends
  // with a newline.
  out += esitoErrori(found.errorCount);
  if (found.unrecognisedCount > 0)
    testoInto(out, Msg::foundUnrecognised, {Digits(found.unrecognisedCount)});
  if (versionsDiffer) testoInto(out, Msg::expectedVersion, {citation.citedVersion});
}

// Where one cited block's line sits in the report being written.
struct SubLine {
  std::int64_t line;
  std::size_t from;
  std::size_t to;
};

// The cited blocks of one block, by line; equal lines keep the order they were added in.
// Each line is written straight into `out`; only lines written out of order are moved.
// `subs` and `label` are room the caller lends for every block.
void writeSubLines(std::string& out, const BlockInfo& b, std::vector<SubLine>& subs,
                   std::string& label) {
  // Empties the list but keeps its capacity, so the room lent by the caller is reused from block
  // to block.
  subs.clear();
  // Everything from this offset on belongs to the current block; the reordering at the end relies
  // on nothing else being written after it.
  const std::size_t start = out.size();
  const auto entry = [&](std::int64_t line, const Citation& c, const FoundBlock& f) {
    const std::size_t from = out.size();
    citeLineInto(out, label, c, f);
    out.push_back('\n');
    // Offsets are positions in the whole report and include the newline, so each range can be
    // moved as a complete line.
    subs.push_back({line, from, out.size()});
  };
  if (b.isEntity) {
    for (std::size_t i = 0; i < b.citations.size(); ++i) {
      const Citation& c = b.citations[i];
      // `found` runs parallel to `citations` by index, and the bound check must come before the
      // element is read. Citations that were not searched or not found get no line here.
      if (c.notSearched || i >= b.found.size() || !b.found[i]->found) continue;
      label.clear();
      if (c.kind == CiteKind::Offers)
        label.append("OFFERS ").append(c.name);
      else if (c.kind == CiteKind::Uses)
        label.append("USES ").append(c.name);
      else if (c.kind == CiteKind::Part)
        label.append(c.part).append(" : ").append(c.name);
      entry(c.line, c, b.found[i]);
    }
  }
  // `imports` and `otherFound` are paired by position, so the loop stops at the shorter of the
  // two.
  for (std::size_t j = 0; j < b.imports.size() && j < b.otherFound.size(); ++j) {
    const Citation& c = b.imports[j];
    const FoundBlock& f = b.otherFound[j];
    if (!f.found) continue;
    if (c.kind == CiteKind::Import) {
      label.assign("IMPORT PROFILE ").append(c.name);
      entry(c.line, c, f);
    } else if (c.kind == CiteKind::Bound) {
      label.assign("CSC ").append(c.name);
      entry(c.line, c, f);
    } else if (c.kind == CiteKind::Using) {
      // A Using row has wording of its own, with the cited part, the place and the line, so it
      // bypasses citeLineInto and records its range by hand.
      std::string where = f.where.empty() ? testo(Msg::thisFile) : f.where;
      const std::size_t from = out.size();
      ln(out, "    " + lineEntry(c.line, testo(Msg::usingAt, {c.part, where, num(f.line)})));
      subs.push_back({c.line, from, out.size()});
    }
  }
  const auto byLine = [](const SubLine& a, const SubLine& b2) { return a.line < b2.line; };
  // Most blocks cite in text order already: the lines are moved only when needed.
  if (std::is_sorted(subs.begin(), subs.end(), byLine)) return;
  // Stable, so that entries citing from the same line keep the order in which they were written.
  std::stable_sort(subs.begin(), subs.end(), byLine);
  const std::string written = out.substr(start);
  out.resize(start);
  for (const SubLine& l : subs) out.append(written, l.from - start, l.to - l.from);
}

}  // namespace

// Writes VERSION even when the version is empty, unlike citedLabel, and AS only when there is an
// alias.
std::string headerLabel(const BlockInfo& block) {
  std::string label =
      std::string(blockKindWord(block.kind)) + " " + block.name + " VERSION " + block.version;
  if (!block.asName.empty()) label += " AS " + block.asName;
  return label;
}

std::string citedLabel(const std::string& name, const std::string& version) {
  return version.empty() ? name : name + " VERSION " + version;
}

// Hypothesis and Ratified give literal keywords, whatever the language; None and any value not
// listed give catalogue texts.
std::string statusText(const BlockInfo& block) {
  switch (block.status) {
    case Status::None:
      return testo(Msg::withoutStatus);
    case Status::Hypothesis:
      return "STATUS HYPOTHESIS";
    case Status::Ratified:
      return "STATUS RATIFIED BY " + block.decision;
    default:
      return testo(Msg::statusInvalid);
  }
}

// Zero and one have messages of their own, and other counts go into the plural template. It serves
// both the final outcome and the blocks cited from elsewhere.
std::string esitoErrori(std::int64_t n) {
  if (n == 0) return testo(Msg::noErrors);
  if (n == 1) return testo(Msg::oneError);
  return testo(Msg::manyErrors, {num(n)});
}

// Returns an empty string when nothing is unrecognised, so the caller can append it
// unconditionally. The strict flag changes only the closing words here; its effect on the exit
// code is in exitCodeFor.
std::string esitoUnrec(const FileResult& result, bool strict) {
  if (result.unrecognisedCount == 0) return "";
  return testo(Msg::outcomeUnrecognised,
               {num(result.unrecognisedCount),
                testo(strict ? Msg::outcomeStrict : Msg::outcomeSeeSection5)});
}

std::string gradeText(Grade g) {
  switch (g) {
    case Grade::Verbal:
      return testo(Msg::gradeVerbal);
    case Grade::Unrecognised:
      return testo(Msg::gradeUnrecognised);
    case Grade::Formal:
      return testo(Msg::gradeFormal);
    default:
      return testo(Msg::gradeExtension);
  }
}

// Tells whether the quoted text after the first "PURPOSE" still begins with a placeholder phrase.
// `PURPOSE "da scrivere: scope"` gives true; `PURPOSE "Scope, da scrivere"` gives false, because
// only the start is compared. Matching is case-sensitive, and a closing quote is not required.
bool purposeDaCompilare(std::string_view text) {
  std::size_t at = text.find("PURPOSE");
  if (at == std::string_view::npos) return false;
  // 7 is the length of "PURPOSE", so the rest starts just after the keyword.
  std::string_view rest = text.substr(at + 7);
  constexpr std::string_view strip = " \t\v\r\n\f";
  std::size_t b = rest.find_first_not_of(strip);
  if (b == std::string_view::npos) return false;
  std::size_t e = rest.find_last_not_of(strip);
  rest = rest.substr(b, e - b + 1);
  if (rest.empty() || rest[0] != '"') return false;
  rest.remove_prefix(1);
  // substr shortens its length to what is left, so a text shorter than the phrase simply compares
  // unequal.
  for (std::string_view p : {"da scrivere", "da compilare", "to be filled in"})
    if (rest.substr(0, p.size()) == p) return true;
  return false;
}

// Import and Using rows show their keyword, other kinds the bare name; a reason, when present, is
// wrapped around the result by the message.
std::string ncTesto(const NotCheckedRow& row) {
  std::string text;
  if (row.kind == CiteKind::Import)
    text = "PROFILE " + row.name;
  else if (row.kind == CiteKind::Using)
    text = "BINDING " + row.name + " AS " + row.asName;
  else
    text = row.name;
  if (!row.reason.empty()) return testo(Msg::nameWithReason, {text, row.reason});
  return text;
}

// A CSC that was not found is reported as such first, so that an empty name list can mean that
// nothing is missing.
std::string formaTesto(const MissingFormRow& row) {
  if (!row.cscFound) return testo(Msg::cscNotFoundElements, {row.text});
  return row.text + ": " + (row.names.empty() ? testo(Msg::none) : joined(row.names, ", "));
}

// Gives one line per means and then always a line for what was not executed, so a found CSC yields
// at least one line. A CSC that was not found yields a single line. The caller adds the indent.
std::vector<std::string> coperturaRighe(const CoverageRow& row) {
  if (!row.cscFound) return {testo(Msg::cscNotFoundCoverage)};
  std::vector<std::string> out;
  for (const CoverageMeans& m : row.means)
    out.push_back(
        testo(Msg::coverageElement,
              {m.name, num(m.line), m.covers.empty() ? testo(Msg::none) : joined(m.covers, ", ")}));
  out.push_back(
      testo(Msg::coverageNotExecuted,
            {row.notExecuted.empty() ? testo(Msg::none) : joined(row.notExecuted, ", ")}));
  return out;
}

std::string daGiudicareTesto(std::int64_t line, std::string_view text) {
  return lineEntry(line, text);
}

std::string nonEsegNome(PlanCheck check) {
  switch (check) {
    case PlanCheck::Scenarios:
      return testo(Msg::checkScenarios);
    case PlanCheck::TriggerCoverage:
      return testo(Msg::checkTriggerCoverage);
    case PlanCheck::AssumeGuarantee:
      return testo(Msg::checkAssumeGuarantee);
    case PlanCheck::Details:
      break;
  }
  // Details leaves the switch to arrive here, as would any value without a case, so every path
  // returns a text.
  return testo(Msg::checkDetails);
}

// Carries its own leading space and is empty without a qualifier, so it can be added to any line
// as it stands.
std::string inSuffix(std::string_view qualifier) {
  if (qualifier.empty()) return "";
  return " (in: " + std::string(qualifier) + ")";
}

std::string citeLine(std::string_view label, const Citation& citation, const FoundBlock& found) {
  std::string out;
  citeLineInto(out, label, citation, found);
  return out;
}

// Errors take precedence: a file with both errors and unrecognised lines gives 1 even in strict
// mode. Unrecognised lines alone give 3 in strict mode and 0 otherwise.
int exitCodeFor(const FileResult& result, bool strict) {
  if (!result.errors.empty()) return 1;
  if (strict && result.unrecognisedCount > 0) return 3;
  return 0;
}

std::string render(const FileResult& result, std::string_view name, bool strict) {
  std::string out;
  // About a line of report for every four of text, some tens of bytes each: one room.
  out.reserve(static_cast<std::size_t>(result.lineCount) * 24 + 4096);
  std::string header = "vorn check";
  if (strict) header += " --strict";
  for (const std::string& d : result.dirs) header += " --dir " + d;
  header += " ";
  header += name;
  ln(out, header);
  ln(out, testo(Msg::reportLineCounts,
                {num(result.lineCount), num(result.recognisedCount), num(result.commentCount),
                 num(result.blankCount), num(result.unrecognisedCount)}));
  ln(out, testo(Msg::reportBlocks, {num(static_cast<std::int64_t>(result.blocks.size()))}));
  // Both are declared outside the loop so that writeSubLines can reuse their memory for each
  // block.
  std::vector<SubLine> subs;
  std::string subLabel;
  for (const BlockInfo& b : result.blocks) {
    entryLn(out, "  ", b.firstLine, blockHead(b));
    writeSubLines(out, b, subs, subLabel);
  }
  ln(out, "");

  ln(out, testo(Msg::sectionErrors, {num(static_cast<std::int64_t>(result.errors.size()))}));
  for (const ErrorInfo& e : result.errors) {
    std::string where =
        e.line == 0 ? testo(Msg::errorInFile) : testo(Msg::errorAtLine, {num(e.line)});
    ln(out, "  " + where + ": [" + e.code + "] " + e.message + inSuffix(e.in));
  }
  ln(out, "");

  std::array<std::int64_t, 4> byGrade{};  // verbal, unrecognised, formal, extension
  // The Grade value is used directly as an index, so the values must run from 0 to 3 in the order
  // given above. A new grade needs a larger array here and in gradeWords.
  for (const GradeEntry& g : result.grades) ++byGrade[static_cast<std::size_t>(g.grade)];
  ln(out, testo(Msg::sectionGrades));
  ln(out, "  " + testo(Msg::gradeVerbalCount, {num(byGrade[0])}));
  ln(out, "  " + testo(Msg::gradeFormalCount, {num(byGrade[2])}));
  ln(out, "  " + testo(Msg::gradeExtensionCount, {num(byGrade[3])}));
  ln(out, "  " + testo(Msg::gradeUnrecognisedCount, {num(byGrade[1])}));
  // The words are fetched once instead of for every entry, and must stand in the same order as the
  // Grade values.
  const std::array<std::string, 4> gradeWords = {gradeText(Grade::Verbal),
                                                 gradeText(Grade::Unrecognised),
                                                 gradeText(Grade::Formal),
                                                 gradeText(Grade::Extension)};
  std::string label;
  for (const GradeEntry& g : result.grades) {
    label.assign(lineKindWord(g.kind));
    label += ' ';
    label += g.id;
    label += ' ';
    label += gradeWords[static_cast<std::size_t>(g.grade)];
    entryLn(out, "  ", g.line, label);
  }
  ln(out, "");

  ln(out, testo(Msg::sectionUndecided, {num(static_cast<std::int64_t>(result.undecided.size()))}));
  for (const UndecidedRow& u : result.undecided) entryLn(out, "  ", u.line, u.name);
  ln(out, "");

  ln(out,
     testo(Msg::sectionPending, {num(static_cast<std::int64_t>(result.pendingApproval.size()))}));
  for (const PendingApprovalRow& p : result.pendingApproval) {
    label.assign(lineKindWord(p.kind));
    label += ' ';
    label += p.id;
    entryLn(out, "  ", p.line, label);
  }
  ln(out, "");

  ln(out, testo(Msg::sectionUnrecognised,
                {num(static_cast<std::int64_t>(result.unrecognisedLines.size()))}));
  for (const UnrecognisedLine& u : result.unrecognisedLines) {
    // A line without text gets a message of its own instead of an entry ending in a bare colon.
    if (!u.text.empty()) {
      entryLn(out, "  ", u.line, u.text);
      continue;
    }
    out.append("  ");
    testoInto(out, Msg::lineWithoutText, {Digits(u.line)});
    out.push_back('\n');
  }
  ln(out, "");

  ln(out, testo(Msg::sectionUndeclaredTypes,
                {num(static_cast<std::int64_t>(result.undeclaredTypes.size()))}));
  for (const std::string& t : result.undeclaredTypes) {
    // Uses find because the map is const here and operator[] would need to insert. A type with no
    // recorded lines keeps an empty list.
    auto it = result.undeclaredTypeLines.find(t);
    std::vector<std::int64_t> lines;
    if (it != result.undeclaredTypeLines.end()) lines = it->second;
    ln(out, "  " + t + ": " + linesWording(lines));
  }
  ln(out, "");

  // Sorts pointers, which leaves the const result untouched and copies no rows. Rows on the same
  // line keep their original order.
  std::vector<const NotCheckedRow*> notChecked;
  for (const NotCheckedRow& r : result.notChecked) notChecked.push_back(&r);
  std::stable_sort(
      notChecked.begin(), notChecked.end(),
      [](const NotCheckedRow* a, const NotCheckedRow* b) { return a->line < b->line; });
  ln(out, testo(Msg::sectionUncheckedCscs, {num(static_cast<std::int64_t>(notChecked.size()))}));
  for (const NotCheckedRow* r : notChecked) entryLn(out, "  ", r->line, ncTesto(*r));
  ln(out, "");

  // Depends on the flag and not on the rows, so a file with an entity but no uses still shows the
  // section with a count of 0.
  if (result.hasEntity) {
    ln(out, testo(Msg::sectionEntityUses, {num(static_cast<std::int64_t>(result.uses.size()))}));
    for (const UseRow& u : result.uses) ln(out, "  " + lineEntry(u.line, u.text) + inSuffix(u.in));
    ln(out, "");
  }

  // This condition governs the absences section too, which is written only along with the
  // compositions.
  if (!result.compositions.empty()) {
    // The heading counts names, not rows: two rows with 3 and 2 names give 5.
    std::int64_t total = 0;
    for (const CompositionRow& c : result.compositions)
      total += static_cast<std::int64_t>(c.names.size());
    ln(out, testo(Msg::sectionCompositions, {num(total)}));
    for (const CompositionRow& c : result.compositions) {
      // A row marked tooMany gets one line saying it was not checked, and its names are not
      // listed.
      if (c.tooMany) {
        ln(out, "  " + lineEntry(c.line, testo(Msg::compositionsNotChecked, {c.entity})));
        continue;
      }
      ln(out, "  " + lineEntry(c.line, "ENTITY " + c.entity + ": " +
                                           num(static_cast<std::int64_t>(c.names.size()))));
      for (const std::string& n : c.names) ln(out, "    " + n);
    }
    ln(out, "");
    ln(out, testo(Msg::sectionAbsences, {num(static_cast<std::int64_t>(result.absences.size()))}));
    for (const AbsenceRow& a : result.absences)
      ln(out, "  " + lineEntry(a.line, testo(Msg::absenceWithout, {a.without, a.message})) +
                  inSuffix(a.in));
    ln(out, "");
  }

  if (result.hasBinding) {
    // The heading uses a count kept in the result, not the number of rows, since one row can hold
    // several names.
    ln(out, testo(Msg::sectionMissingForms, {num(result.missingFormCount)}));
    for (const MissingFormRow& m : result.missingForms) entryLn(out, "  ", m.line, formaTesto(m));
    ln(out, "");
  }

  if (result.hasVerification) {
    ln(out, testo(Msg::sectionCoverage, {num(result.planNotExecutedCount)}));
    for (const CoverageRow& c : result.coverage) {
      entryLn(out, "  ", c.line, c.text);
      for (const std::string& t : coperturaRighe(c)) {
        out.append("    ");
        ln(out, t);
      }
    }
    ln(out, "");
  }

  if (!result.toBeJudged.empty()) {
    ln(out, testo(Msg::sectionToJudge, {num(static_cast<std::int64_t>(result.toBeJudged.size()))}));
    for (const JudgeRow& j : result.toBeJudged) ln(out, "  " + daGiudicareTesto(j.line, j.text));
    ln(out, "");
  }

  if (!result.checksNotExecuted.empty()) {
    ln(out, testo(Msg::sectionChecksNotRun,
                  {num(static_cast<std::int64_t>(result.checksNotExecuted.size()))}));
    for (const NotExecutedRow& r : result.checksNotExecuted)
      ln(out, "  " + nonEsegNome(r.check) + ": " + linesWording(r.lines));
    ln(out, "");
  }

  // Comes last and joins the error count with the optional note on unrecognised lines, which
  // brings its own wording for strict mode.
  ln(out, testo(Msg::outcome, {esitoErrori(static_cast<std::int64_t>(result.errors.size())) +
                               esitoUnrec(result, strict)}));
  return out;
}
