// What the commands share on their command line: the argument list, the refusal that ends a
// command without its work done, the loading of the document and the check of --dir folders.
// Helpers answer a refusal as a value; only a command function and `main` end the process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class DocumentPlace;

using Args = std::vector<std::string>;

/// Why a command stops without doing its work: the text for standard error and the exit code.
struct Refusal {
  std::string message;
  int code = 1;
};

/// A value, or the refusal that stands in its place.
template <typename T>
class Refusable {
 public:
  Refusable(T value) : v_(std::move(value)) {}
  Refusable(Refusal refusal) : v_(std::move(refusal)) {}
  explicit operator bool() const { return v_.index() == 0; }
  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  const Refusal& refusal() const { return std::get<1>(v_); }

 private:
  std::variant<T, Refusal> v_;
};

/// Writes `message` and a line feed to standard error and ends the process with `code`.
[[noreturn]] void die(const std::string& message, int code);
[[noreturn]] void die(const Refusal& refusal);
/// Writes a check's report on standard output and ends the process with `code`; a report
/// that cannot be written whole is said on standard error instead, exit code 2.
[[noreturn]] void finishReport(const std::string& command, std::string_view report, int code);
/// Writes one piece of a report written as it is produced; dies as finishReport does when
/// it cannot. finishReport ends it.
void writeReportPiece(const std::string& command, std::string_view piece);
/// Writes the answer of a command that changed `file` and ends the process with 0; an answer
/// that cannot be written whole is said on standard error instead, exit code 1 (the change
/// stays made). `afterward`, when given, runs once the answer is out or lost: the last step of
/// a change whose trace must outlast its answer.
[[noreturn]] void finishAnswer(const std::string& command, const std::string& file,
                               std::string_view answer,
                               const std::function<void()>& afterward = {});
/// The value, or the refusal written and the process ended: for command functions only.
template <typename T>
T orDie(Refusable<T> r) {
  if (!r) die(r.refusal());
  return std::move(*r);
}

/// Nothing when `path` names a file that exists and is a regular file; else the refusal (2).
std::optional<Refusal> checkFileArg(const std::string& command, const std::string& path);
/// The whole file as bytes, valid UTF-8; else the refusal (exit code 2).
Refusable<std::string> loadSource(const std::string& command, const std::string& path);
/// As loadSource, for a document a command writes: read from its real file in the folder held,
/// where the command found it.
Refusable<std::string> loadSource(const std::string& command, const DocumentPlace& place);
/// Nothing when `folder` exists, is a folder and can be listed; else the refusal (2).
std::optional<Refusal> checkDirArg(const std::string& command, const std::string& folder);
