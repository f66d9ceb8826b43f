// The frame of the formula checker: the environment a formula is checked against, the result
// of a check, the entry points, and the parser context that every grammar step shares.
//
// The checker parses and type-checks in one pass and builds no tree. Faults that do not stop
// the parse are diagnostics; a parse that cannot go on throws `Fail`, which the entry point
// turns into a result with `ok` false. `Fail` never leaves the checker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "formula/extension.h"
#include "formula/packed.h"
#include "formula/types.h"
#include "lex.h"
#include "names.h"
#include "shared_table.h"
#include "testi.h"

// ---------------------------------------------------------------------------------------
// Environment

/// What a declared name is to the formula checker. This numbering is the checker's own and
/// differs from the declaration kinds of the document analysis.
enum class SymKind : std::uint8_t {
  Capability = 0,
  Event = 1,
  DefinedEvent = 2,  // DEFINE EVENT
  State = 3,
  Define = 4,
  Row = 5,
  Scenario = 6,
  Type = 7,
  EnumValue = 8,
  Part = 9,
  ExtName = 10,  // declared by a statement that uses a DECLARATION extension
};

struct Symbol {
  SymKind kind = SymKind::Capability;
  bool hasParams = false;  // a DEFINE declared with parameters
  bool undecided = false;  // a DEFINE whose body is UNDECIDED: its type stays Unknown
  int line = 0;            // line of the declaration
  TyPtr ty = tyUnk();  // the declared type; Unknown when none is given or known yet
  TyPtr indexTy;       // the index type of a name declared with an index, else null
  std::vector<std::pair<std::string, TyPtr>> params;  // declared parameters, in order
};

// The symbols of a block, shared by its copies until one of them changes them.
using SymbolMap = IdTable<Symbol>;
// Extensions by name, shared the same way: every reduction of a PROFILE is read against the
// same table.
using ExtensionTable = SharedTable<ExtensionDef>;

// One per block, shared by the block's working state and its copies. Who fills what:
//   when the block opens: `types` ("Boolean"), `inEntity`, `level`, `blockName`;
//   while its statements are read: `symbols`, `types`, `typeNames`, `enumValues`;
//   in the second phase: imported `symbols` and `extensions`, `deferral`, `deferredNames`,
//     `defineBodies` or `packedTokens` and `packedDefines`, `connectors`;
//   by the checker itself: `level` and `inAssume` (set by every check), and the caches
//     `defineTypes` and `defineBusy`, which persist between the checks of the block.
struct Env {
  SymbolMap symbols;  // declared and imported names
  std::unordered_map<std::string, TyPtr> types;     // the block's types by name
  std::unordered_set<std::string> typeNames;  // TYPEs described in words (no entry in `types`)
  std::unordered_map<std::string, std::string> enumValues;  // value -> its TYPE's name
  ExtensionTable extensions;  // extensions the block may use
  bool inEntity = false;
  // Where formulas are checked: CSC (also in a REFINEMENT VIEW or PROFILE), ENTITY, BINDING
  // or VERIFICATION.
  std::optional<BlockKind> level;
  bool inAssume = false;  // the formula being checked is an ASSUME
  // When not empty, every undeclared name ends the check with this text (an imported PROFILE
  // was not found).
  std::string deferral;
  std::unordered_map<std::string, std::vector<Token>> defineBodies;  // DEFINE -> body tokens
  // The DEFINE bodies of a document's block, kept packed while its formulas are checked
  // (`defineBodies` is read first): each DEFINE's body and the number of its name among them.
  struct PackedDefine {
    PackedTokens::Run body;
    std::uint32_t slot = 0;
    // Its type once computed (as `defineTypes`); a mark of its own while it is being
    // computed (as `defineBusy`).
    TyPtr ty;
  };
  const PackedTokens* packedTokens = nullptr;
  IdTable<PackedDefine> packedDefines;
  // By a packed DEFINE's number: when its type was taken from the check of its own body, how
  // deep that check nested (a reading of the body from deeper may be cut short); else 0.
  std::vector<std::uint16_t> defineDepth;
  std::unordered_map<std::string, TyPtr> defineTypes;  // cache: types of parameterless DEFINEs
  std::unordered_set<std::string> defineBusy;  // DEFINEs whose type is being computed
  // The connectors an entity offers or uses (the components it cites, not PARTs): names
  // written with one in front are recorded for the second phase, not resolved here.
  std::unordered_set<std::string> connectors;
  // Names whose check must wait; using one ends the check with the text stored for it.
  std::unordered_map<std::string, std::string> deferredNames;
  std::string blockName;  // "?" when the header gives none
};

