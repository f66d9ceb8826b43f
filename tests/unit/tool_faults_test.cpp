// The real vorn under faults from outside: an answer or report that cannot be written, a new
// text larger than save takes, memory that runs out. Each run is a shell line, so that the
// redirections are the ones a user would write.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "prog.h"
#include "test_util.h"

namespace fs = std::filesystem;

// gcc tells of the address sanitizer with __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VORN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_TEST_ASAN 1
#endif
#endif

namespace {

using testutil::put;
using testutil::slurp;

struct Ran {
  int code = -1;
  std::string err;
};

// Runs `line` with sh in the folder, $V naming vorn, standard error kept. The exit code is the
// line's, or what the line wrote to the file `code` (vorn's own, inside a pipe).
Ran shell(const testutil::ScratchDir& dir, const std::string& line) {
  const std::string full = "cd '" + dir.path().string() + "' && V='" VORN_BINARY "' && { " +
                           line + "; } 2>'" + (dir / "err") + "'";
  Ran r;
  const int s = std::system(full.c_str());
  r.code = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
  if (fs::exists(dir / "code")) r.code = std::stoi(slurp(dir / "code"));
  r.err = slurp(dir / "err");
  return r;
}

const char* const kFaultDoc =
    "CSC Pump VERSION 0.1\n"
    "  STATUS HYPOTHESIS\n"
    "  PURPOSE \"moves water\"\n"
    "  GUARANTEE g1: VERBAL \"it runs\"\n"
    "    VERIFY BY JUDGEMENT \"the operator\"\n"
    "END\n";

// A report or answer that cannot be written is never a success: check fails with 2; a command
// that changed its file fails with 1 and says that the change is made.
TEST(ToolFaults, OutputThatCannotBeWrittenIsAFailure) {
  struct Case {
    const char* name;
    std::string line;  // after the document Pump.csc is in place
    int code;
    std::string err;
    std::string pumpAfter;  // "" : untouched; "-": removed; else a text it must contain
  } cases[] = {
      {.name = "check to a full disk",
       .line = "$V check Pump.csc >/dev/full",
       .code = 2,
       .err = "vorn check: I cannot write the report to standard output: No space left on device\n",
       .pumpAfter = ""},
      {.name = "JSON report with standard output closed",
       .line = "$V check --json Pump.csc >&-",
       .code = 2,
       .err = "vorn check: I cannot write the report to standard output: Bad file descriptor\n",
       .pumpAfter = ""},
      {.name = "report of a document with errors",
       .line = "$V --lang it check --strict Faults.csc >/dev/full",
       .code = 2,
       .err = "vorn check: non riesco a scrivere il rapporto sullo standard output: No space left "
              "on device\n",
       .pumpAfter = ""},
      {.name = "a reader that goes away",
       .line = "{ $V check --json Long.csc; echo $? >code; } | true",
       .code = 2,
       .err = "vorn check: I cannot write the report to standard output: Broken pipe\n",
       .pumpAfter = ""},
      {.name = "new",
       .line = "$V new Tank >/dev/full",
       .code = 1,
       .err = "vorn new: Tank.csc: the change is made, but the answer is lost: I cannot write to "
              "standard output: No space left on device\n",
       .pumpAfter = ""},
      {.name = "save",
       .line = "echo '-- new text' | $V save Pump.csc --expect " + fingerprint(kFaultDoc) + " >/dev/full",
       .code = 1,
       .err = "vorn save: Pump.csc: the change is made, but the answer is lost: I cannot write to "
              "standard output: No space left on device\n",
       .pumpAfter = "-- new text"},
      {.name = "save --remove",
       .line = "$V save Pump.csc --remove --expect " + fingerprint(kFaultDoc) + " >&-",
       .code = 1,
       .err = "vorn save: Pump.csc: the change is made, but the answer is lost: I cannot write to "
              "standard output: Bad file descriptor\n",
       .pumpAfter = "-"},
      {.name = "ratify",
       .line = "$V --lang it ratify Pump.csc g1 D-7 >/dev/full",
       .code = 1,
       .err = "vorn ratify: Pump.csc: la modifica è fatta, ma la risposta è persa: non riesco a "
              "scrivere sullo standard output: No space left on device\n",
       .pumpAfter = "STATUS RATIFIED BY D-7"},
  };
  for (const Case& c : cases) {
    testutil::ScratchDir dir("faults");
    put(dir / "Pump.csc", kFaultDoc);
    put(dir / "Faults.csc", "CSC Faults VERSION 0.1\n  nonsense\nEND\n");
    std::string longDoc = "CSC Long VERSION 0.1\n  STATUS HYPOTHESIS\n  PURPOSE \"long\"\n";
    for (int i = 0; i < 20000; ++i) longDoc += "  -- a comment line that makes the report long\n";
    put(dir / "Long.csc", longDoc + "END\n");
    const Ran r = shell(dir, c.line);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    if (c.pumpAfter.empty()) {
      EXPECT_EQ(slurp(dir / "Pump.csc"), kFaultDoc) << c.name;
    } else if (c.pumpAfter == "-") {
      EXPECT_FALSE(fs::exists(dir / "Pump.csc")) << c.name;
    } else {
      EXPECT_NE(slurp(dir / "Pump.csc").find(c.pumpAfter), std::string::npos) << c.name;
    }
  }
}

// Save reads at most 256 MiB of new text, and holds no more than that: under an address space
// limit that a reading without a bound would pass, an endless writer or one byte past the
// bound is refused as unreadable input, nothing written; a text of exactly the bound is read
// whole and judged on its bytes. Each case puts hundreds of MiB through fresh memory, which
// takes tens of seconds on a small virtual machine: it runs with the stress tests.
TEST(ToolFaultsStress, NewTextIsBoundedAt256MiB) {
#if defined(VORN_TEST_ASAN)
  const std::string limit;  // the address sanitizer reserves far more than any such limit
#else
  const std::string limit = "ulimit -v 655360 && ";  // 640 MiB: the bound, its copy, the tool
#endif
  // Bytes that are never UTF-8, so that a text read whole is refused right after the reading.
  const std::string bytes = "head -c $((256 << 20)) /dev/zero | tr '\\000' '\\377'";
  struct Case {
    const char* name;
    std::string writer;
    std::string err;
  } cases[] = {
      {.name = "endless", .writer = "yes", .err = "vorn save: I cannot read standard input\n"},
      {.name = "one byte past the bound",
       .writer = "{ " + bytes + "; echo; }",
       .err = "vorn save: I cannot read standard input\n"},
      {.name = "exactly the bound",
       .writer = bytes,
       .err = "vorn save: the text received is not valid UTF-8\n"},
  };
  for (const Case& c : cases) {
    testutil::ScratchDir dir("faults");
    const Ran r = shell(dir, "{ " + c.writer + " 2>/dev/null | (" + limit +
                                 "$V save Big.csc --expect nuovo); echo $? >code; }");
    EXPECT_EQ(r.code, 2) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().find("Big.csc"), std::string::npos) << e.path();
  }
}

// Memory that runs out ends the command with a message and a failure code, not an abort.
TEST(ToolFaults, MemoryThatRunsOutIsAMessage) {
#if defined(VORN_TEST_ASAN)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
#endif
  testutil::ScratchDir dir("faults");
  const Ran r =
      shell(dir, "{ yes 2>/dev/null | (ulimit -v 65536 && $V save Big.csc --expect nuovo); echo $? >code; }");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "vorn: out of memory: I am stopping\n");
  EXPECT_FALSE(fs::exists(dir / "Big.csc"));
}

}  // namespace
