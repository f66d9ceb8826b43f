// An accept that a kill interrupted. Before its first write an accept records in the round file
// what it is about to write (the document's fingerprint once written, the bytes the dialogue
// file gains); the next step on the document reads the files to tell which writes took place,
// then finishes the others or, when none did, puts the round back as it was. No answer of the
// round is lost or written twice. What cannot be finished without the person is closed by a
// step that can tell the person (closeUnfinished). The writer holds the record's lock for its
// whole write, and a step that settles or closes the record holds it too: one at a time, and a
// writer that lives is never taken for gone, whatever its process id looks like from here.
#pragma once

#include <cstdint>
#include <string>

#include "refine/round.h"
#include "sys.h"

/// What settleAccept found and did.
enum class Pending : std::uint8_t {
  None = 0,        // no round file, or no write recorded in it
  Finished = 1,    // every write of the accept is done now and the round file is gone
  RolledBack = 2,  // nothing had been written: an editor's round is as before the accept
  FileChanged = 3,  // nothing of the accept is written, and the dialogue file changed since the
                    // record: nothing touched
  DialogueNotWritten = 4,  // the document is written but the dialogue file changed or cannot
                           // be written: nothing touched
  CutShort = 5,  // the document was changed after a write that may have reached it: nothing
                 // touched
  Writing = 6,   // another run holds the record's lock (its writer, or another step closing
                 // it): nothing touched
  NeverBegan = 7,  // nothing had been written by a console run, which is gone: its answers and
                   // accepted lines are in the record alone, nothing touched
  Stays = 8,       // the round file cannot be removed by this run: `message` says so. Every
                   // write of the accept is done, or what was left undone stays so, since the
                   // record could not go after it
  Unreadable = 9,  // the document or its dialogue file cannot be read by this run, so what
                   // was written cannot be told: `message` says so, nothing touched
  NotTheOwners = 10,  // the round file is another person's, who could not himself write every
                      // file the record writes: `message` says so, nothing touched
};

/// The outcome of settleAccept.
struct Settlement {
  Pending kind = Pending::None;
  RefineRound round;     // the round the record belongs to, record included (all but None,
                         // Writing)
  std::string recorded;  // the round file's bytes as read (all but None, Writing)
  std::string message;   // FileChanged, DialogueNotWritten, Stays, Unreadable, NotTheOwners:
                         // what to say
  HeldFile lock;         // the round file's lock, held from the reading of the record: no other
                         // step settles or closes it meanwhile
  // NotTheOwners: what the files held when the record was judged, for the close that hands back
  // what it would have stored: the document what the record wrote (or as before), the dialogue
  // what the record meant for it.
  bool fileWritten = false, fileAsBefore = false, dialogueWritten = false;
  // Finished, Stays: this run appended the record's text to the dialogue file.
  bool appended = false;
};

/// Finishes the accept that the round file of the document at `file` records as under way,
/// once its writer is gone: a writer holds the record's lock for its whole write. A round file
/// of another person's is obeyed only as far as he could act: its record is taken only where
/// he could himself write every file it writes (NotTheOwners). A lock held
/// by another run is waited for a few seconds with `wait`, else not at all. What cannot be
/// finished without the person (FileChanged, DialogueNotWritten, CutShort, NeverBegan) is left
/// as it is, for the caller to close under the lock, or to leave.
Settlement settleAccept(const DocumentPlace& file, bool wait = true);

/// Whether another run holds the lock of a write recorded in the round file of the document at
/// `file`.
bool recordWriterRuns(const DocumentPlace& file);

/// How closeUnfinished went.
struct Closing {
  std::string message;  // what to say: what may be written and what is not
  bool stored = false;  // the dialogue file holds what the record meant for it
  bool appended = false;  // this run wrote it there
};

/// Closes the record that settleAccept left for the person: after a write cut short
/// (CutShort) the dialogue file gains what the record meant for it, when it is as the record
/// found it. The work not stored is for the caller to hand back, then to drop the record
/// (dropRecord) once the hand-back is out: a kill before leaves it for the next step.
Closing closeUnfinished(const DocumentPlace& file, const Settlement& found);

/// What this run wrote when it finished the accept that `found` holds (Finished), in words:
/// the dialogue file it appended to and what went in; the empty text when it wrote nothing.
std::string finishedWrite(const DocumentPlace& file, const Settlement& found);

/// `message` as a step says it after it wrote while it settled an earlier record (`wrote`):
/// its "nothing written" becomes "nothing else written", which is what the step means.
std::string afterSettledWrite(bool wrote, std::string message);

/// Removes the round file that `found` read, under its lock, when it still holds the record:
/// the empty text once it is gone, else the message that says it stays (refine/round.h
/// removeRound).
std::string dropRecord(const DocumentPlace& file, const Settlement& found);
