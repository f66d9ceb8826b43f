// The working state of the block being read, and the records that wait in it for the second
// phase. Who fills what:
// - the driver (`analyze`) and `openBlock`: the flags `open`, `firstAfterHeader`,
//   `inHeading`, `scenarioOpen`, the empty scenario records, `pendingNames`;
// - the statement handlers of the first phase: every list and table below;
// - `closeBlock`: moves the finished state into the result's `deferred` list;
// - the second phase takes `deferred` whole and reads the pending records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "check/kinds.h"
#include "formula/packed.h"
#include "formula/types.h"
#include "lex.h"

struct Env;

/// The tokens of one statement. The analysis lets a statement look at its share of the
/// lexer's list instead of copying it; any copy of a statement owns its tokens, so a copy
/// kept past the analysis never points into a list that is gone.
class StatementTokens {
 public:
  StatementTokens() = default;
  explicit StatementTokens(TokenSpan view) : view_(view) {}
  StatementTokens(const StatementTokens& other) : own_(other.begin(), other.end()), owned_(true) {
    view_ = own_;
  }
  StatementTokens(StatementTokens&& other) noexcept { *this = std::move(other); }
  StatementTokens& operator=(const StatementTokens& other) {
    if (this != &other) *this = std::vector<Token>(other.begin(), other.end());
    return *this;
  }
  StatementTokens& operator=(StatementTokens&& other) noexcept {
    if (this == &other) return *this;
    owned_ = other.owned_;
    own_ = std::move(other.own_);
    view_ = owned_ ? TokenSpan(own_) : other.view_;
    other.own_.clear();
    other.view_ = {};
    other.owned_ = false;
    return *this;
  }
  StatementTokens& operator=(std::vector<Token> tokens) {
    own_ = std::move(tokens);
    owned_ = true;
    view_ = own_;
    return *this;
  }
  /// Looks at `tokens`, which belong to someone else, from now on.
  void view(TokenSpan tokens) {
    own_.clear();
    owned_ = false;
    view_ = tokens;
  }
  /// Takes `tokens` as its own and hands back the tokens it owned, whose room the caller
  /// may reuse.
  void swap(std::vector<Token>& tokens) {
    own_.swap(tokens);
    owned_ = true;
    view_ = own_;
  }
  void push_back(const Token& token) {
    if (!owned_) *this = std::vector<Token>(view_.begin(), view_.end());
    own_.push_back(token);
    view_ = own_;
  }

  operator TokenSpan() const { return view_; }
  std::size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  const Token& operator[](std::size_t i) const { return view_[i]; }
  const Token& front() const { return view_.front(); }
  const Token& back() const { return view_.back(); }
  TokenSpan::iterator begin() const { return view_.begin(); }
  TokenSpan::iterator end() const { return view_.end(); }

 private:
  std::vector<Token> own_;
  TokenSpan view_;
  bool owned_ = false;
};

/// One statement: its first line, every physical line it covers, its tokens in text order.
/// Never empty.
struct Statement {
  std::int64_t line = 0;
  std::vector<std::int64_t> lines;
  StatementTokens tokens;
};

/// One entry of the block's declaration table (name -> entry).
struct DeclTableEntry {
  DeclKind kind = DeclKind::Capability;
  std::int64_t line = 0;           // line of the declared name
  std::vector<std::string> names;  // parameter names of a CAPABILITY or EVENT; else empty
};

/// One entry of the declaration list (also the block's `declarations`).
struct DeclEntry {
  std::string name;
  std::int64_t line = 0;  // line of the name (the declaring statement's first line)
  DeclKind kind = DeclKind::Capability;
  std::int64_t variant = 0;
};

/// A GUARANTEE or ASSUME line with a well-formed head, for the DETAILS checks at close.
struct IdLine {
  std::int64_t variant = 0;
  std::string id;
  bool hasDetails = false;
  std::string detailed;  // the detailed id; empty when none
  Token detailedToken;   // empty token when none
  Token idToken;
};

/// A DEFINE or SCENARIO statement with a DETAILS clause.
struct DetailLine {
  LineKind kind = LineKind::Define;  // DEFINE or SCENARIO
  std::string name;                  // own name
  Token nameToken;
  std::string detailed;
  Token detailedToken;
  std::int64_t firstLine = 0;
  Status status = Status::None;
  std::int64_t variant = 0;
  std::int64_t hypothesisLine = 0;
  std::int64_t hypothesisColumn = 0;
  std::int64_t lastLine = 0;
};