/// An empty environment, shared by reference.
std::shared_ptr<Env> newEnv();

// ---------------------------------------------------------------------------------------
// Results

/// A name written with a connector in front (Connector.Name) in an entity's formula; the
/// second phase checks it against the component behind the connector.
struct ConnectorUse {
  Token connector;
  Token name;
  std::optional<DeclKind> kind;  // a public kind, or none for a name read as a value
};

struct FormulaDiag {
  int line = 0;
  int col = 0;
  ErrCode code = ErrCode::none;  // E01, E20, E24, E25, E26, E27, E29 or E37
  std::string msg;   // catalogue text in the current language
  bool form = false;  // a FORM mismatch of an extension use
};

// The three name sets, as the second phase reads them:
//   `definesUsed` - every DEFINE the formula reads or calls: the DEFINE dependency edges;
//   `eventsUsed`  - the DEFINE EVENTs it uses; with `definesUsed` it reaches every DEFINE
//                   through which an extension can be used;
//   `namesUsed`   - every declared name it reads, DEFINEs included: the names kept per
//                   formal line and per DEFINE for the coverage of verification plans.
// Sets are ordered, so every walk over them is the same from run to run.
struct FormulaResult {
  bool ok = false;  // no abort, and every token consumed
  std::vector<FormulaDiag> diags;  // when ok; an E26 or E27 drops every E25
  std::string failMsg;  // the abort's text: empty for a malformed formula, else why it waits
  bool usesExt = false;
  bool unreduced = false;  // an extension without an accepted reduction was used
  std::vector<std::string> extUsed;  // in order of use, repeats kept
  std::set<std::string> definesUsed;
  std::set<std::string> eventsUsed;
  std::set<std::string> namesUsed;
  std::vector<ConnectorUse> connectorUses;
  TyPtr ty;       // an expression's type, when it was checked as one
  int depth = 0;  // the deepest nesting the check reached, the DEFINE bodies it read included
};

using Scope = std::unordered_map<std::string, TyPtr>;
using FormulaParams = std::vector<std::pair<std::string, TyPtr>>;

/// Checks an expression with `params` bound (a later pair replaces an earlier one of the same
/// name); with `needCondition` the expression must be a condition.
FormulaResult checkExpr(Env& env, TokenSpan tokens, const FormulaParams& params,
                        bool needCondition);
/// Checks a GUARANTEE (`inAssume` false) or ASSUME property.
FormulaResult checkProperty(Env& env, TokenSpan tokens, bool inAssume);
/// One check: sets the environment's `level` and `inAssume`, parses, and builds the result.
FormulaResult runFm(Env& env, TokenSpan tokens, const Scope& scope,
                    bool isProperty, bool needCondition, std::optional<BlockKind> level,
                    bool inAssume);

// ---------------------------------------------------------------------------------------
// Parser context (inside the checker)

/// The abort of a check. Empty text: the formula is malformed; otherwise why its check must
/// wait for another document.
struct Fail {
  std::string text;
};

/// The abort of a formula nested beyond kMaxNesting. It is a `Fail` (the formula is
/// malformed); readers that turn a `Fail` into a local mismatch let this one through.
struct TooDeep : Fail {};

/// What every parse step returns.
struct Typed {
  TyPtr ty = tyUnk();  // Unknown after a fault already reported
  Token tok;           // diagnostics about the expression stand at this token
  std::string name;    // the declared name when the expression is one, else empty
  const Symbol* sym = nullptr;  // the symbol of `name` when it was looked up, else null
  bool bareName = false;  // in an entity: a CSC name written without its connector
};

/// How deep formulas (and written types) may nest; deeper input is malformed.
constexpr int kMaxNesting = 256;

/// Asks a parser to read tokens that someone else owns and keeps alive for its lifetime.
struct ViewTokens {};

struct Parser {
  Parser(Env& environment, std::vector<Token> tokens)
      : env(environment), owned(std::move(tokens)), toks(owned) {}
  Parser(Env& environment, TokenSpan tokens, ViewTokens) : env(environment), toks(tokens) {}
  Parser(const Parser&) = delete;  // `toks` may point into `owned`
  Parser& operator=(const Parser&) = delete;

