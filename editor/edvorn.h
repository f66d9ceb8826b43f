// What the editor asks of the tool's check and what it accepts back: the arguments of a
// `check --json` run, the reader that accepts only the report form it knows, and the cache
// of accepted reports for one state of the folder.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

/// What the reader made of one file's check output.
struct CheckOutput {
  bool ok = false;                 // the output is an accepted report
  nlohmann::ordered_json report;   // the parsed report when `ok`; null otherwise
  int exitCode = 0;                // the tool's exit code, unchanged
  std::string forma;               // the form found, or "?"
  std::string versione;            // the compact JSON text of "versione", or "?"
  std::string message;             // why not accepted (message 6 or 7); empty when `ok`
};

/// The accepted reports of one folder state. `digest` names that state (empty at the start);
/// `reports` maps a file name to its report.
struct ReportCache {
  std::string digest;
  std::map<std::string, nlohmann::ordered_json> reports;
};

/// The block kinds whose guarantees and citations the reader requires.
inline constexpr std::array<std::string_view, 5> tipiBloccoNoti = {"CSC", "ENTITY", "BINDING",
                                                                  "VERIFICATION", "PROFILE"};

/// The check arguments for one file: "check", "--json", "--dir", ".", name. The caller puts
/// the tool's path and "--lang" with the language in front.
std::vector<std::string> argomentiCheck(const std::string& name);

/// Reads the standard output of `tool check --json ... name`, which ended with `code` (0 or
/// 1), and accepts it only as a "vorn-check" version 5 report with the parts the editor reads.
CheckOutput leggiUscita(const std::string& tool, const std::string& name,
                        const std::string& output, int code);

/// The report cached for `name` in the folder state `digest`; a new digest empties the cache
/// first.
std::optional<nlohmann::ordered_json> daMemoria(ReportCache& cache, const std::string& digest,
                                                const std::string& name);

/// Stores a copy of `report` under `name`, but only when the folder did not change while the
/// tool ran (`digestNow` equals `digestBefore`) and the cache still belongs to that state.
void ricorda(ReportCache& cache, const std::string& digestNow, const std::string& digestBefore,
             const std::string& name, const nlohmann::ordered_json& report);
