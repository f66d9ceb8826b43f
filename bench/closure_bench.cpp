// The closing of entity compositions on generated documents. An entity with 2^40
// combinations costs only its count (target: well under a millisecond); one with 2,000 parts
// is checked in all of its 64 compositions (target: under 200 ms, growing no faster than the
// number of parts).
#include <benchmark/benchmark.h>

#include <string>

#include "check/analyze.h"
#include "check/closure.h"
#include "check/resolve.h"

namespace {

// `parts` parts joined in a ring (each uses what the next provides), `groups` VARIANT groups
// of two choices, each choice with a part of its own.
std::string ringDocument(int parts, int groups) {
  std::string doc = "ENTITY Ring VERSION 1\n  PURPOSE \"a ring of parts\"\n";
  for (int i = 0; i < parts; ++i)
    doc += "  p" + std::to_string(i) + " : Part" + std::to_string(i) + "\n";
  for (int g = 0; g < groups; ++g)
    for (const char* c : {"a", "b"})
      doc += "  VARIANT g" + std::to_string(g) + " = " + c + "\n    q" + std::to_string(g) + c +
             " : Part0\n";
  doc += "END\n";
  for (int i = 0; i < parts; ++i) {
    const std::string n = std::to_string(i);
    doc += "ENTITY Part" + n + " VERSION 1\n  PURPOSE \"p\"\n  USES C" + n + "\n  OFFERS C" +
           std::to_string((i + 1) % parts) + "\nEND\n";
  }
  return doc;
}

void run(benchmark::State& state, const std::string& doc) {
  FileResult base = analyze(doc);
  resolveCitations(base, "/nonexistent-vorn-folder/Ring.csc", {});
  for (auto _ : state) {
    state.PauseTiming();
    FileResult r = base;
    r.uses.clear();
    r.compositions.clear();
    r.absences.clear();
    state.ResumeTiming();
    closeEntity(r, 0);
    benchmark::DoNotOptimize(r);
  }
}

void closeManyParts(benchmark::State& state) {
  run(state, ringDocument(static_cast<int>(state.range(0)), 6));
}
BENCHMARK(closeManyParts)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void closeTooManyCompositions(benchmark::State& state) { run(state, ringDocument(50, 40)); }
BENCHMARK(closeTooManyCompositions)->Unit(benchmark::kMillisecond);

}  // namespace
