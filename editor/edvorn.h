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

/// The documents of the folder at one moment, as the report cache tells states apart: the
/// language the reports are in, and each document's fingerprint by name ("?" for one that
/// could not be read). `digest` is equal for two states exactly when all that is.
struct DocumentsState {
  std::string digest;
  std::string lingua;
  std::map<std::string, std::string> fingerprints;
};

/// One remembered report and what its check read.
struct RememberedReport {
  nlohmann::ordered_json report;
  std::vector<std::string> reads;  // the documents it read besides its own (documentsRead)
  bool unresolved = false;         // it names citations it could not resolve
};

/// The accepted reports of the folder in the state `state` (the empty one at the start), by
/// file name.
struct ReportCache {
  DocumentsState state;
  std::map<std::string, RememberedReport> reports;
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

/// The documents a check reads besides the document itself, as its report shows them: for
/// every name it cites, found or not (profiles included), the folder's document of that
/// name, NAME.csc; each once, in the report's order.
std::vector<std::string> documentsRead(const nlohmann::ordered_json& report);

/// The report remembered for `name` in the folder state `state`. A state other than the
/// cache's first moves the cache to it, keeping every report whose document and documents
/// read (at any depth, through the remembered reports' own reads) are unchanged and, for one
/// that names citations it could not resolve, while the list of documents is unchanged too.
/// A new language keeps none.
std::optional<nlohmann::ordered_json> daMemoria(ReportCache& cache, const DocumentsState& state,
                                                const std::string& name);

/// Remembers `report`, the check of `name` that started in the folder state whose digest is
/// `digestBefore`, when the cache is still in that state and the report describes the bytes
/// the state has for `name`. A document that changes later, while the tool checks it or
/// after, is a change of state that the next `daMemoria` weighs.
void ricorda(ReportCache& cache, const std::string& digestBefore, const std::string& name,
             const nlohmann::ordered_json& report);