/// A written assignment `name[index] = value` or `Connector.name = value`.
struct Assignment {
  bool qualified = false;
  Token qualifier;  // empty token when not qualified
  Token name;
  bool hasIndex = false;
  std::vector<Token> index;
  std::vector<Token> value;
};

/// What an element of a scenario step is: a phase of a capability (`requested(X)`), an
/// assignment (`name = value`) or an occurrence of an event.
enum class StepKind : std::uint8_t { Phase, Assignment, Occurrence };

/// One element of a scenario step.
struct StepElement {
  StepKind kind = StepKind::Phase;
  Token name;
  bool qualified = false;
  Token qualifier;
  std::vector<Token> argNames;
  std::vector<std::vector<Token>> argValues;  // parallel to argNames; "_" gives an empty list
  bool hasIndex = false;
  std::vector<Token> index;
  std::vector<Token> value;
};

/// A duration in canonical form: milliseconds as digit texts, compared as texts.
struct CanonTime {
  std::string intDigits;  // no leading zeros; zero is empty
  std::string fracDigits;
};

/// One SCENARIO of a block. The driver appends it empty (with `variant` and `unitsMode` -1)
/// before the handler reads the SCENARIO line; REPEAT and step statements fill the rest.
struct ScenarioRecord {
  std::string name;  // empty when the SCENARIO line was not recognised
  bool hasRepeat = false;
  bool untimedRepeatReported = false;
  std::string periodText;
  std::int64_t repeatLine = 0;
  std::int64_t repeatColumn = 0;
  CanonTime period;
  std::int64_t repeatedSteps = 0;
  std::int64_t variant = 0;
  std::vector<Assignment> given;
  std::vector<StepElement> elements;
  std::int64_t unitsMode = -1;  // -1 before the first step, then 1 with a unit, 0 without
  bool hasPrevious = false;
  CanonTime previousTime;
  std::string previousText;
  bool hasVerbal = false;
};

/// One parameter in scope of a DEFINE body: its name, the name's token (its span) and type.
struct PendingParam {
  std::string name;
  Token nameToken;
  TyPtr ty;
};

/// What a waiting formula is the body of.
enum class FormulaKind : std::uint8_t {
  Line,         // a GUARANTEE or ASSUME
  Define,       // a DEFINE
  DefineEvent,  // a DEFINE EVENT
};

/// A formula that waits for the whole document: a GUARANTEE/ASSUME body or a DEFINE body.
/// Its tokens are kept in the block's `PendingWork::tokens`.
struct PendingFormula {
  FormulaKind kind = FormulaKind::Line;
  bool isAssume = false;
  bool isValue = false;  // a DEFINE whose body is exactly one value literal
  int line = 0;
  PackedTokens::Run body;
  PackedTokens::Run name;  // the line's id or the DEFINE's name: one token
  std::int32_t gradeIndex = -1;     // index in the result's grades; -1 for a DEFINE
  std::int32_t contractIndex = -1;  // index in the result's contract lines; -1 for a DEFINE
  std::uint32_t paramsFrom = 0;     // its parameters in `PendingWork::params`
  std::uint32_t paramsCount = 0;
};

/// The initial value of a STATE, checked against its type later (every STATE has one).
struct PendingState {
  TyPtr type;
  std::vector<Token> value;
  std::string name;
  Token nameToken;
};

/// A TYPE of the type-expression form and the type names it refers to (`typeDecls`).
struct PendingType {
  std::string name;
  Token nameToken;
  std::vector<std::string> referenced;
};

/// A STATE with an index or a FOLLOWS clause (`stateDecls`). The FOLLOWS names carry their
/// positions in their tokens; `type` is the state's type, which the FOLLOWS check compares.
struct PendingIndexedState {
  std::string name;
  Token nameToken;
  Token indexToken;  // the index type name; empty token when none
  bool hasIndex = false;
  bool hasFollows = false;
  Token followsFirst;   // the event name
  Token followsSecond;  // the field name
  TyPtr type;
};

