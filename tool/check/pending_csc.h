// TEMPORARY: stand-ins for the statement helpers of the CSC handler until that branch lands.
#pragma once

#include <string>

#include "check/records.h"
#include "testi.h"

// Accepts "D-" followed by one or more ASCII digits: "D-7" passes, "D-" is too short and "D-7a"
// stops at the letter.
inline bool isDec(const Token& t) {
  if (t.kind != TokKind::Word || t.text.size() < 3 || t.text.compare(0, 2, "D-") != 0) return false;
  for (std::size_t i = 2; i < t.text.size(); ++i)
    if (t.text[i] < '0' || t.text[i] > '9') return false;
  return true;
}
inline bool isNum1(const Token& t) {
  if (t.kind != TokKind::Number || t.text.empty() || t.text[0] == '-') return false;
  // Both searches agree when there is no point or just one: "3" and "3.5" pass, while "1.2.3"
  // gives 1 and 3 and fails.
  return t.text.find('.') == t.text.rfind('.');
}
inline std::string dupMsg(std::int64_t line, const std::string& name) {
  return testo(21, {std::to_string(line), name});
}
inline void declare(FileResult& result, BlockState& state, const Token& name, DeclKind kind,
                    const std::vector<std::string>& names) {
  auto it = state.declTable.find(name.text);
  // The first declaration of a name wins: a repeat is reported at its own position, citing the
  // earlier line, and changes no table.
  if (it != state.declTable.end()) {
    addErr(result, name.line, name.column, "E01", dupMsg(it->second.line, name.text));
    return;
  }
  state.declTable[name.text] = DeclTableEntry{kind, name.line, names};
  // Without an environment the name still enters the table and the list.
  if (state.env) {
    Symbol sym;
    sym.kind = SymKind::Part;
    sym.line = name.line;
    state.env->symbols[name.text] = sym;
  }
  state.declList.push_back({name.text, name.line, "PART", state.currentVariant});
}
