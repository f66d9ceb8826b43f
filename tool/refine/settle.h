// An accept that a kill interrupted. Before its first write an accept records in the round file
// what it is about to write (the document's fingerprint once written, the bytes the dialogue
// file gains); the next step on the document reads the files to tell which writes took place,
// then finishes the others or, when none did, puts the round back as it was. No answer of the
// round is lost or written twice.
#pragma once

#include <cstdint>
#include <string>

#include "refine/round.h"

/// What settleAccept found and did.
enum class Pending : std::uint8_t {
  None = 0,        // no round file, no write recorded in it, or its writer still runs
  Finished = 1,    // every write of the accept is done now and the round file is gone
  RolledBack = 2,  // nothing had been written: the round is as before the accept (a console
                   // run's record is gone)
  FileChanged = 3,  // the document is neither as before nor as written: nothing touched
  DialogueNotWritten = 4,  // the document is written but the dialogue file changed or cannot
                           // be written: nothing touched
};

/// The outcome of settleAccept.
struct Settlement {
  Pending kind = Pending::None;
  RefineRound round;    // the round the record belongs to, record included (all but None)
  std::string message;  // FileChanged, DialogueNotWritten: what to say
  std::string fileNow;  // Finished: the document's bytes as they are
};

/// Finishes the accept that the round file of the document at `file` records as under way,
/// once its writer is gone. What cannot be finished without the person (FileChanged,
/// DialogueNotWritten) is left as it is, for the caller to hand back or to leave.
Settlement settleAccept(const std::string& file);
