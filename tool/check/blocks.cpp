#include "check/blocks.h"

#include <algorithm>

#include "check/handlers.h"
#include "check/tokentests.h"
#include "formula/frame.h"
#include "testi.h"
#include "tokens.h"

namespace {

bool isVersionToken(const Token& t) { return isUnsigned(t); }

// "KIND name VERSION n", the form of every header but BINDING and REFINEMENT VIEW.
bool plainHeader(TokenSpan t) {
  return t.size() == 4 && isName(t[1]) && isW(t[2], "VERSION") && isVersionToken(t[3]);
}

bool bindingHeader(TokenSpan t) {
  if (t.size() != 4 && t.size() != 6) return false;
  if (!isName(t[1]) || !isW(t[2], "VERSION") || !isVersionToken(t[3])) return false;
  return t.size() == 4 || (isW(t[4], "AS") && isName(t[5]));
}

bool viewHeader(TokenSpan t) { return t.size() == 3 && isW(t[1], "VIEW") && isName(t[2]); }

// The expected form shown by an invalid header, per header word.
Msg expectedForm(BlockKind kind) {
  if (kind == BlockKind::Csc) return Msg::formCsc;
  if (kind == BlockKind::Entity) return Msg::formEntity;
  if (kind == BlockKind::Binding) return Msg::formBinding;
  if (kind == BlockKind::Verification) return Msg::formVerification;
  return Msg::formProfile;
}

}  // namespace

void openBlock(FileResult& result, BlockState& state, BlockNames& blockNames,
               const Statement& statement) {
  const TokenSpan t = statement.tokens;
  const Token& head = t[0];
  BlockInfo b;
  b.kind = head.text == "REFINEMENT" ? BlockKind::View : *blockKindOf(head.text);
  b.firstLine = statement.line;
  b.isView = b.kind == BlockKind::View;
  b.isEntity = b.kind == BlockKind::Entity;
  if (!b.isView) result.hasBlock = true;
  if (b.isEntity) result.hasEntity = true;

  if (b.isView) {
    b.headerValid = viewHeader(t);
    if (b.headerValid) b.name = t[2].text;
  } else if (b.kind == BlockKind::Binding) {
    b.headerValid = bindingHeader(t);
    if (b.headerValid) {
      b.name = b.boundName = t[1].text;
      b.version = b.boundVersion = t[3].text;
      if (t.size() == 6) b.asName = t[5].text;
    }
  } else {
    b.headerValid = plainHeader(t);
    if (b.headerValid) {
      b.name = t[1].text;
      b.version = t[3].text;
      if (b.kind == BlockKind::Verification) {
        b.boundName = b.name;
        b.boundVersion = b.version;
      }
    }
  }

  if (b.isView) {
    addErr(result, statement.line, head.column, Msg::refinementViewWithdrawn);
  } else if (!b.headerValid) {
    addErr(result, statement.line, head.column, Msg::headerInvalid, {testo(expectedForm(b.kind))});
  }

  if (b.headerValid &&
      (b.kind == BlockKind::Csc || b.kind == BlockKind::Entity || b.kind == BlockKind::Profile)) {
    auto [it, fresh] = blockNames.emplace(b.name, statement.line);
    if (!fresh)
      addErr(result, t[1].line, t[1].column, Msg::nameAlreadyUsed,
             {std::to_string(it->second), b.name});
  }
  if (b.headerValid && b.kind == BlockKind::Binding) {
    // The key starts with a NUL byte so that it can never equal a block name.
    std::string key =
        std::string(1, '\0') + "B:" + b.boundName + "@" + b.boundVersion + "#" + b.asName;
    auto [it, fresh] = blockNames.emplace(key, statement.line);
    if (!fresh) {
      if (!b.asName.empty())
        addErr(result, statement.line, 0, Msg::bindingNameUsed,
               {std::to_string(it->second), b.asName});
      else
        addErr(result, statement.line, 0, Msg::bindingSecondUnnamed,
               {b.boundName, b.boundVersion, std::to_string(it->second)});
    }
  }
  if (b.kind == BlockKind::Binding) result.hasBinding = true;
  if (b.kind == BlockKind::Verification) result.hasVerification = true;

  b.dependencies = NameLists(result.names);
  result.blocks.push_back(std::move(b));
  const BlockInfo& nb = result.blocks.back();

  state = BlockState{};
  state.open = true;
  state.block = static_cast<std::int64_t>(result.blocks.size()) - 1;
  state.isView = nb.isView;
  state.isEntity = nb.isEntity;
  state.firstAfterHeader = true;
  state.inHeading = true;
  state.kind = nb.kind;

  // BINDING and VERIFICATION blocks declare nothing in their first phase: their environment
  // waits for the second phase, which may need one for their extension statements.
  if (!lateEnv(nb)) {
    state.env = blockEnv(nb);
    state.env->symbols = SymbolMap(result.names);
  }
}

bool lateEnv(const BlockInfo& block) {
  return block.kind == BlockKind::Binding || block.kind == BlockKind::Verification;
}

