// SEAM: plain stand-ins for services not written yet (see seams.h).
#include "check/seams.h"

#include "formula/values.h"
#include "testi.h"

DeclUse declUse(Env&, const std::vector<Token>&) { return {}; }

void declare(FileResult& result, BlockState& state, const Token& name, DeclKind kind,
             const std::vector<std::string>& names) {
  auto it = state.declTable.find(name.text);
  if (it != state.declTable.end()) {
    addErr(result, name.line, name.column, "E01",
           testo(21, {std::to_string(it->second.line), name.text}));
    return;
  }
  state.declTable[name.text] = {kind, name.line, names};
  if (state.env) {
    Symbol s;
    s.kind = SymKind::ExtName;
    s.line = static_cast<int>(name.line);
    state.env->symbols[name.text] = s;
  }
  state.declList.push_back({name.text, name.line, "EXTNAME", state.currentVariant});
}

void checkValue(FileResult& result, const Env& env, const TyPtr& ty,
                const std::vector<Token>& value) {
  if (value.empty()) return;
  if (value.size() == 1 && value[0].kind == TokKind::Word && value[0].text != "true" &&
      value[0].text != "false" && value[0].text != "ABSENT" &&
      env.enumValues.count(value[0].text) == 0)
    return;
  if (valueOk(env, ty, value)) return;
  addErr(result, value[0].line, value[0].column, "E25", testo(23, {tyShown(env, ty), valText(value)}));
}

std::string tyShown(const Env& env, const TyPtr& ty) {
  if (ty && !ty->text.empty()) return ty->text;
  return tyText(env, ty);
}

std::string valText(const std::vector<Token>& value) {
  std::string out;
  for (const Token& t : value) {
    if (!out.empty()) out += ' ';
    out += t.text;
  }
  return out;
}

void closeEntity(FileResult&, std::size_t) {}
