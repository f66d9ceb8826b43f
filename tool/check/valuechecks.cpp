/*
 * Judges the names and values written in scenarios against what the block declares. checkAssignVal
 * and checkOccArgs look a name up in the block's environment and hand its type and the written
 * tokens to checkValue, which records an error or stays silent. Names written Connector.Name go
 * through qualified, which needs the index that indexConnectors built from the same block. It
 * reports what it can settle at once and stores the rest in the block's connectorChecks and
 * qualifiedUses.
 */
#include "check/valuechecks.h"

#include "check/tokentests.h"
#include "check/variants.h"
#include "formula/values.h"
#include "testi.h"

namespace {

const Symbol* symbolOf(const BlockState& state, const std::string& name) {
  if (!state.env) return nullptr;
  auto it = state.env->symbols.find(name);
  return it == state.env->symbols.end() ? nullptr : &it->second;
}

}  // namespace

void checkValue(FileResult& result, const Env& env, const TyPtr& ty,
                TokenSpan value) {
  // The empty test must come first, because the error is placed at value[0]. An argument written
  // "_" arrives here empty, since parseElement stores no tokens for it.
  if (value.empty() || valNameSkipped(env, value) || valueOk(env, ty, value)) return;
  addErr(result, value[0].line, value[0].column, Msg::valueNotOfType,
         {tyShown(env, ty), valText(value)});
}

std::string valText(TokenSpan value) {
  std::string out;
  for (const Token& t : value) {
    if (!out.empty()) out += ' ';
    out += t.text;
  }
  return out;
}

std::string tyShown(const Env& env, const TyPtr& ty) {
  if (ty && !ty->text.empty()) return ty->text;
  return tyText(env, ty);
}

bool valNameSkipped(const Env& env, TokenSpan value) {
  // A value of several tokens, such as "5 ms", is no bare name and so does get judged.
  if (value.size() != 1 || value[0].kind != TokKind::Word) return false;
  const std::string& w = value[0].text;
  if (w == "true" || w == "false" || w == "ABSENT") return false;
  return env.enumValues.count(w) == 0;
}

void needKind(FileResult& result, const BlockState& state, const Token& name, DeclKind kind) {
  auto it = state.tables().declTable.find(name.text);
  if (it != state.tables().declTable.end() && it->second.kind == kind) return;
  addErr(result, name.line, name.column, Msg::nameNotDeclaredAs, {kindName(kind), name.text});
}

void checkAssignVal(FileResult& result, const BlockState& state, const Token& name, bool hasIndex,
                    TokenSpan index, TokenSpan value) {
  const Symbol* sym = symbolOf(state, name.text);
  // An unknown name or one of another kind is passed over without an error; needKind is the
  // function that reports those.
  if (!sym || sym->kind != SymKind::State) return;
  // Finding a symbol proves that state.env is set, so it can be dereferenced here.
  const Env& env = *state.env;
  if (sym->indexTy) {
    if (!hasIndex) {
      addErr(result, name.line, name.column, Msg::indexMissing,
             {name.text, name.text, sym->indexTy->name});
    } else if (!index.empty() && !valNameSkipped(env, index) &&
               !valueOk(env, sym->indexTy, index)) {
      addErr(result, index[0].line, index[0].column, Msg::indexWrongType,
             {name.text, sym->indexTy->name, valText(index)});
    }
  } else if (hasIndex) {
    addErr(result, name.line, name.column, Msg::noIndex, {name.text});
  }
  // An index error does not stop this check, so one assignment can give two errors.
  checkValue(result, env, sym->ty, value);
}

void checkOccArgs(FileResult& result, const BlockState& state, const StepElement& occurrence) {
  const Symbol* sym = symbolOf(state, occurrence.name.text);
  if (!sym || sym->kind != SymKind::Event) return;
  // An argument whose name matches no parameter is passed over here. argValues must be as long as
  // argNames; parseElement appends to both together.
  for (std::size_t i = 0; i < occurrence.argNames.size(); ++i)
    for (const auto& [paramName, paramTy] : sym->params)
      if (paramName == occurrence.argNames[i].text)
        checkValue(result, *state.env, paramTy, occurrence.argValues[i]);
}

ConnectorIndex indexConnectors(const BlockInfo& block) {
  ConnectorIndex index;
  for (std::size_t i = 0; i < block.citations.size(); ++i) {
    const Citation& c = block.citations[i];
    // One name can be cited on several lines, for instance in different variants, so all positions
    // are kept. They hold only while the order of citations does not change.
    if (c.kind != CiteKind::Part && !c.notSearched) index.byName[c.name].push_back(i);
  }
  return index;
}

void qualified(FileResult& result, const BlockState& state, const ConnectorIndex& connectors,
               const Token& qualifier, const Token& name, DeclKind kind,
               TokenSpan argNames, std::int64_t variant,
               const std::vector<std::vector<Token>>& argValues, TokenSpan value) {
  const std::string written = qualifier.text + "." + name.text;
  if (!state.isEntity) {
    addErr(result, qualifier.line, qualifier.column, Msg::connectorInCsc, {written});
    return;
  }
  BlockInfo& b = result.blocks[static_cast<std::size_t>(state.block)];
  bool found = false;
  // One citation that can share a composition with the scenario is enough. If a connector is cited
  // only under choice a and the scenario stands under choice b of the same group, found stays
  // false.
  if (auto it = connectors.byName.find(qualifier.text); it != connectors.byName.end())
    for (std::size_t i : it->second)
      if (canCoexist(b.variants, b.citations[i].variant, variant)) {
        found = true;
        break;
      }
  const std::string shown = b.name.empty() ? "?" : b.name;
  std::string message =
      testo(Msg::scenarioForeignConnector, {written, shown, qualifier.text, shown});
  bool allWellFormed = true;
  for (const VariantEntry& v : b.variants) allWellFormed = allWellFormed && v.valid;
  // With no segments, or with a badly written one, the verdict falls here. Otherwise the check is
  // stored even when found is true, because a connector present in one composition may be absent
  // from another.
  if (b.variants.empty() || !allWellFormed) {
    if (!found) {
      addErr(result, qualifier.line, qualifier.column, errorCode(Msg::scenarioForeignConnector),
             std::move(message));
      return;
    }
  } else {
    // Whether the name holds depends on the composition: entity closure decides.
    b.connectorChecks.push_back(
        {qualifier.line, qualifier.column, std::move(message), qualifier.text, variant, found});
    if (!found) return;
  }
  QualifiedUse use;
  // For a kind that is not public, use.kind keeps its default value.
  if (isPublicKind(kind)) use.kind = kind;
  use.connector = qualifier.text;
  use.member = name.text;
  use.line = qualifier.line;
  use.column = qualifier.column;
  for (std::size_t i = 0; i < argNames.size(); ++i) {
    QualifiedArg arg;
    arg.name = argNames[i].text;
    arg.line = argNames[i].line;
    arg.column = argNames[i].column;
    // When there are fewer values than names, the remaining arguments are kept with an empty
    // value.
    if (i < argValues.size()) arg.value = argValues[i];
    use.args.push_back(std::move(arg));
  }
  use.value.assign(value.begin(), value.end());
  b.qualifiedUses.push_back(std::move(use));
}