std::shared_ptr<Env> blockEnv(const BlockInfo& block) {
  std::shared_ptr<Env> env = newEnv();
  env->inEntity = block.isEntity;
  const bool cscLevel =
      block.kind == BlockKind::Csc || block.isView || block.kind == BlockKind::Profile;
  env->level = cscLevel ? BlockKind::Csc : block.kind;
  env->blockName = block.headerValid ? block.name : "?";
  env->types["Boolean"] = tyBool();
  return env;
}

void flushTypes(FileResult& result, const BlockState& state) {
  for (const auto& [name, line] : state.tables().typeRefs) {
    if (state.tables().typeNames.count(name) != 0) continue;
    auto it = result.undeclaredTypeLines.find(name);
    if (it == result.undeclaredTypeLines.end()) {
      result.undeclaredTypes.push_back(name);
      it = result.undeclaredTypeLines.emplace(name, std::vector<std::int64_t>{}).first;
    }
    std::vector<std::int64_t>& lines = it->second;
    // Lines arrive in text order, so the last entry answers "already there" at once.
    if (!lines.empty() && lines.back() == line) continue;
    if (!lines.empty() && line < lines.back() &&
        std::find(lines.begin(), lines.end(), line) != lines.end())
      continue;
    lines.push_back(line);
  }
}

namespace {

constexpr std::size_t kLongDeclList = 4096;

template <class T>
void release(T& table) {
  T().swap(table);
}

// The tables only the checks at close read. Released here, the room goes to the next block
// instead of waiting for the end of the check. The second phase reads the pending work, the
// environment and, for statements that may use a declaration extension, the declarations.
void dropCloseTables(BlockState& state) {
  if (state.pendingNames.empty()) {
    state.dropTables();
  } else {
    auto declTable = std::move(state.tables().declTable);
    state.dropTables();
    state.tables().declTable = std::move(declTable);
  }
  for (ScenarioRecord& s : state.scenarios) {
    release(s.given);
    release(s.elements);
  }
  state.dropKindTables();
}

}  // namespace

void closeBlock(FileResult& result, BlockState& state, bool implicit, std::int64_t lastLine) {
  if (!state.open) return;
  const std::size_t bi = static_cast<std::size_t>(state.block);
  {
    BlockInfo& b = result.blocks[bi];
    b.lastLine = lastLine;
    flushTypes(result, state);
    for (const auto& [name, entry] : state.tables().declTable)
      if (entry.kind == DeclKind::Event) b.eventParams[name] = entry.names;
    if (state.env) b.symbols = SymbolTable(state.env->symbols.shared());
    std::unordered_map<std::string, Direction> directions;  // the first one per name
    for (const auto& [eventName, direction] : state.tables().eventDirections)
      directions.emplace(eventName, direction);
    // A name an EVENT line declared (even twice) is summarised as that event. Only the
    // declarations a binding must give a form are kept: a chain of DEFINEs keeps none.
    auto directionOf = [&directions](const DeclEntry& d) -> const Direction* {
      if (directions.empty() || !(isPublicKind(d.kind) || d.kind == DeclKind::Define))
        return nullptr;
      auto dir = directions.find(d.name);
      return dir == directions.end() ? nullptr : &dir->second;
    };
    auto needsForm = [&directionOf](const DeclEntry& d) {
      return d.kind == DeclKind::State || d.kind == DeclKind::Capability || directionOf(d);
    };
    std::size_t summaries = 0;
    for (const DeclEntry& d : state.declList) summaries += needsForm(d) ? 1 : 0;
    b.declSummaries.reserve(summaries);
    for (const DeclEntry& d : state.declList) {
      if (const Direction* dir = directionOf(d))
        b.declSummaries.push_back({DeclKind::Event, *dir, d.name, d.line});
      else if (needsForm(d))
        b.declSummaries.push_back({d.kind, std::nullopt, d.name, d.line});
      else if (d.kind == DeclKind::Scenario)
        b.scenarioNames.push_back(d.name);
    }
    // Nothing reads the state's list after this point. The record keeps it to the end: the
    // room it grew into goes to the next block, except a long list's, whose trimmed copy
    // would be made while it is still alive, the largest moment of a long block.
    b.declarations = std::move(state.declList);
    if (b.declarations.size() < kLongDeclList) b.declarations.shrink_to_fit();
  }
  if (result.blocks[bi].kind == BlockKind::Profile) profileChecks(result, state);
  appendDetailEntries(result, state);

  const BlockInfo& b = result.blocks[bi];
  const std::string shown = b.name.empty() ? "?" : b.name;
  if (implicit) addErr(result, b.firstLine, 0, Msg::blockUnclosed, {blockWord(b.kind), shown});
  if (state.inExtension && state.kind == BlockKind::Profile) state.inExtension = false;
  if (b.isView) {
    state = BlockState{};
    return;
  }
  if (state.purposeLine == 0 &&
      (b.kind == BlockKind::Csc || b.kind == BlockKind::Entity || b.kind == BlockKind::Profile))
    addErr(result, b.firstLine, 0,
           b.kind == BlockKind::Profile ? Msg::purposeMissingProfile : Msg::purposeMissing,
           {blockKindWord(b.kind), shown});
  checkVariantGroups(result, state);
  checkDetails(result, state);
  checkRepeats(result, state);
  checkScenarioSteps(result, state);
  checkTypeValues(result, state);
  dropCloseTables(state);
  result.deferred.push_back(std::move(state));
  state = BlockState{};
}
