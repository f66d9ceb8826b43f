// The CSC statement handler's entry and dispatch, and the statements of a block's heading:
// END, STATUS, IMPORT PROFILE, PURPOSE, and the refusal of VARIANT in a CSC. The other
// branches are in their own files (see handlers.h).
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "check/blocks.h"
#include "check/handlers.h"
#include "check/tokentests.h"
#include "check/values.h"
#include "testi.h"
#include "tokens.h"

namespace {

// END with anything after it is not recognised and leaves the block open.
bool cscEnd(FileResult& result, BlockState& state, const Statement& st, std::vector<Token>&) {
  if (st.tokens.size() != 1) return false;
  closeBlock(result, state, false, st.line);
  return true;
}

bool cscStatus(FileResult& result, BlockState& state, const Statement& st, std::vector<Token>&) {
  const TokenSpan t = st.tokens;
  if (!state.inHeading || t.size() < 2) return false;
  BlockInfo& b = blockOf(result, state);
  // Zero means that no STATUS has been accepted yet. A form that returns false, such as HYPOTHESIS
  // with extra words, leaves it at zero, so the next STATUS is still the first.
  const bool firstStatus = state.statusLine == 0;
  const bool hypothesisForm = t.size() == 2 && isW(t[1], "HYPOTHESIS");
  const bool ratifiedForm = isW(t[1], "RATIFIED") && !state.isEntity;
  // Only a later STATUS is a repetition; the first one, in either form, never is.
  if (!firstStatus && (hypothesisForm || ratifiedForm))
    addErr(result, t[0].line, t[0].column, Msg::statusRepeated, {std::to_string(state.statusLine)});
  if (t[1].kind != TokKind::Word) return false;
  if (t[1].text == "HYPOTHESIS") {
    if (t.size() != 2) return false;
    if (firstStatus) {
      state.statusLine = t[0].line;
      b.status = Status::Hypothesis;
      b.statusLine = t[1].line;
      b.statusColumn = t[1].column;
    }
    return true;
  }
  if (t[1].text == "RATIFIED") {
    if (state.isEntity) return false;  // an entity's heading is never approved
    if (t.size() == 4 && isW(t[2], "BY") && isDec(t[3])) {
      if (firstStatus) {
        state.statusLine = t[0].line;
        b.status = Status::Ratified;
        b.decision = t[3].text;
        b.statusLine = t[1].line;
        b.statusColumn = t[1].column;
        // cscContractLine reads this flag to approve lines that have neither DETAILS nor a STATUS
        // of their own.
        state.ratified = true;
      }
      return true;
    }
    // An incomplete RATIFIED still uses up the place of the first STATUS, so a complete one
    // further down is a repetition. state.ratified stays false, and the heading approves nothing.
    if (firstStatus) {
      state.statusLine = t[0].line;
      b.status = Status::Invalid;
    }
    addErr(result, t[1].line, t[1].column, Msg::ratifiedWithoutDecision);
    return true;
  }
  return false;
}

// Accepts only the five tokens IMPORT PROFILE name VERSION number, inside the heading and not in a
// profile block.
bool cscImport(FileResult& result, BlockState& state, const Statement& st, std::vector<Token>&) {
  const TokenSpan t = st.tokens;
  if (!state.inHeading || state.kind == BlockKind::Profile || t.size() != 5) return false;
  if (!isW(t[1], "PROFILE") || !isName(t[2]) || !isW(t[3], "VERSION") || !isUnsigned(t[4]))
    return false;
  BlockInfo& b = blockOf(result, state);
  const std::string& profile = t[2].text;
  const std::string& version = t[4].text;
  bool conflict = false;
  // Only entries that are not themselves in conflict are compared, so the first version imported
  // stays the reference. After P at 1 and P at 2, the second is flagged; another P at 1 is then
  // accepted, because the flagged entry no longer counts. Versions are compared as text.
  for (const ImportEntry& e : b.importEntries)
    if (e.profile == profile && e.version != version) conflict = conflict || !e.conflict;
  // The entry is kept with its flag even when the statement is refused, while only an accepted
  // import becomes a citation below.
  b.importEntries.push_back({profile, version, st.line, t[0].column, conflict});
  if (conflict) return false;
  Citation c;
  c.kind = CiteKind::Import;
  c.name = profile;
  c.citedVersion = version;
  c.line = st.line;
  c.column = t[0].column;
  b.importCitations.push_back(std::move(c));
  return true;
}

// The first PURPOSE keeps its line, stored both in the state and in the block; a later one is
// reported against that line but still counts as recognised.
bool cscPurpose(FileResult& result, BlockState& state, const Statement& st, std::vector<Token>&) {
  const TokenSpan t = st.tokens;
  if (t.size() != 2 || t[1].kind != TokKind::String || !t[1].closed) return false;
  if (state.purposeLine == 0) {
    state.purposeLine = t[0].line;
    blockOf(result, state).purposeLine = t[0].line;
  } else {
    addErr(result, t[0].line, t[0].column, Msg::purposeRepeated,
           {std::to_string(state.purposeLine)});
  }
  return true;
}

// Reports the error and also returns false, so the statement ends up unrecognised as well.
bool cscVariant(FileResult& result, BlockState&, const Statement& st, std::vector<Token>&) {
  addErr(result, st.tokens[0].line, st.tokens[0].column, Msg::variantInCsc);
  return false;
}

using CscBranch = bool (*)(FileResult&, BlockState&, const Statement&, std::vector<Token>&);

// One table row. A branch gets the whole statement with its first word, which lets GUARANTEE and
// ASSUME share cscContractLine: it works out the kind from that word again.
struct Route {
  std::string_view word;
  CscBranch branch;
};

// The statements of a CSC by first word; any other word is not recognised.
constexpr Route kRoutes[] = {
    {"END", cscEnd},
    {"STATUS", cscStatus},
    {"IMPORT", cscImport},
    {"PURPOSE", cscPurpose},
    {"CAPABILITY", cscCapability},
    {"EVENT", cscEvent},
    {"STATE", cscState},
    {"TYPE", cscType},
    {"DEFINE", cscDefine},
    {"VARIANT", cscVariant},
    {"GUARANTEE", cscContractLine},
    {"ASSUME", cscContractLine},
    {"SCENARIO", cscScenario},
    {"REPEAT", cscRepeat},
};

}  // namespace

