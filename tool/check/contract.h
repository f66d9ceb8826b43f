// The status clause of a DETAILS line of a DEFINE or SCENARIO, shared by both statements.
#pragma once

#include <cstdint>
#include <string>

#include "check/records.h"
#include "check/values.h"

struct DetailStatus {
  Status status = Status::None;
  std::int64_t hypothesisLine = 0;
  std::int64_t hypothesisColumn = 0;
};

/// Reads an optional "STATUS HYPOTHESIS" or "STATUS RATIFIED BY D-n" at the cursor. A
/// RATIFIED in any other form is E04 (recorded at once) with status 3. False: the statement
/// is not recognised.
bool parseDetailStatus(FileResult& result, TokenCursor& c, DetailStatus& out);

/// Keeps the DETAILS line for the checks at block close and, unless it approves itself,
/// lists it as pending approval.
void recordDetailLine(FileResult& result, BlockState& state, LineKind kind, const Token& name,
                      const Token& detailed, const Statement& statement, const DetailStatus& st);
