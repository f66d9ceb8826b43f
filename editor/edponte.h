// The host side of the page bridge, without the window: reading the bound functions' calls,
// the script of an evaluation with an answer, and the table of answers still awaited.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "edfin.h"

/// The names of the page's bound host functions.
inline constexpr const char* kFnPost = "__kivPost";
inline constexpr const char* kFnPronta = "__kivPronta";
inline constexpr const char* kFnRisp = "__kivRisp";

/// The parsed argument array of a bound call; text that is not JSON gives an empty array.
nlohmann::json elementi(std::string_view request);

/// The page message that a __kivPost call carries: its one argument, when that is a string.
std::optional<std::string> testoMessaggio(const nlohmann::json& args);

/// The script that runs `code`, then reports through __kivRisp(id, ...) the value of `expr`
/// (status 1), no value when `expr` is empty (status 2), or what `code` threw (status 0).
std::string codiceValuta(std::uint64_t id, std::string_view code, std::string_view expr);

/// Evaluations waiting for their answer, by id; ids count up from 1.
class Risposte {
 public:
  /// Registers an evaluation and returns its id.
  std::uint64_t attendi(Host::Risposta risposta);

  /// Hands the arguments of a __kivRisp call to the evaluation they answer, once: an id that
  /// is unknown, already answered or not an integer is ignored.
  void arriva(const nlohmann::json& args);

  std::size_t inAttesa() const { return rispInCorso_.size(); }

 private:
  std::uint64_t numRisposta_ = 0;
  std::unordered_map<std::uint64_t, Host::Risposta> rispInCorso_;
};
