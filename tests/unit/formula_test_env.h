// Test environments for the formula checker, built from a compact description, and the
// helpers that show a check's findings as plain texts for tables of cases.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formula/formula.h"
#include "formula/grammar.h"
#include "lex.h"
#include "test_util.h"
#include "testi.h"
#include "tokens.h"

namespace fmt_env {

inline std::vector<Token> lexFormula(std::string_view text) { return lex(text).tokens; }

namespace detail {

[[noreturn]] inline void bad(int line, const std::string& why) {
  throw std::invalid_argument("test environment line " + std::to_string(line) + ": " + why);
}

struct Reader {
  std::vector<Token> t;
  std::size_t i = 0;
  int line = 0;

  bool atSym(std::string_view s) const { return i < t.size() && isS(t[i], s); }
  bool atWord(std::string_view w) const { return i < t.size() && isW(t[i], w); }
  void sym(std::string_view s) {
    if (!atSym(s)) bad(line, "expected " + std::string(s));
    ++i;
  }
  std::string word() {
    if (i >= t.size() || t[i].kind != TokKind::Word) bad(line, "expected a word");
    return t[i++].text;
  }
  TyPtr type() {
    std::vector<Token> refs;
    TyPtr ty = readTy(t, i, refs);
    if (!ty) bad(line, "unreadable type");
    return ty;
  }
  // [ "(" name ":" type { "," name ":" type } ")" ]
  std::vector<std::pair<std::string, TyPtr>> params() {
    std::vector<std::pair<std::string, TyPtr>> out;
    if (!atSym("(")) return out;
    ++i;
    for (;;) {
      std::string name = word();
      sym(":");
      out.emplace_back(name, type());
      if (atSym(",")) {
        ++i;
        continue;
      }
      sym(")");
      return out;
    }
  }
  std::string rest() {
    std::string out;
    for (; i < t.size(); ++i) out += (out.empty() ? "" : " ") + t[i].text;
    return out;
  }
};

inline Symbol& declareSym(Env& env, const std::string& name, SymKind kind, int line) {
  Symbol s;
  s.kind = kind;
  s.line = line;
  return env.symbols[name] = s;
}

}  // namespace detail

/// An environment from a description, one declaration per line; a declaration's line in the
/// description is its `line`. The forms (types as the document language writes them):
///   STATE name [ "[" IndexType "]" ] [ ":" Type ]
///   EVENT name [params]           DEFINE EVENT name [params]     CAPABILITY name [params]
///   DEFINE name [params] ":=" body   (body UNDECIDED marks the DEFINE undecided)
///   TYPE Name "=" v1 "|" v2 ...   (an enumeration)     TYPE Name ":=" Type
///   ROW, SCENARIO, PART, EXTNAME followed by a name
///   ENTITY name (the block is an entity)   BLOCK name   LEVEL word   CONNECTOR name
///   DEFERRAL text   DEFERRED name text   EXTENSION name KIND [LEVEL]
/// with params = "(" p ":" Type { "," p ":" Type } ")". A CSC block named "?" by default.
inline std::shared_ptr<Env> buildEnv(std::string_view description) {
  auto env = newEnv();
  env->types["Boolean"] = tyBool();
  env->level = BlockKind::Csc;
  env->blockName = "?";
  std::vector<std::string> lines = splitLinesLf(description);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    detail::Reader r{lex(lines[n]).tokens, 0, static_cast<int>(n + 1)};
    if (r.t.empty()) continue;
    const int line = r.line;
    std::string head = r.word();
    if (head == "STATE") {
      std::string name = r.word();
      Symbol& s = detail::declareSym(*env, name, SymKind::State, line);
      if (r.atSym("[")) {
        ++r.i;
        s.indexTy = r.type();
        r.sym("]");
      }
      if (r.atSym(":")) {
        ++r.i;
        s.ty = r.type();
      }
    } else if (head == "EVENT" || head == "CAPABILITY") {
      std::string name = r.word();
      SymKind kind = head == "EVENT" ? SymKind::Event : SymKind::Capability;
      detail::declareSym(*env, name, kind, line).params = r.params();
    } else if (head == "DEFINE" && r.atWord("EVENT")) {
      ++r.i;
      std::string name = r.word();
      detail::declareSym(*env, name, SymKind::DefinedEvent, line).params = r.params();
    } else if (head == "DEFINE") {
      std::string name = r.word();
      Symbol& s = detail::declareSym(*env, name, SymKind::Define, line);
      s.params = r.params();
      s.hasParams = !s.params.empty();
      r.sym(":=");
      std::vector<Token> body(r.t.begin() + static_cast<std::ptrdiff_t>(r.i), r.t.end());
      r.i = r.t.size();
      for (Token& tok : body) tok.line = line;
      s.undecided = body.size() == 1 && isW(body[0], "UNDECIDED");
      env->defineBodies[name] = std::move(body);
    } else if (head == "TYPE") {
      std::string name = r.word();
      detail::declareSym(*env, name, SymKind::Type, line);
      if (r.atSym(":=")) {
        ++r.i;
        TyPtr read = r.type();
        auto named = std::make_shared<Ty>(*read);
        if (named->kind == TyKind::Record) named->name = name;
        env->types[name] = named;
      } else {
        r.sym("=");
        auto e = std::make_shared<Ty>();
        e->kind = TyKind::Enum;
        e->name = name;
        e->text = name;
        for (;;) {
          std::string v = r.word();
          e->values.push_back(v);
          env->enumValues[v] = name;
          detail::declareSym(*env, v, SymKind::EnumValue, line);
          if (r.i >= r.t.size() || r.t[r.i].text != "|") break;
          ++r.i;
        }
        env->types[name] = e;
      }
    } else if (head == "ROW" || head == "SCENARIO" || head == "PART" || head == "EXTNAME") {
      SymKind kind = head == "ROW"        ? SymKind::Row
                     : head == "SCENARIO" ? SymKind::Scenario
                     : head == "PART"     ? SymKind::Part
                                          : SymKind::ExtName;
      detail::declareSym(*env, r.word(), kind, line);
    } else if (head == "ENTITY") {
      env->inEntity = true;
      env->level = BlockKind::Entity;
      env->blockName = r.word();
    } else if (head == "BLOCK") {
      env->blockName = r.word();
    } else if (head == "LEVEL") {
      env->level = blockKindOf(r.word());
    } else if (head == "CONNECTOR") {
      env->connectors.insert(r.word());
    } else if (head == "DEFERRAL") {
      env->deferral = r.rest();
    } else if (head == "DEFERRED") {
      std::string name = r.word();
      env->deferredNames[name] = r.rest();
    } else if (head == "EXTENSION") {
      ExtensionDef x;
      x.name = r.word();
      x.kind = extKindOf(r.word());
      x.level = r.i < r.t.size() ? blockKindOf(r.word()) : BlockKind::Csc;
      env->extensions[x.name] = x;
    } else {
      detail::bad(line, "unknown declaration " + head);
    }
    if (r.i != r.t.size()) detail::bad(line, "unread tokens");
  }
  return env;
}

