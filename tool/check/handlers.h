// The statement handlers of the first phase and the checks that run when a block closes.
// Every handler answers whether the statement was recognised; a statement that does not
// follow its form is not recognised and records no error of its own.
//
// Handlers and checks not written yet answer "not recognised" (or do nothing) until their
// statements are built, exactly as for an unknown statement.
#pragma once

#include <vector>

#include "check/records.h"

/// The record of the block being read.
inline BlockInfo& blockOf(FileResult& result, const BlockState& state) {
  return result.blocks[static_cast<std::size_t>(state.block)];
}
inline const BlockInfo& blockOf(const FileResult& result, const BlockState& state) {
  return result.blocks[static_cast<std::size_t>(state.block)];
}

/// Statements of a CSC block, and those the other block kinds share with it. `first`: the
/// first statement after the header.
bool handleCsc(FileResult& result, BlockState& state, const Statement& statement, bool first);
/// Statements of a REFINEMENT VIEW: only a lone END is understood (it closes the block).
bool handleView(FileResult& result, BlockState& state, const Statement& statement);
/// Statements of an ENTITY block.
bool handleEntity(FileResult& result, BlockState& state, const Statement& statement, bool first);
/// Statements of a BINDING block.
bool handleBinding(FileResult& result, BlockState& state, const Statement& statement, bool first);
/// Statements of a VERIFICATION block.
bool handleVerification(FileResult& result, BlockState& state, const Statement& statement,
                        bool first);
/// Statements of a PROFILE block, the fields of an open EXTENSION included.
bool handleProfile(FileResult& result, BlockState& state, const Statement& statement, bool first);
/// A statement inside the open EXTENSION of a PROFILE.
bool handleExtField(FileResult& result, BlockState& state, const Statement& statement);

// The branches of `handleCsc` by first word. Each reads one statement and appends to
// `valueNames` the bare names it accepted as values; `handleCsc` keeps them in the block
// state's `valueRefs` when the statement is recognised outside an ENTITY.
bool cscCapability(FileResult& result, BlockState& state, const Statement& statement,
                   std::vector<Token>& valueNames);
bool cscEvent(FileResult& result, BlockState& state, const Statement& statement,
              std::vector<Token>& valueNames);
bool cscState(FileResult& result, BlockState& state, const Statement& statement,
              std::vector<Token>& valueNames);
bool cscType(FileResult& result, BlockState& state, const Statement& statement,
             std::vector<Token>& valueNames);
bool cscDefine(FileResult& result, BlockState& state, const Statement& statement,
               std::vector<Token>& valueNames);
/// GUARANTEE and ASSUME.
bool cscContractLine(FileResult& result, BlockState& state, const Statement& statement,
                     std::vector<Token>& valueNames);
bool cscScenario(FileResult& result, BlockState& state, const Statement& statement,
                 std::vector<Token>& valueNames);
bool cscRepeat(FileResult& result, BlockState& state, const Statement& statement,
               std::vector<Token>& valueNames);
/// A scenario step, beginning with "@".
bool cscStep(FileResult& result, BlockState& state, const Statement& statement,
             std::vector<Token>& valueNames);

// Checks of `closeBlock` that need the whole block, in the order it runs them.
/// The checks of a PROFILE's extensions and reductions.
void profileChecks(FileResult& result, BlockState& state);
/// The detail entries of the block's DETAILS lines of DEFINEs and SCENARIOs.
void appendDetailEntries(FileResult& result, const BlockState& state);
/// Repeated, empty and single-choice VARIANT segments of an ENTITY.
void checkVariantGroups(FileResult& result, const BlockState& state);
/// DETAILS references and cycles of id lines, DEFINEs and SCENARIOs.
void checkDetails(FileResult& result, const BlockState& state);
/// REPEAT without repeated steps.
void checkRepeats(FileResult& result, const BlockState& state);
/// Names and values of scenario GIVEN assignments and steps.
void checkScenarioSteps(FileResult& result, const BlockState& state);
/// Bare names used as values that no TYPE declares.
void checkTypeValues(FileResult& result, const BlockState& state);