// Expects a statement with at least one token. A branch returns whether it recognised the
// statement, and that result is passed on unchanged. Statements starting with a symbol are
// recognised only as "@" steps, and only while a scenario is open.
bool handleCsc(FileResult& result, BlockState& state, const Statement& statement, bool first) {
  if (first)
    blockOf(result, state).firstStatementLine = statement.line;
  const Token& t0 = statement.tokens[0];
  std::vector<Token> valueNames;
  bool ok = false;
  if (t0.kind != TokKind::Word) {
    if (isS(t0, "@") && state.scenarioOpen && !state.scenarios.empty())
      ok = cscStep(result, state, statement, valueNames);
  } else {
    for (const Route& r : kRoutes)
      if (sameText(t0.text, r.word)) {
        ok = r.branch(result, state, statement, valueNames);
        break;
      }
  }
  // Names are taken over only from a recognised statement, so a rejected one adds no value
  // references. The open flag is read after the branch has run, because END closes the block from
  // within its branch.
  if (ok && state.open && !state.isEntity) {
    std::vector<Token>& refs = state.tables().valueRefs;
    refs.insert(refs.end(), std::make_move_iterator(valueNames.begin()),
                std::make_move_iterator(valueNames.end()));
  }
  return ok;
}

// The only statement accepted in a view is END on its own.
bool handleView(FileResult& result, BlockState& state, const Statement& statement) {
  if (statement.tokens.size() != 1 || !isW(statement.tokens[0], "END")) return false;
  closeBlock(result, state, false, statement.line);
  return true;
}
