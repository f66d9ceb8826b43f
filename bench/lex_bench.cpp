// Lexing throughput on a generated document of about 10 MB (target: 100 MB/s or more).
#include <benchmark/benchmark.h>

#include <string>

#include "lex.h"

namespace {

// A document of many blocks mixing what real ones hold: keywords, names with '-', numbers,
// signed numbers, strings over several lines, comments, symbols and accented letters.
std::string makeDocument(std::size_t bytes) {
  std::string doc;
  doc.reserve(bytes + 1024);
  for (int n = 0; doc.size() < bytes; ++n) {
    const std::string id = std::to_string(n);
    doc += "CSC Pompa_" + id + " VERSION 1." + id + "\n";
    doc += "  STATUS HYPOTHESIS -- not ratified yet\n";
    doc += "  PURPOSE \"Keeps the level of tank " + id + "\n    between the two bounds.\"\n";
    doc += "  STATE livello-" + id + ": Integer := -" + id + "\n";
    doc += "  EVENT IN richiesta(quantità: Decimal, priorità: Integer)\n";
    doc += "  DEFINE pieno := livello-" + id + " >= 100.5 AND NOT (vuoto OR x <> y)\n";
    doc += "  GUARANTEE ALWAYS richiesta.accepted -> EVENTUALLY WITHIN 5 s livello-" + id +
           " <= 3..7\n";
    doc += "  SCENARIO avvio_" + id + ": GIVEN stato = [1, 2, 3] EXPECT risposta{a: -1.25}\n";
    doc += "END\n\n";
  }
  return doc;
}

void lexDocument(benchmark::State& state) {
  const std::string doc = makeDocument(10u << 20);
  std::size_t tokens = 0;
  for (auto _ : state) {
    LexResult r = lex(doc);
    tokens = r.tokens.size();
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(lexDocument)->Unit(benchmark::kMillisecond);

}  // namespace