/// A diagnostic as "code line:column message".
inline std::string shown(const FormulaDiag& d) {
  return std::string(errorCodeWord(d.code)) + " " + std::to_string(d.line) + ":" +
         std::to_string(d.col) + " " + d.msg;
}

inline std::vector<std::string> shownDiags(const std::vector<FormulaDiag>& diags) {
  std::vector<std::string> out;
  for (const FormulaDiag& d : diags) out.push_back(shown(d));
  return out;
}

/// The names a check records, as "names[a,b] defines[..] events[..] connectors[c.x:KIND]",
/// leaving out the empty sets.
inline std::string recorded(const FormulaResult& r) {
  auto join = [](const std::set<std::string>& s) {
    std::string out;
    for (const std::string& x : s) out += (out.empty() ? "" : ",") + x;
    return out;
  };
  std::string out;
  auto add = [&out](const char* label, const std::string& items) {
    if (items.empty()) return;
    out += (out.empty() ? "" : " ") + std::string(label) + "[" + items + "]";
  };
  add("names", join(r.namesUsed));
  add("defines", join(r.definesUsed));
  add("events", join(r.eventsUsed));
  std::string uses;
  for (const ConnectorUse& u : r.connectorUses)
    uses += (uses.empty() ? "" : ",") + u.connector.text + "." + u.name.text + ":" +
            (u.kind ? std::string(declKindWord(*u.kind)) : std::string());
  add("connectors", uses);
  return out;
}