/// What waits for the whole document, one list per kind of deferred check.
struct PendingWork {
  PackedTokens tokens;  // the formulas' bodies and names
  std::vector<PendingParam> params;  // the DEFINEs' parameters
  std::vector<PendingFormula> formulas;
  std::vector<PendingState> states;
  std::vector<PendingType> types;
  std::vector<PendingIndexedState> indexedStates;
};

/// A connector or part already written in an ENTITY, for the repetition checks.
struct SeenLine {
  std::string version;
  std::int64_t line = 0;
  std::int64_t variant = 0;
};

/// Working tables of the ENTITY, PROFILE and VERIFICATION handlers.
struct KindTables {
  std::unordered_map<std::string, std::vector<SeenLine>> offersSeen;
  std::unordered_map<std::string, std::vector<SeenLine>> usesSeen;
  std::unordered_map<std::string, std::vector<SeenLine>> partsSeen;
  std::unordered_map<std::string, std::int64_t> extFields;
  std::unordered_map<std::string, std::int64_t> extNames;  // kept EXTENSION name -> its line
  std::unordered_map<std::string, std::vector<Token>> extFieldTokens;
  std::unordered_map<std::string, std::int64_t> otherTable;  // MEANS and SCENARIO names
};

/// The tables the statement handlers fill and the checks at close read. Released when the
/// block closes, except the declaration table while a statement waits for a declaration
/// extension (the second phase declares its name).
struct BlockTables {
  std::unordered_map<std::string, DeclTableEntry> declTable;
  std::vector<IdLine> idLines;
  std::unordered_map<std::string, std::int64_t> idIndex;
  std::vector<std::pair<std::string, std::int64_t>> typeRefs;  // (type name, line)
  std::unordered_set<std::string> typeNames;
  std::vector<Token> valueRefs;
  std::unordered_set<std::string> valueNames;
  std::vector<DetailLine> detailLines;
  std::vector<std::pair<std::string, Direction>> eventDirections;  // (name, direction)
};

/// A value made on first use; a copy of the holder copies the value.
template <class T>
class OnDemand {
 public:
  OnDemand() = default;
  OnDemand(const OnDemand& other) { *this = other; }
  OnDemand(OnDemand&&) noexcept = default;
  OnDemand& operator=(const OnDemand& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  OnDemand& operator=(OnDemand&&) noexcept = default;
  T& get() {
    if (!value_) value_ = std::make_unique<T>();
    return *value_;
  }
  /// The value, or an empty one while none was made.
  const T& get() const {
    static const T none;
    return value_ ? *value_ : none;
  }
  void reset() { value_.reset(); }

 private:
  std::unique_ptr<T> value_;
};

/// The working state of the open block. One per analysis; emptied when the block closes.
struct BlockState {
  bool open = false;
  std::int64_t block = 0;  // index of the block in the result's block list
  bool isView = false;
  bool isEntity = false;
  bool firstAfterHeader = false;
  bool inHeading = false;
  std::int64_t statusLine = 0;  // line of the block's first STATUS statement
  bool scenarioOpen = false;
  bool composedSeen = false;
  std::int64_t currentVariant = 0;
  bool ratified = false;
  std::int64_t purposeLine = 0;
  std::vector<ScenarioRecord> scenarios;
  std::vector<DeclEntry> declList;
  std::shared_ptr<Env> env;  // shared with every copy of this state
  BlockKind kind = BlockKind::Csc;
  bool inExtension = false;
  std::int64_t extIndex = 0;
  // The block's working tables and its waiting formulas, each made on first use: a closed
  // block waits for the second phase without the first, and most kinds of block never
  // have the others.
  BlockTables& tables() { return tables_.get(); }
  const BlockTables& tables() const { return tables_.get(); }
  void dropTables() { tables_.reset(); }
  PendingWork& pendingFormulas() { return pending_.get(); }
  const PendingWork& pendingFormulas() const { return pending_.get(); }
  KindTables& kindTables() { return kindTables_.get(); }
  void dropKindTables() { kindTables_.reset(); }
  std::vector<Statement> pendingNames;  // statements no handler accepted, first token a name

 private:
  OnDemand<BlockTables> tables_;
  OnDemand<PendingWork> pending_;
  OnDemand<KindTables> kindTables_;
};
