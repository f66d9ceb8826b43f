// The records of one document's check: the per-file result, its blocks, citations, contract
// lines and report rows. One owner per record.
//
// Who fills what:
// - first phase (`analyze`, its statement handlers, `openBlock`/`closeBlock`): the line
//   counts and classes, statements, blocks (header fields, declarations, citations,
//   variants, imports entries, rows, summaries), errors, grades, contract lines, detail
//   pairs, undecided and pending-approval lists, undeclared types, `deferred`;
// - second phase (`resolveCitations` and the deferred checks): `dirs`, `finished`,
//   `imports`/`otherFound`/`found` of each block, grades and contract flags of formula
//   lines, `formulaLines`, `dependencies`, `formulaQualifiedUses`, `extensionLines`,
//   `lineReasons`, the rows of `notChecked`, `missingForms`, `coverage`, `toBeJudged`,
//   `checksNotExecuted`, and of entities `uses`, `compositions`, `absences`;
// - `FoundBlock` is made by the citation search; the reports only read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/blockstate.h"
#include "check/errors.h"
#include "check/kinds.h"
#include "formula/extension.h"
#include "formula/frame.h"
#include "textlines.h"
#include "lex.h"
#include "names.h"
#include "shared_table.h"

/// One line of a block that names another block.
struct Citation {
  CiteKind kind = CiteKind::Offers;
  std::string part;          // PART: the part name; USING: the AS name of the cited BINDING
  std::string name;          // the cited name
  std::string citedVersion;  // as written after VERSION; empty: any version
  std::int32_t line = 0;     // the statement's first line
  std::int32_t column = 0;   // the statement's first token
  bool notSearched = false;  // repeats a connector or part already in force (repetition flag)
  bool hasMultiplicity = false;
  std::string min;  // bounds' digits without leading zeros; empty without multiplicity
  std::string max;
  bool optional = false;
  std::int32_t variant = 0;  // 1-based VARIANT segment; 0 outside every segment
};

/// One VARIANT line of an ENTITY and its segment. `statements` counts the recognised
/// statements of the segment.
struct VariantEntry {
  std::int64_t line = 0;
  std::int64_t column = 0;
  bool valid = false;
  std::string dimension;
  std::string choice;
  std::int64_t statements = 0;
};
using VariantSegment = VariantEntry;

/// One IMPORT PROFILE statement of a block whose form was accepted.
struct ImportEntry {
  std::string profile;
  std::string version;
  std::int64_t line = 0;
  std::int64_t column = 0;
  bool conflict = false;
};

/// One BIND statement of a BINDING.
struct BindRow {
  std::string element;
  std::string member;
  std::int64_t line = 0;
  std::int64_t column = 0;
  Status status = Status::None;
  std::string decision;
  std::int64_t hypothesisLine = 0;
  std::int64_t hypothesisColumn = 0;
  std::int64_t lastLine = 0;
};

/// One observed element of a MEANS line.
struct ElementRef {
  std::string name;
  std::string member;
  std::int64_t line = 0;
  std::int64_t column = 0;
};

/// One MEANS statement of a VERIFICATION.
struct MeansRow {
  std::string name;
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::vector<ElementRef> elements;
  std::string usingName;  // the name after USING; empty when none
  std::int64_t usingLine = 0;
  std::int64_t usingColumn = 0;
};

/// One SCENARIO name TRANSLATES target statement of a VERIFICATION.
struct TranslateRow {
  std::string name;
  std::string target;
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::int64_t targetLine = 0;
  std::int64_t targetColumn = 0;
};

/// One EXTENSION of a PROFILE: its definition and its place in the block.
struct ExtensionEntry : ExtensionDef {
  std::int64_t line = 0;
  std::int64_t column = 0;
  bool hasErrors = false;
  bool duplicate = false;
  std::vector<Token> reduction;
  std::int64_t reductionLine = 0;
  std::int64_t reductionColumn = 0;
  bool sameForm = false;
  std::string shape;
  std::int64_t reductionStatementLine = 0;
};

/// A declaration a binding of the block must give a form (a STATE, a CAPABILITY or an EVENT
/// with a direction), as the missing forms show it.
struct DeclSummary {
  DeclKind kind = DeclKind::State;     // a STATE, EVENT or CAPABILITY
  std::optional<Direction> direction;  // an EVENT's
  std::string name;
  std::int64_t line = 0;
};

