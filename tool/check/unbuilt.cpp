// Statement handlers and block checks whose statements are not built yet. Each answers as
// for an unknown statement: not recognised, nothing recorded. A handler, once written in its
// own file, takes its definition out of here.
#include "check/handlers.h"

bool handleEntity(FileResult&, BlockState&, const Statement&, bool) { return false; }
bool handleOther(FileResult&, BlockState&, const Statement&, bool) { return false; }
bool handleExtField(FileResult&, BlockState&, const Statement&) { return false; }

bool cscCapability(FileResult&, BlockState&, const Statement&, std::vector<Token>&) {
  return false;
}
bool cscEvent(FileResult&, BlockState&, const Statement&, std::vector<Token>&) { return false; }
bool cscState(FileResult&, BlockState&, const Statement&, std::vector<Token>&) { return false; }
bool cscType(FileResult&, BlockState&, const Statement&, std::vector<Token>&) { return false; }
bool cscDefine(FileResult&, BlockState&, const Statement&, std::vector<Token>&) { return false; }
bool cscContractLine(FileResult&, BlockState&, const Statement&, std::vector<Token>&) {
  return false;
}
bool cscScenario(FileResult&, BlockState&, const Statement&, std::vector<Token>&) { return false; }
bool cscRepeat(FileResult&, BlockState&, const Statement&, std::vector<Token>&) { return false; }
bool cscStep(FileResult&, BlockState&, const Statement&, std::vector<Token>&) { return false; }

void profileChecks(FileResult&, BlockState&) {}
void appendDetailEntries(FileResult&, const BlockState&) {}
void checkVariantGroups(FileResult&, const BlockState&) {}
void checkDetails(FileResult&, const BlockState&) {}
void checkRepeats(FileResult&, const BlockState&) {}
void checkScenarioSteps(FileResult&, const BlockState&) {}
void checkTypeValues(FileResult&, const BlockState&) {}
