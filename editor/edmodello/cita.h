// What a line of a block cites, as the tool recorded it in the check report.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "edazioni/rapporto.h"

/// The report's unchecked citations and unrecognised-line reasons, by line, so that a
/// card asks for each of its lines without walking the file's lists again.
class IndiceCitazioni {
 public:
  /// Throws ReportError when "rapporto" or its "non_controllate" or "non_riconosciute"
  /// is missing or not an array.
  explicit IndiceCitazioni(const Json& report);

  /// The first "non_controllate" element on line n, or nullptr.
  const Json* nonControllata(std::int64_t n) const;
  /// The last non-empty reason "non_riconosciute" gives for line n, or "".
  std::string motivoNonRiconosciuta(std::int64_t n) const;

 private:
  std::map<std::int64_t, const Json*> nonControllate_;
  std::map<std::int64_t, std::string> motivi_;
};

/// A block's found citations of an import, a bound connector or a USING, by line, so that a
/// card does not walk the block's citations for each of its lines.
class BlockCitations {
 public:
  /// Throws ReportError when the block's "citazioni" is missing or not an array.
  explicit BlockCitations(const Json& block);
  /// The first such citation on line n, or nullptr.
  const Json* atLine(std::int64_t n) const;

 private:
  std::unordered_map<std::int64_t, const Json*> byLine_;
};

/// The citation object of line n of the block, or null when the line cites nothing.
Json citaRiga(const Json& report, const Json& block, std::int64_t n);
Json citaRiga(const IndiceCitazioni& indice, const BlockCitations& block, std::int64_t n);