/// A GUARANTEE or ASSUME formula line after its check, with the names its formula reads.
struct FormalLine {
  LineKind kind = LineKind::Guarantee;  // GUARANTEE or ASSUME
  std::string id;
  Grade grade = Grade::Verbal;
  std::vector<std::string> names;
  std::int64_t line = 0;
};

/// An argument of a name written Connector.Name in a scenario step.
struct QualifiedArg {
  std::string name;
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::vector<Token> value;
};

/// A name written Connector.Name, checked against the cited CSC by cross-file resolution.
struct QualifiedUse {
  std::optional<DeclKind> kind;  // a public kind, or none when the place says none
  std::string connector;  // the qualifier
  std::string member;     // the name
  std::int64_t line = 0;  // of the qualifier
  std::int64_t column = 0;
  std::vector<QualifiedArg> args;
  std::vector<Token> value;
};

/// A prepared connector error of an ENTITY scenario (`message`: scenarioForeignConnector),
/// recorded by entity closure in the compositions where no cited connector is chosen.
struct ConnectorCheck {
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::string message;
  std::string connector;
  std::int64_t variant = 0;
  bool found = false;  // a compatible OFFERS or USES line exists
};

struct BlockInfo;

/// A block's symbols as they stood when it closed. The table never changes once made, so
/// every copy of the block shares one.
class SymbolTable {
 public:
  SymbolTable() = default;
  explicit SymbolTable(SymbolMap symbols) : map_(std::move(symbols)) {}
  SymbolMap::const_iterator find(const std::string& name) const { return map_.find(name); }
  /// By the number of a name in `table()`.
  SymbolMap::const_iterator findId(NameId id) const { return map_.findId(id); }
  SymbolMap::const_iterator end() const { return map_.end(); }
  /// The names the symbols are keyed by; null when there are none.
  const Names* table() const { return map_.table().get(); }
  std::size_t count(const std::string& name) const { return map_.count(name); }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }

 private:
  SymbolMap map_;
};

/// The header fields of a block, its extensions and its symbols: settled when the first
/// phase ends, and all that a found-block record of the document's own block keeps.
struct BlockHead {
  BlockKind kind = BlockKind::Csc;
  std::string boundName;  // BINDING, VERIFICATION: the CSC named in the header
  std::string boundVersion;
  std::string asName;  // BINDING: the name after AS
  std::vector<ExtensionEntry> extensions;
  SymbolTable symbols;  // the environment's symbols at close
  bool isView = false;
  bool isEntity = false;
  std::int64_t firstLine = 0;
  std::string name;     // empty when the header is invalid
  std::string version;  // empty when the header is invalid
  bool headerValid = false;
  Status status = Status::None;
  std::string decision;  // "D-n"
  std::int64_t purposeLine = 0;
  std::int64_t statusLine = 0;  // line of the word after STATUS
  std::int64_t statusColumn = 0;
  std::int64_t firstStatementLine = 0;
  std::int64_t lastLine = 0;
};

/// A declared name of a found block as other checks see it.
struct PublicName {
  DeclKind kind = DeclKind::Capability;  // a public kind
  std::vector<std::string> paramNames;
};

/// Where and in which state a cited block was found. A default value stands for a citation
/// that was not searched.
struct FoundBlock {
  bool searched = false;
  bool found = false;
  std::string where;  // empty: in the document itself; else the candidate file as shown
  std::string path;
  std::int64_t line = 0;
  std::string version;
  std::string statusShown;
  std::string statusWord;
  std::int64_t errorCount = 0;
  std::int64_t unrecognisedCount = 0;
  std::vector<Citation> offers;
  std::vector<Citation> uses;
  std::string reason;
  bool otherVersion = false;
  std::vector<VariantEntry> variants;
  std::string blockText;
  SharedTable<PublicName> publicNames;  // shared by the copies of one record
  // The found block, shared read-only. A block of the document itself is a copy of its
  // header part (see `foundCopy`); `whole` is set only for a block of another file.
  std::shared_ptr<const BlockHead> block;
  std::shared_ptr<const BlockInfo> whole;
};

