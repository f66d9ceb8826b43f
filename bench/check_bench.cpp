// Analysis of a generated CSC document of about 10,000 lines that uses every CSC statement,
// with long DETAILS chains and circles (target: well under 100 ms per document).
#include <benchmark/benchmark.h>

#include <string>

#include "check/analyze.h"

namespace {

// A group adds nine lines and the fixed text seven, so 1,100 groups make 9,907 lines. Every name
// carries its group's number, which keeps the names distinct as the document grows.
std::string makeDocument(int groups) {
  std::string doc = "CSC Big VERSION 1\n  STATUS HYPOTHESIS\n  PURPOSE \"a large component\"\n";
  doc += "  TYPE Zone := {North, South}\n  EVENT IN Go(zone: Zone)\n  CAPABILITY Run\n";
  for (int i = 0; i < groups; ++i) {
    const std::string n = std::to_string(i);
    // Group 0 details the last group and every other group the one before it, so the d, g and c
    // names each form one circle through all groups. With three groups, d0 details d2, d2 details
    // d1 and d1 details d0.
    const std::string prev = std::to_string(i == 0 ? groups - 1 : i - 1);
    doc += "  STATE s" + n + "[Zone]: Integer [0 .. 9] INITIAL 1\n";
    doc += "  DEFINE d" + n + " DETAILS d" + prev + " := s" + n + "[North] > 2\n";
    doc += "  GUARANTEE g" + n + " DETAILS g" + prev + ": ALWAYS d" + n + "\n";
    doc += "  ASSUME a" + n + ": VERBAL \"the pipe " + n + " is full\"\n";
    doc += "    VERIFY BY INSPECTION \"a look\"\n";
    doc +=
        "  SCENARIO c" + n + " DETAILS c" + prev + " GIVEN s" + n + "[South] = 3 EXPECT ADMITTED\n";
    doc += "  @0 s Go(zone: North), requested(Run)\n";
    doc += "  REPEAT 1..3 EVERY 10 s\n";
    doc += "  @1 s s" + n + "[North] = 4, accepted(Run)\n";
  }
  doc += "END\n";
  return doc;
}

void analyzeCscDocument(benchmark::State& state) {
  const std::string doc = makeDocument(1100);  // about 10,000 lines
  for (auto _ : state) {
    FileResult r = analyze(doc);
    benchmark::DoNotOptimize(r);
  }
  // Bytes of all iterations together, which the library turns into a rate; building the document
  // stays outside the timed loop.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(analyzeCscDocument)->Unit(benchmark::kMillisecond);

}  // namespace
