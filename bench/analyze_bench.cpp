// Throughput of the first phase (`analyze`) in lines per second, on generated documents of
// 10,000 and 100,000 lines. The rate must stay the same at both sizes: the analysis is
// linear, also for one statement that never closes.
#include <benchmark/benchmark.h>

#include <string>

#include "check/analyze.h"

namespace {

// Blocks made only of heading statements.
std::string headingDocument(std::int64_t lines) {
  std::string doc;
  for (std::int64_t n = 0; n * 6 < lines; ++n) {
    const std::string id = std::to_string(n);
    doc += "CSC Pump" + id + " VERSION 1." + id + "\n";
    doc += "  STATUS RATIFIED BY D-" + id + "\n";
    doc += "  IMPORT PROFILE Units VERSION 2\n";
    doc += "  PURPOSE \"Keeps tank " + id + " between its two levels\"\n";
    doc += "  -- checked by the plant engineer\n";
    doc += "END\n";
  }
  return doc;
}

// A bracket opened on the second line and never closed: every later line joins one statement.
std::string openBracketDocument(std::int64_t lines) {
  std::string doc = "CSC Pump VERSION 1\n  GUARANTEE g1: ALWAYS (level > 0\n";
  for (std::int64_t n = 2; n < lines; ++n) doc += "    AND level" + std::to_string(n) + " < 10\n";
  return doc;
}

void run(benchmark::State& state, const std::string& doc, std::int64_t lines) {
  for (auto _ : state) {
    FileResult r = analyze(doc);
    benchmark::DoNotOptimize(r);
  }
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}

void analyzeHeadings(benchmark::State& state) {
  const std::string doc = headingDocument(state.range(0));
  run(state, doc, state.range(0));
}
BENCHMARK(analyzeHeadings)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void analyzeOpenBracket(benchmark::State& state) {
  const std::string doc = openBracketDocument(state.range(0));
  run(state, doc, state.range(0));
}
BENCHMARK(analyzeOpenBracket)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