/// The type text of the expression `text` read on its own: "abort" when it aborts, and
/// " +" appended when tokens are left after it.
inline std::string typeOf(Env& env, std::string_view text, const Scope& params = {}) {
  Parser p(env, lexFormula(text));
  p.scopes.push_back(params);
  try {
    Typed t = parseEspr(p);
    return tyText(env, t.ty) + (p.pos == p.toks.size() ? "" : " +");
  } catch (const Fail&) {
    return "abort";
  }
}

/// A block with one name of every kind, for tables that need no special declarations.
inline constexpr std::string_view kSampleEnv =
    "TYPE Zone = north | south | east\n"            // 1
    "TYPE Level = low | high\n"                     // 2
    "TYPE Point := Record {x: Integer, y: Real}\n"  // 3
    "TYPE Small := Integer [0 .. 10]\n"             // 4
    "TYPE Wide := Integer [0 ..]\n"                 // 5
    "TYPE Ratio := Real\n"                          // 6
    "STATE speed: Integer\n"                        // 7
    "STATE temp[Zone]: Integer\n"                   // 8
    "STATE pos: Point\n"                            // 9
    "STATE o: Optional Integer\n"                   // 10
    "STATE mode: Zone\n"                            // 11
    "STATE ready: Boolean\n"                        // 12
    "STATE label: String\n"                         // 13
    "STATE delay: Duration\n"                       // 14
    "STATE flags[Boolean]: Boolean\n"               // 15
    "STATE cells[Small]: Integer\n"                 // 16
    "EVENT opened(gap: Integer)\n"                  // 17
    "EVENT tick\n"                                  // 18
    "DEFINE EVENT alarm(lvl: Integer)\n"            // 19
    "CAPABILITY Open(who: String)\n"                // 20
    "DEFINE big := speed > 10\n"                    // 21
    "DEFINE near(d: Duration) := d < 5 s\n"         // 22
    "DEFINE later := UNDECIDED\n"                   // 23
    "ROW G1\n"                                      // 24
    "SCENARIO s1\n"                                 // 25
    "PART p1\n"                                     // 26
    "EXTNAME made\n";                               // 27

/// One row of a table of expression checks.
struct ExprCase {
  const char* formula;
  bool ok;                         // the check ends complete
  std::vector<std::string> diags;  // as `shown` gives them, in order
  const char* type = nullptr;      // when given: `typeOf` the formula
  const char* names = nullptr;     // when given: `recorded` of the result
  const char* failMsg = "";        // the abort's text when not ok
};

/// A diagnostic as `shownDiags` prints it: "CODE LINE:COL message".
inline std::string at(const char* code, int col, const std::string& msg, int line = 1) {
  return std::string(code) + " " + std::to_string(line) + ":" + std::to_string(col) + " " + msg;
}

/// The type mismatch message.
inline std::string mismatch(const std::string& needed, const std::string& found) {
  return "inconsistent type: " + needed + " needed, " + found + " found";
}

/// Checks every row with `checkExpr` on a fresh environment built from `description`, with
/// English messages.
inline void runExprCases(std::string_view description, const std::vector<ExprCase>& cases,
                         bool needCondition = false) {
  const testutil::LangGuard english(Lang::English);
  for (const ExprCase& c : cases) {
    SCOPED_TRACE(c.formula);
    auto env = buildEnv(description);
    FormulaResult r = checkExpr(*env, lexFormula(c.formula), {}, needCondition);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(shownDiags(r.diags), c.diags);
    EXPECT_EQ(r.failMsg, c.failMsg);
    if (c.names) {
      EXPECT_EQ(recorded(r), c.names);
    }
    if (c.type) {
      auto fresh = buildEnv(description);
      EXPECT_EQ(typeOf(*fresh, c.formula), c.type);
    }
  }
}

}  // namespace fmt_env
