// Types of the formula language: the type record, the shared built-in types, the reading of
// a written type, resolution of named types, display texts and the operand demands that
// parse steps make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lex.h"

struct Env;
struct Parser;
struct Typed;

enum class TyKind : std::uint8_t {
  Unknown = 0,   // accepted wherever a type is demanded; shown "?"
  Boolean = 1,
  Integer = 2,   // optionally bounded by `lo` / `hi`
  Real = 3,      // optionally bounded by `lo` / `hi`
  Duration = 4,
  String = 5,
  Enum = 6,      // `values`; shown by its `name`
  Record = 7,    // `fields`
  Sequence = 8,  // of `elem`
  Optional = 9,  // `elem`
  Event = 10,
  Absent = 11,   // the type of the literal ABSENT
  Ref = 12,      // the type declared under `name`, looked up in an environment
};

/// Integer or Real: the kinds that mix in arithmetic and comparison.
inline bool isNumKind(TyKind k) { return k == TyKind::Integer || k == TyKind::Real; }

struct Ty;
/// Types are never changed once made, so any number of environments share them.
/// A null pointer stands for "no type" where a type is optional.
using TyPtr = std::shared_ptr<const Ty>;

struct Ty {
  TyKind kind = TyKind::Unknown;
  std::string name;  // enumeration's TYPE name, or the name a reference points to
  TyPtr elem;        // Sequence and Optional
  std::vector<std::pair<std::string, TyPtr>> fields;  // Record, in written order
  std::vector<std::string> values;                    // enumeration, in written order
  std::string lo;    // decimal text as written; empty: no lower bound
  std::string hi;    // decimal text as written; empty: no upper bound
  std::string text;  // as written in the document, or the built-in name
};

// The shared built-in types, made on first use and never changed. Kinds are compared, not
// pointers: `readTy` makes fresh records for the base types it reads.
const TyPtr& tyUnk();
const TyPtr& tyBool();
const TyPtr& tyInt();
const TyPtr& tyReal();
const TyPtr& tyDur();
const TyPtr& tyStr();
const TyPtr& tyEvt();
const TyPtr& tyAbsent();

/// Reads one type expression at `pos` and moves `pos` past it; every type name read as a
/// reference has its token appended to `typeRefs`. Null when the tokens are not a type
/// expression, with `pos` left where the reading stopped.
TyPtr readTy(TokenSpan tokens, std::size_t& pos, std::vector<Token>& typeRefs);

/// Follows references through the environment's `types`; Unknown for none, for a name that
/// is not declared and for a chain longer than 64 steps (a cycle).
TyPtr resolveTy(const Env& env, const TyPtr& ty);
/// `resolveTy`, then through Optionals to the type inside, so an Optional T behaves as T.
TyPtr unwrap(const Env& env, const TyPtr& ty);
/// As *resolveTy and *unwrap, without a copy: the type belongs to `env`, to `ty` or to the
/// shared built-in types.
const Ty& resolved(const Env& env, const TyPtr& ty);
const Ty& unwrapped(const Env& env, const TyPtr& ty);
/// The display name of a type in messages (bounds are not shown).
std::string tyText(const Env& env, const TyPtr& ty);
/// The texts of tokens [from, to) joined as written: no blank before "]", "}", ",", ")"
/// nor after "[", "{", "(", one blank elsewhere.
std::string shownOf(TokenSpan tokens, std::size_t from, std::size_t to);
/// Boolean, an enumeration, or an Integer with both bounds (after resolution, no unwrapping).
bool finiteTy(const Env& env, const TyPtr& ty);
/// Token i is the unit "s" or "ms" of the number just before it on the same line.
bool isUnitAt(TokenSpan tokens, std::size_t i);

/// Reads the domain of the quantified variable `varName`; reports a domain that is not a
/// finite type, aborts on a word that cannot name a type. Never null.
TyPtr parseFinite(Parser& p, const std::string& varName);
/// Reports an index whose type does not fit the index type of the indexed name.
void checkIndex(Parser& p, const Typed& indexed, const TyPtr& indexTy, const Typed& index);
/// The type of the number literal `number`, just consumed; consumes a unit that follows it
/// on the same line (a Duration).
TyPtr litType(Parser& p, const Token& number);

// Operand demands: each reports at most one diagnostic and never aborts; Unknown passes.
/// A condition: Boolean or Event (in an entity, a bare CSC name is reported instead).
void needBool(Parser& p, const Typed& operand);
/// An Integer or a Real.
void needNum(Parser& p, const Typed& operand);
/// A Duration.
void needDur(Parser& p, const Typed& operand);
/// Reports that `operand` is not of the type described by `needed`.
void tyErr(Parser& p, const Typed& operand, const std::string& needed);