/// A found-block record shared read-only: every citation that finds one block in one state
/// holds the same record. An empty reference reads as a citation that was not searched.
class FoundRef {
 public:
  FoundRef() = default;
  // Implicit, so that a list of records can still be written as a list of values.
  FoundRef(FoundBlock record) : record_(std::make_shared<const FoundBlock>(std::move(record))) {}
  explicit FoundRef(std::shared_ptr<const FoundBlock> record) : record_(std::move(record)) {}
  const FoundBlock& operator*() const { return record_ ? *record_ : notSearched(); }
  const FoundBlock* operator->() const { return &**this; }
  operator const FoundBlock&() const { return **this; }
  /// Whether a record was made (an empty reference reads as not searched).
  bool made() const { return record_ != nullptr; }

 private:
  static const FoundBlock& notSearched();
  std::shared_ptr<const FoundBlock> record_;
};

/// One block of a document, in header order. Its header part is what found-block records
/// read of it.
struct BlockInfo : BlockHead {
  std::vector<Citation> imports;           // built by the second phase: IMPORT, LEGATA, USING
  std::vector<ImportEntry> importEntries;  // one per accepted IMPORT PROFILE statement
  std::vector<BindRow> bindingRows;
  std::vector<MeansRow> elementRows;
  std::vector<TranslateRow> translateRows;
  std::vector<DeclSummary> declSummaries;
  std::vector<std::string> scenarioNames;
  std::vector<FormalLine> formulaLines;
  std::vector<Citation> importCitations;            // IMPORT PROFILE lines that do not conflict
  NameLists dependencies;  // what each DEFINE reads, by the DEFINE's name
  std::vector<DeclEntry> declarations;
  std::vector<Citation> citations;  // OFFERS, USES, PART
  std::vector<QualifiedUse> qualifiedUses;
  std::vector<QualifiedUse> formulaQualifiedUses;
  std::unordered_map<std::string, std::vector<std::string>> eventParams;
  std::vector<VariantEntry> variants;
  std::vector<ConnectorCheck> connectorChecks;
  std::vector<FoundRef> found;  // one per citation, same order
  // Citations recorded by the BINDING, VERIFICATION and PROFILE handlers (USING); the second
  // phase builds `imports` from `importCitations`, the header's LEGATA and these (moved).
  std::vector<Citation> otherCitations;
  std::vector<FoundRef> otherFound;  // one per entry of `imports`, same order
};

/// One contractual line (GUARANTEE, ASSUME), or in `detailPairs` one DETAILS line of a
/// DEFINE or SCENARIO.
struct ContractLine {
  std::string id;
  std::string details;
  std::string decision;
  std::vector<std::string> profileCodes;  // check codes of the extensions the line uses
  // Lines and columns in 32 bits: twelve thousand of these wait in a large document.
  std::int32_t block = 0;
  std::int32_t firstLine = 0;
  std::int32_t lastLine = 0;
  std::int32_t insertColumn = 0;  // where an inline STATUS clause can be written
  std::int32_t hypothesisLine = 0;
  std::int32_t hypothesisColumn = 0;
  std::int32_t variant = 0;
  LineKind kind = LineKind::Guarantee;
  Grade grade = Grade::Verbal;
  Status status = Status::None;
  bool contract = false;
  bool ownRatified = false;
  bool temporal = false;
  bool extensionHold = false;
  // Detail pairs only: the detailed name is declared with the matching kind; the own name
  // and the detailed name are scenarios with a VERBAL step.
  bool detailDeclared = false;
  bool ownVerbal = false;
  bool detailedVerbal = false;
};

/// The grade of one contractual line.
struct GradeEntry {
  std::int32_t line = 0;
  LineKind kind = LineKind::Guarantee;  // GUARANTEE or ASSUME
  std::string id;                       // the id, or "?"
  Grade grade = Grade::Verbal;
};

/// A line that is still a hypothesis.
struct PendingApprovalRow {
  std::int32_t line = 0;
  LineKind kind = LineKind::Guarantee;
  std::string id;
};

struct UndecidedRow {
  std::int64_t line = 0;
  std::string name;
};

struct UnrecognisedLine {
  std::int64_t line = 0;
  std::string text;
};

struct LineReason {
  std::int64_t line = 0;
  std::string reason;
};

/// A cited block named but not checked.
struct NotCheckedRow {
  std::int64_t line = 0;
  CiteKind kind = CiteKind::Offers;
  std::string name;
  std::string asName;
  std::string reason;
};

