// Running the model program `claude` for one call: found by our own search, started with an
// argument list in a private work folder and in a process group of its own, fed the request on
// its standard input, read with caps on its output streams, and stopped as a whole group at the
// time limit, on Ctrl+C and at the end. The only code of refine that touches processes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys_child.h"

/// How one run of the model program went.
enum class ProviderOutcome : std::uint8_t {
  Ok = 0,           // ended by itself with exit code 0 (the output may still be anything)
  NotStarted = 1,   // pipes, process or program start failed; the reason in errorText
  NotFound = 2,     // no `claude` where it was searched
  TimedOut = 3,     // the time limit was reached; the program was stopped
  Interrupted = 4,  // Ctrl+C; the program was stopped
  Failed = 5,       // ended by itself with a non-zero exit code
  TooLong = 6,      // standard output grew beyond 1 MiB; the program was stopped
};

/// Standard output keeps one byte more than 1 MiB, which is enough to know it was too long.
constexpr std::size_t kProviderOutMax = 1048576;
constexpr std::size_t kProviderOutCap = kProviderOutMax + 1;
constexpr std::size_t kProviderErrCap = 65536;

struct ProviderResult {
  ProviderOutcome outcome = ProviderOutcome::Ok;
  std::string out;             // standard output as received, at most kProviderOutCap bytes
  std::string err;             // the first kProviderErrCap bytes of standard error
  std::int64_t exitCode = 0;   // 128 + signal after a death by signal; 0 when never started
  std::string errorText;       // NotStarted: the system's reason
  std::string searched;        // NotFound: where `claude` was looked for
  std::int64_t elapsedMs = 0;  // from just before the start to the end; 0 when nothing started
};

/// The model a refine run asks for, chosen with --modello.
enum class ModelChoice : std::uint8_t { Fast, Accurate };

/// The word of a model choice in options, messages, round files and JSON lines: "veloce" or
/// "accurato".
std::string_view modelWord(ModelChoice model);
/// The choice a word stands for; nothing for any other word.
std::optional<ModelChoice> modelOfWord(std::string_view word);
/// The model program's name of the model: "sonnet" for the fast one, "opus" for the accurate.
std::string modelId(ModelChoice model);
/// The nine arguments of the model program for a model choice, "claude" first.
std::vector<std::string> providerVector(ModelChoice model);
/// The file name of the program an argument list runs ("claude").
std::string providerName(const std::vector<std::string>& argv);

/// $HOME/.local/bin/claude, or empty when the home folder is unknown; not checked here.
std::string standardClaude();
/// The absolute path of the first regular executable file named `claude` in an absolute PATH
/// entry, else standardClaude when it is one; empty when there is none.
std::string findClaude();
/// Where findClaude looks, for the "not found" message: "PATH" and the standard place.
std::string claudeSearched();

/// A new private work folder for one call, held by `hold` so that no sweep takes it while the
/// call lives; empty when none could be made.
std::string makeWorkDir(FolderHold& hold);
/// Removes the work folder held and everything in it, never following links, its mark last;
/// failures are ignored.
void removeWorkDir(FolderHold& hold);

/// From now on Ctrl+C only raises the flag that `interrupted` answers.
void installSigint();
/// Whether Ctrl+C was pressed since installSigint (never cleared).
bool interrupted();

/// Runs the program of `argv` (its first element is always "claude") in `workDir` with
/// `request` on its standard input and a time limit of `seconds`. Never throws and prints
/// nothing: every failure is an outcome. Nothing the program started outlives the call, nor
/// this process: a guardian process between us and the program ends it all when either ends,
/// and what the guardian leaves comes back to this process (a child subreaper during the call)
/// and is killed at the end too. No other child may be started meanwhile, since every child
/// that appears during the call is taken for one of the program's.
ProviderResult callProvider(const std::vector<std::string>& argv, std::string_view request,
                            std::int64_t seconds, const std::string& workDir);