  Env& env;
  std::vector<Token> owned;  // the tokens when the parser holds them itself
  TokenSpan toks;
  std::size_t pos = 0;
  std::vector<FormulaDiag> diags;
  std::vector<Scope> scopes;  // bottom: the parameters; binding forms push while parsing a body
  // The parser whose scopes enclose these (an extension argument's parser reads its use's
  // bound names through it), or null.
  const Parser* outer = nullptr;
  std::vector<std::string> extUsed;
  bool unreduced = false;
  std::set<std::string> definesUsed;
  std::set<std::string> namesUsed;  // every name found in the environment's `symbols`
  std::vector<ConnectorUse> connectorUses;
  std::set<std::string> eventsUsed;  // DEFINE EVENTs used
  // Shape recording, on while an extension's reduction is read.
  bool recording = false;
  std::vector<std::string> shape;
  std::vector<Token> atoms;
  // A use of a DECLARATION extension, and the token it declares (empty text until found).
  bool declaring = false;
  Token declName;
  std::unordered_set<std::string> propParams;  // Property parameters of the reduced extension
  // Current nesting, bounded by kMaxNesting. A parser made for a DEFINE body inside a check
  // starts from its caller's depth, so a chain of DEFINEs shares the one bound.
  int depth = 0;
  int deepest = 0;  // the deepest `depth` reached, by this parser and those it started
  // hasWithAtDepth1's answer at every position, worked out once on first use.
  mutable std::vector<bool> withAhead;
};

/// Counts one level of nesting for its lifetime; aborts the parse beyond kMaxNesting.
class Nesting {
 public:
  explicit Nesting(Parser& p);
  ~Nesting();
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  Parser& p_;
};

/// The result of a parse that ended without abort: not ok when tokens are left over.
FormulaResult finishCheck(const Parser& p);

// Cursor primitives.
/// There is a current token.
bool has(const Parser& p);
/// The current token (test `has` first).
const Token& cur(const Parser& p);
/// The token k places after the current one; past the end a token of kind Other, empty text.
const Token& nxt(const Parser& p, std::ptrdiff_t k);
/// The current token is the word `word`.
bool atW(const Parser& p, std::string_view word);
/// If the current token is the word `word`, consume it and answer true.
bool eatW(Parser& p, std::string_view word);
/// Consume the word `word` or abort.
void needW(Parser& p, std::string_view word);
bool atS(const Parser& p, std::string_view text);
bool eatS(Parser& p, std::string_view text);
void needS(Parser& p, std::string_view text);
/// A number token whose text holds at most one ".".
bool isNumTok(const Token& t);
/// A word WITH stands ahead at the current parenthesis depth, before the enclosing
/// parenthesis closes.
bool hasWithAtDepth1(const Parser& p);

// Shape recording: both do nothing unless `recording` is on.
void mk(Parser& p, const std::string& text);
void atom(Parser& p, const Token& t);

// Diagnostics and abort.
void err(Parser& p, const Token& t, ErrCode code, const std::string& msg);
/// Message `m` with `args` at `t`, under the error code that goes with it.
void err(Parser& p, const Token& t, Msg m, std::initializer_list<std::string_view> args = {});
/// The diagnostic `err` records; `form` marks a use that breaks its extension's FORM.
FormulaDiag diagAt(const Token& t, Msg m, std::initializer_list<std::string_view> args,
                   bool form = false);
/// Aborts the check: the formula is malformed.
[[noreturn]] void failFormula();
/// Reports an undeclared name, or aborts when the name's check must wait.
void undeclared(Parser& p, const Token& t);

// Name lookup.
/// The type bound to `name` by the innermost scope that binds it, or null.
TyPtr lookupScope(const Parser& p, const std::string& name);
/// As lookupScope, without a copy (null where lookupScope answers null): the bound type
/// stays valid while its scope does.
const TyPtr* findScope(const Parser& p, const std::string& name);
/// The environment's symbol for `name` (recorded in `namesUsed`), or null.
const Symbol* symFor(Parser& p, const std::string& name);
/// As symFor, with the name's number in the symbols' table (`idOf`) already known.
const Symbol* symFor(Parser& p, const std::string& name, NameId id);