/// The missing concrete forms of one BINDING.
struct MissingFormRow {
  std::int64_t line = 0;
  std::string text;
  bool cscFound = false;
  std::vector<std::string> names;
};

struct CoverageMeans {
  std::string name;
  std::int64_t line = 0;
  std::vector<std::string> covers;
};

/// The coverage of one VERIFICATION plan.
struct CoverageRow {
  std::int64_t line = 0;
  std::string text;
  bool cscFound = false;
  std::vector<CoverageMeans> means;
  std::vector<std::string> notExecuted;
};

/// A point left to a person's judgement.
struct JudgeRow {
  std::int64_t line = 0;
  std::string text;
};

/// A check the tool does not execute, with its lines.
struct NotExecutedRow {
  PlanCheck check = PlanCheck::Scenarios;
  std::vector<std::int64_t> lines;
};

struct UseProvider {
  std::string part;
  std::int64_t line = 0;
};

/// How a connector used inside an entity's compositions is provided.
struct UseRow {
  std::int64_t line = 0;
  std::string text;
  std::string part;
  std::string name;
  std::string version;
  std::string in;
  std::string outcome;
  std::vector<UseProvider> providers;
  std::int64_t fromOutside = 0;
  std::int64_t partsNotChecked = 0;
};

/// The compositions of one entity.
struct CompositionRow {
  std::int64_t line = 0;
  std::string entity;
  bool tooMany = false;
  std::vector<std::string> names;
};

/// A finding that arises only because optional parts are missing.
struct AbsenceRow {
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::string code;
  std::string without;
  std::string message;
  std::string in;
};

/// What is kept of a statement once the driver has walked it: its first and last line.
/// Its lines are those between them that hold its tokens (`lineCodes` 2); the blank and
/// comment lines among them are not its own.
struct StatementInfo {
  std::int32_t line = 0;
  std::int32_t last = 0;
  bool recognised = false;
};

/// The result of checking one document. A value owned by its caller; the second phase
/// completes it in place.
struct FileResult {
  // The names of the analysis, each kept once; the tables of its blocks are keyed by them.
  std::shared_ptr<Names> names = std::make_shared<Names>();
  std::int64_t lineCount = 0;
  std::int64_t recognisedCount = 0;
  std::int64_t commentCount = 0;
  std::int64_t blankCount = 0;
  std::int64_t unrecognisedCount = 0;
  std::vector<BlockInfo> blocks;
  std::vector<ErrorInfo> errors;
  bool hasBlock = false;
  std::vector<GradeEntry> grades;
  std::vector<ContractLine> contractLines;
  std::vector<ContractLine> detailPairs;
  std::vector<UndecidedRow> undecided;
  std::vector<PendingApprovalRow> pendingApproval;
  std::vector<UnrecognisedLine> unrecognisedLines;
  std::vector<std::string> undeclaredTypes;  // in order of first use
  std::unordered_map<std::string, std::vector<std::int64_t>> undeclaredTypeLines;
  bool hasEntity = false;
  std::vector<std::string> dirs;
  std::vector<UseRow> uses;
  std::vector<CompositionRow> compositions;
  std::vector<AbsenceRow> absences;
  std::vector<NotCheckedRow> notChecked;
  TextLines lines;                 // the normalised text's lines, without line ends
  std::string lineClass;           // per line (index line-1): 'r', 'c', 'v' or 'n'
  std::vector<std::int64_t> extensionLines;
  std::vector<LineReason> lineReasons;
  std::unordered_map<std::int64_t, std::string> reasons;
  bool hasBinding = false;
  bool hasVerification = false;
  std::vector<std::uint8_t> lineCodes;  // by line number (entry 0 unused): 0 blank,
                                        // 1 comment, 2 part of a statement
  std::vector<StatementInfo> statements;  // in text order
  bool finished = false;
  std::int64_t missingFormCount = 0;
  std::vector<MissingFormRow> missingForms;
  std::vector<CoverageRow> coverage;
  std::int64_t planNotExecutedCount = 0;
  std::vector<JudgeRow> toBeJudged;
  std::vector<NotExecutedRow> checksNotExecuted;
  /// The working state of every closed block except REFINEMENT VIEW blocks, in closing
  /// order, waiting for the second phase (which moves it out). Kept here, not in a global,
  /// so two analyses can never mix their states.
  std::vector<BlockState> deferred;
};
