// The call log: its place, one header, one row per call, private, and never fatal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <tuple>

#include "llm/log.h"
#include "standin.h"

namespace fs = std::filesystem;

namespace {

using testutil::EnvGuard;
using testutil::slurp;
using testutil::StandIn;

// Checks writeRegistry and registryPath against real files, folders, links and pipes under a
// scratch folder. A test sets VORN_REGISTRO, XDG_STATE_HOME or HOME before the call, since the
// environment is the only way it says where the log goes. It then compares the file's bytes and
// modes, what writeRegistry printed on standard error, and what stood there before. The expected
// bytes come from the header below and from row(), so a change of columns must be made in both.
const std::string kHeader =
    "data\tfornitore\tlimite_s\tdurata_ms\tesito\tbyte_richiesta\tbyte_risposta\tfile\n";

// All values but the file and the outcome are fixed, so expected lines can be spelled out in full
// and a row can be rebuilt from its file name alone, as ParallelRunsShareOneHeader does.
RegistryRow row(const std::string& file, const std::string& esito = "risposta") {
  return {.data = "2026-03-07T09:05:00+01:00",
          .fornitore = "claude:sonnet",
          .limiteS = 120,
          .durataMs = 1534,
          .esito = esito,
          .byteRichiesta = 2048,
          .byteRisposta = 977,
          .file = file};
}

TEST(CallLog, PlaceFromTheEnvironment) {
  // An empty VORN_REGISTRO counts as unset, while a relative one is taken as it stands.
  // XDG_STATE_HOME counts only when absolute: "relative" and "" both fall back to /h/.local/state,
  // and "/s/" gives no doubled slash.
  struct Case {
    const char* registro;
    const char* state;
    const char* home;
    std::string path;
  } cases[] = {
      {.registro = "rel/log.tsv", .state = "/s", .home = "/h", .path = "rel/log.tsv"},
      {.registro = "", .state = "/s", .home = "/h", .path = "/s/vorn/chiamate.tsv"},
      {.registro = nullptr, .state = "/s/", .home = "/h", .path = "/s/vorn/chiamate.tsv"},
      {.registro = nullptr,
       .state = "relative",
       .home = "/h",
       .path = "/h/.local/state/vorn/chiamate.tsv"},
      {.registro = nullptr, .state = "", .home = "/h", .path = "/h/.local/state/vorn/chiamate.tsv"},
  };
  for (const Case& c : cases) {
    EnvGuard env;
    env.set("VORN_REGISTRO", c.registro);
    env.set("XDG_STATE_HOME", c.state);
    env.set("HOME", c.home);
    // registro may be null, and a null char pointer must not be streamed; state is never null in
    // this table.
    EXPECT_EQ(registryPath(), c.path) << (c.registro ? c.registro : "(unset)") << " " << c.state;
  }
}

TEST(CallLog, HeaderOnceThenOneRowPerCallInAPrivateFile) {
  StandIn s;
  // Neither "new" nor "deeper" exists yet, so the first write has to make both folders.
  const fs::path log = s.root / "new" / "deeper" / "chiamate.tsv";
  s.env.set("VORN_REGISTRO", log.string());
  writeRegistry(row("a.csc"));
  writeRegistry(row("we\tird\r\nname.csc", "codice_137"));
  EXPECT_EQ(
      slurp(log),
      kHeader +
          "2026-03-07T09:05:00+01:00\tclaude:sonnet\t120\t1534\trisposta\t2048\t977\ta.csc\n" +
          "2026-03-07T09:05:00+01:00\tclaude:sonnet\t120\t1534\tcodice_137\t2048\t977\twe?ird??"
          "name.csc\n");
  struct stat st;
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The folders made for the log are the user's only, whatever the umask.
TEST(CallLog, NewFoldersArePrivate) {
  // A plain mkdir with mode 0777 would give 0755, 0700 and 0777 under these three masks, so only
  // folders given 0700 explicitly pass every turn.
  for (mode_t umask : {022, 077, 0}) {
    StandIn s;
    const fs::path log = s.root / "state" / "vorn" / "chiamate.tsv";
    s.env.set("VORN_REGISTRO", log.string());
    // The mask belongs to the whole process, so it is put back right after the call, before an
    // ASSERT can leave the test.
    const mode_t before = ::umask(umask);
    writeRegistry(row("a.csc"));
    ::umask(before);
    for (const fs::path& folder : {log.parent_path(), log.parent_path().parent_path()}) {
      struct stat st;
      ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << folder << " umask " << umask;
    }
    EXPECT_EQ(slurp(log).substr(0, kHeader.size()), kHeader);
  }
}

// A symbolic link at the log's place, named by VORN_REGISTRO or found at the usual place, is
// refused: the row is written nowhere, and what the link points to stays as it was.
TEST(CallLog, ALinkAtTheLogsPlaceIsNotFollowed) {
  StandIn s;
  testutil::put(s.root / "target", "mine\n");
  const fs::path usual = s.root / "home" / ".local" / "state" / "vorn" / "chiamate.tsv";
  fs::create_directories(usual.parent_path());
  // With mode 0700 the folder itself is acceptable, so the refusal in the first case can come only
  // from the link inside it.
  fs::permissions(usual.parent_path(), fs::perms::owner_all);
  fs::create_symlink(s.root / "target", usual);
  fs::create_symlink(s.root / "target", s.root / "given.tsv");
  // Opening through this link with permission to create would make "nowhere"; the last check of
  // the test looks for exactly that.
  fs::create_symlink(s.root / "nowhere", s.root / "dangling.tsv");
  struct Case {
    const char* registro;  // nullptr: the usual place
    fs::path home;
  } cases[] = {
      {.registro = nullptr, .home = s.root / "home"},
      {.registro = "given.tsv", .home = {}},
      {.registro = "dangling.tsv", .home = {}},
  };
  for (const Case& c : cases) {
    s.env.set("VORN_REGISTRO", c.registro ? (s.root / c.registro).string() : "");
    // HOME decides the place only in the first case; the other two name the log outright.
    s.env.set("HOME", c.home.empty() ? s.root.string() : c.home.string());
    testing::internal::CaptureStderr();
    writeRegistry(row("a.csc"));
    // The reason is the system's text for ELOOP, the error that open gives under O_NOFOLLOW when
    // the last part of the path is a link.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vorn refine: call log not written: Too many levels of symbolic links\n")
        << (c.registro ? c.registro : "usual");
  }
  EXPECT_EQ(slurp(s.root / "target"), "mine\n");
  EXPECT_FALSE(fs::exists(s.root / "nowhere"));
}

// The log's own folder (vorn/ in the state folder) is used only when the folder held is the
// user's alone: his, mode 0700, not reached through a link. Else the row is written nowhere,
// and what stands there (and where a link leads) stays as it was, its mode too. The folders
// above it are the user's and are taken as they are.
TEST(CallLog, ItsOwnFolderOnlyWhenItIsTheUsersAlone) {
  StandIn s;
  const fs::path elsewhere = s.root / "elsewhere";
  fs::create_directory(elsewhere);
  // The link's goal is itself private, so the Link cases fail for being links and not for the mode
  // of what they reach.
  fs::permissions(elsewhere, fs::perms::owner_all);
  fs::create_directories(s.root / "real-state");
  const bool root = ::geteuid() == 0;
  // What stands at vorn/ before the call. LinkAbove puts the link one level higher, at the state
  // folder, and leaves vorn/ missing.
  enum class Shape { Missing, Folder, Link, Dangling, File, LinkAbove };
  struct Case {
    const char* name;
    bool xdg;  // the state folder named by XDG_STATE_HOME, else the one in HOME
    Shape shape;
    unsigned mode;  // the folder's, for Folder
    bool others;    // the folder is another user's (as root only)
    bool written;
  } cases[] = {
      {.name = "missing", .xdg = false, .shape = Shape::Missing, .mode = 0, .others = false, .written = true},
      {.name = "private", .xdg = false, .shape = Shape::Folder, .mode = 0700, .others = false, .written = true},
      {.name = "the state folder a link", .xdg = false, .shape = Shape::LinkAbove, .mode = 0, .others = false, .written = true},
      {.name = "others may enter", .xdg = false, .shape = Shape::Folder, .mode = 0755, .others = false, .written = false},
      {.name = "the group may enter", .xdg = true, .shape = Shape::Folder, .mode = 0710, .others = false, .written = false},
      {.name = "a link to a private folder", .xdg = false, .shape = Shape::Link, .mode = 0, .others = false, .written = false},
      {.name = "a link to a private folder, in XDG_STATE_HOME", .xdg = true, .shape = Shape::Link, .mode = 0, .others = false, .written = false},
      {.name = "a link to nothing", .xdg = false, .shape = Shape::Dangling, .mode = 0, .others = false, .written = false},
      {.name = "a file", .xdg = false, .shape = Shape::File, .mode = 0, .others = false, .written = false},
      {.name = "another user's, private", .xdg = true, .shape = Shape::Folder, .mode = 0700, .others = true, .written = false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Giving a folder to another user needs root, so this case is skipped for everyone else.
    if (c.others && !root) continue;
    // The counter is raised while home is built and then reused for state, so the first case gets
    // home1 and state1. Separate trees keep one case's leftovers from the next.
    const fs::path home = s.root / ("home" + std::to_string(++n)), state = s.root / ("state" + std::to_string(n));
    const fs::path above = c.xdg ? state : home / ".local" / "state", own = above / "vorn";
    if (c.shape == Shape::LinkAbove) {
      // Only the parent is made here, because the link needs the name of the state folder to be
      // free.
      fs::create_directories(home / ".local");
      fs::create_directory_symlink(s.root / "real-state", above);
    } else {
      fs::create_directories(above);
    }
    const std::string gone = (s.root / ("nowhere" + std::to_string(n))).string();
    switch (c.shape) {
      case Shape::Folder:
        fs::create_directory(own);
        // The mode is set by chmod since the one given at creation is cut by the umask.
        ASSERT_EQ(::chmod(own.c_str(), c.mode), 0);
        if (c.others) {
          // Root could write here regardless of owner and mode, so the refusal must come from
          // comparing the owner.
          ASSERT_EQ(::chown(own.c_str(), 4242, 4242), 0);
        }
        break;
      case Shape::Link:
        fs::create_directory_symlink(elsewhere, own);
        break;
      case Shape::Dangling:
        fs::create_directory_symlink(gone, own);
        break;
      case Shape::File:
        testutil::put(own, "mine\n");
        break;
      case Shape::Missing:
      case Shape::LinkAbove:
        break;
    }
    struct stat before;
    // lstat looks at the link itself, so a dangling one also counts as standing. "before" is
    // filled only when this succeeds, and it is read only for refused cases, where something
    // always stands.
    const bool stood = ::lstat(own.c_str(), &before) == 0;
    s.env.set("VORN_REGISTRO", nullptr);
    s.env.set("XDG_STATE_HOME", c.xdg ? state.string() : "");
    s.env.set("HOME", home.string());
    testing::internal::CaptureStderr();
    writeRegistry(row("a.csc"));
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.written) {
      EXPECT_EQ(said, "") << c.name;
      EXPECT_EQ(slurp(own / "chiamate.tsv").substr(0, kHeader.size()), kHeader) << c.name;
      struct stat st;
      ASSERT_EQ(::stat(own.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
    } else {
      // A wrong mode, a wrong owner, a link and a plain file all share this one message, which
      // names the vorn folder and not the log in it.
      EXPECT_EQ(said, "vorn refine: call log not written: " + own.string() +
                          " is not a folder of yours alone: it must be yours, with mode 0700, and "
                          "not a symbolic link\n")
          << c.name;
      struct stat after;
      ASSERT_EQ(::lstat(own.c_str(), &after), 0) << c.name;
      EXPECT_TRUE(stood) << c.name;
      // The same inode shows the entry was not replaced, the same mode that it was not tightened
      // to 0700, and the same owner that it was not taken over.
      EXPECT_EQ(std::tie(after.st_ino, after.st_mode, after.st_uid),
                std::tie(before.st_ino, before.st_mode, before.st_uid))
          << c.name;
      // symlink_status does not follow the last part, so even a dangling link left at the log's
      // name would be noticed. Where vorn is a plain file, the lookup finds nothing, which passes
      // too.
      EXPECT_FALSE(fs::exists(fs::symlink_status(own / "chiamate.tsv"))) << c.name;
      EXPECT_FALSE(fs::exists(gone)) << c.name;
    }
  }
  // Both Link cases lead here, so a row written through either link would show up.
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The log is written only as a plain file with one name, in its own folder or where
// VORN_REGISTRO names it: a second name of another file of the user's gets no line, nor does a
// named pipe, read or not, and nothing waits on it. The row is written nowhere, and why is said.
TEST(CallLog, OnlyAPlainFileWithOneNameTakesTheRow) {
  StandIn s;
  const fs::path own = s.root / "home" / ".local" / "state" / "vorn";
  fs::create_directories(own);
  fs::permissions(own, fs::perms::owner_all);
  testutil::put(s.root / "shared.txt", "mine\n");
  // The two pipes differ for a writer: without a reader, a blocking open would hang and a
  // non-blocking one fails, while with a reader the open succeeds and the kind must be found
  // otherwise.
  enum class Shape { HardLink, Fifo, ReadFifo };
  struct Case {
    const char* name;
    bool usual;  // at the usual place, else where VORN_REGISTRO names it
    Shape shape;
    const char* kind;
  } cases[] = {
      {.name = "a second name, at the usual place", .usual = true, .shape = Shape::HardLink, .kind = "a file with more than one name (a hard link)"},
      {.name = "a named pipe, at the usual place", .usual = true, .shape = Shape::Fifo, .kind = "a named pipe"},
      {.name = "a named pipe someone reads, at the usual place", .usual = true, .shape = Shape::ReadFifo, .kind = "a named pipe"},
      {.name = "a second name, named", .usual = false, .shape = Shape::HardLink, .kind = "a file with more than one name (a hard link)"},
      {.name = "a named pipe someone reads, named", .usual = false, .shape = Shape::ReadFifo, .kind = "a named pipe"},
  };
  for (const Case& c : cases) {
    const fs::path log = c.usual ? own / "chiamate.tsv" : s.root / "given.tsv";
    // Cases share the two log places, so the earlier entry goes first. Removing a hard link drops
    // only that name, and shared.txt keeps its content.
    fs::remove(log);
    int reader = -1;
    if (c.shape == Shape::HardLink) {
      ASSERT_EQ(::link((s.root / "shared.txt").c_str(), log.c_str()), 0);
    } else {
      ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
      // O_NONBLOCK lets the read end open at once although no writer exists.
      if (c.shape == Shape::ReadFifo) reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    s.env.set("VORN_REGISTRO", c.usual ? "" : log.c_str());
    s.env.set("XDG_STATE_HOME", "");
    s.env.set("HOME", (s.root / "home").string());
    testing::internal::CaptureStderr();
    writeRegistry(row("a.csc"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vorn refine: call log not written: " + log.string() + " is " + c.kind +
                  ": the call log is written only to a plain file with one name\n")
        << c.name;
    if (reader >= 0) {
      char got[16];
      // Zero means the pipe is empty and no write end is open: a written row would give a positive
      // count, and a writer still holding the pipe would give -1.
      EXPECT_EQ(::read(reader, got, sizeof got), 0) << c.name;
      ::close(reader);
    }
    EXPECT_EQ(slurp(s.root / "shared.txt"), "mine\n") << c.name;
  }
}

TEST(CallLog, ParallelRunsShareOneHeader) {
  StandIn s;
  const fs::path log = s.root / "shared.tsv";
  s.env.set("VORN_REGISTRO", log.string());
  constexpr int kRuns = 16, kRows = 25;
  // Every run waits at the gate until all are started, so their first rows race.
  int gate[2];
  // Nothing is ever written to the pipe. A read on it ends with 0 once every copy of the write end
  // is closed, which happens when the parent closes the last one after starting all runs.
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> runs;
  for (int p = 0; p < kRuns; ++p) {
    pid_t child = ::fork();
    // The child must close its own copy of the write end, or the gate would never open, and it
    // leaves by _exit so that it does not go on to run the parent's checks and cleanup.
    if (child == 0) {
      ::close(gate[1]);
      char c;
      if (::read(gate[0], &c, 1) != 0) ::_exit(1);
      for (int i = 0; i < kRows; ++i) writeRegistry(row("doc" + std::to_string(p) + ".csc"));
      ::_exit(0);
    }
    runs.push_back(child);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  // All runs must have ended before the log is read, or rows could still be on their way.
  for (pid_t child : runs) ::waitpid(child, nullptr, 0);
  std::istringstream lines(slurp(log));
  std::string line;
  int headers = 0, rows = 0;
  while (std::getline(lines, line)) {
    if (line + "\n" == kHeader)
      ++headers;
    else if (line + "\n" == registryLine(row(line.substr(line.rfind('\t') + 1))))
      ++rows;
  }
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(rows, kRuns * kRows);
}

TEST(CallLog, AnUnwritableLogIsReportedAndNothingElse) {
  StandIn s;
  testutil::put(s.root / "file", "x");
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {.path = s.root.string(), .reason = "Is a directory"},
      {.path = (s.root / "file" / "log.tsv").string(), .reason = "Not a directory"},
  };
  for (const Case& c : cases) {
    s.env.set("VORN_REGISTRO", c.path);
    testing::internal::CaptureStderr();
    writeRegistry(row("a.csc"));
    // The whole of standard error is compared, so one line is all a failed write may print, and
    // the loop going on shows that the call returned.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vorn refine: call log not written: " + c.reason + "\n");
  }
}

}  // namespace
