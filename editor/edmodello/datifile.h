// What the cards of one document read from its check report, gathered once per file so
// that each card line does not walk the file's lists again.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edazioni/rapporto.h"

#include "edmodello/cita.h"

/// One error of the report located on a line.
struct ErroreBlocco {
  std::int64_t riga = 0;
  std::string codice;
  std::string messaggio;
};

/// The errors of the report whose line lies in da..a, in report order.
std::vector<ErroreBlocco> erroriIn(const Json& report, std::int64_t da,
                                   std::int64_t a);

struct DatiFile {
  /// Throws ReportError when a list the cards walk is missing or not an array. The
  /// report must outlive this object.
  explicit DatiFile(const Json& report);

  const Json* report;
  std::vector<std::pair<std::int64_t, const Json*>> righe;  // the report's lines and their "n"
  bool righeInOrdine = true;  // line n is element n - 1, as the tool writes them
  std::vector<std::string_view> testi;      // line n at index n - 1, views into the report
  Json blocca;            // why the file cannot be approved, in the current language
  std::set<std::int64_t> dettagliPendenti;  // lines of DEFINEs and SCENARIOs pending approval
  std::map<std::int64_t, std::string> nonRiconosciute;  // line -> the last reason given for it
  IndiceCitazioni citazioni;
};
