// Documents and folders for the refine tests: a scratch folder of .csc files, removed at the
// end, and the documents most tests judge items against.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "test_util.h"

namespace testutil {

/// A scratch folder of documents, removed when the object goes.
class DocFolder {
 public:
  DocFolder() {
    char tmpl[] = "/tmp/vorn-refine-XXXXXX";
    root = ::mkdtemp(tmpl);
  }
  ~DocFolder() { std::filesystem::remove_all(root); }
  DocFolder(const DocFolder&) = delete;
  DocFolder& operator=(const DocFolder&) = delete;

  /// Writes a file of the folder and returns its path.
  std::string add(const std::string& name, const std::string& bytes) const {
    put(root / name, bytes);
    return (root / name).string();
  }
  std::string path(const std::string& name) const { return (root / name).string(); }

  std::filesystem::path root;
};

/// A small pending CSC, as the editor's protocol tests round on it.
inline const std::string kEditorDoc =
    "CSC Pump VERSION 1\n"
    "  STATUS HYPOTHESIS\n"
    "  PURPOSE \"Moves water\"\n"
    "  CAPABILITY start()\n"
    "  GUARANTEE g1: VERBAL \"it starts when asked\"\n"
    "    VERIFY BY JUDGEMENT \"the operator watches\"\n"
    "  GUARANTEE g2: VERBAL \"it is quiet\"\n"
    "    VERIFY BY JUDGEMENT \"listen\"\n"
    "END\n";

/// A pending CSC: an interface with a STATE over two lines and an enumeration, a detail tree two
/// levels deep, an approved line, a formula line, a line whose VERIFY already stands under its
/// VERBAL, a scenario.
inline const std::string kPumpDoc =
    "-- pump\n"
    "CSC Pump VERSION 1\n"
    "  STATUS HYPOTHESIS\n"
    "  PURPOSE \"Moves water\"\n"
    "  CAPABILITY start()\n"
    "  STATE level : Integer [0 ..\n"
    "    100] INITIAL 0\n"
    "  TYPE Mode := {Auto, Manual}\n"
    "  DEFINE LIMIT := 3\n"
    "  GUARANTEE g1: VERBAL \"it starts when asked\"\n"
    "    VERIFY BY JUDGEMENT \"the operator watches\"\n"
    "  GUARANTEE g1a DETAILS g1: VERBAL \"within a second\"\n"
    "    VERIFY BY JUDGEMENT \"stopwatch\"\n"
    "  GUARANTEE g1a1 DETAILS g1a: VERBAL \"within half a second\"\n"
    "    VERIFY BY JUDGEMENT \"stopwatch\"\n"
    "  GUARANTEE g2 STATUS RATIFIED BY D-4: VERBAL \"it is quiet\"\n"
    "    VERIFY BY JUDGEMENT \"listen\"\n"
    "  GUARANTEE f1: ALWAYS level >= 0\n"
    "  ASSUME a1: VERBAL \"power is there\"\n"
    "             VERIFY BY JUDGEMENT \"look at the lamp\"\n"
    "  SCENARIO morning EXPECT ADMITTED\n"
    "    @ 0 s VERBAL \"the tap opens\"\n"
    "END\n";

/// Two CSCs in files of their own and an ENTITY that uses and offers them, cites one of them
/// twice and a CSC that no file holds.
inline const std::string kTapDoc =
    "CSC Tap VERSION 1\n"
    "  STATUS HYPOTHESIS\n"
    "  PURPOSE \"Lets water out\"\n"
    "  EVENT OUT opened()\n"
    "END\n";
inline const std::string kMeterDoc =
    "CSC Meter VERSION 2\n"
    "  PURPOSE \"Counts water\"\n"
    "  STATE litres : Integer [0 .. 1000] INITIAL 0\n"
    "END\n";
inline const std::string kGardenDoc =
    "ENTITY Garden VERSION 1\n"
    "  PURPOSE \"Waters the beds\"\n"
    "  USES Tap\n"
    "  OFFERS Meter VERSION 2\n"
    "  USES Missing\n"
    "  OFFERS Tap\n"
    "  GUARANTEE e1: VERBAL \"the beds get water\"\n"
    "    VERIFY BY JUDGEMENT \"look at the beds\"\n"
    "  GUARANTEE e1a DETAILS e1: VERBAL \"every bed\"\n"
    "    VERIFY BY JUDGEMENT \"walk the beds\"\n"
    "END\n";

}  // namespace testutil
