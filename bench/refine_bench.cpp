// Judging a model's answer of 20 proposals against an ENTITY of about 5,000 lines whose folder
// holds 49 more documents that it uses or offers: every proposal costs a full check of a copy,
// citations included (target: a whole judging, from prepare on, under a second).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "refine/judge.h"
#include "refine/request.h"
#include "testi.h"

namespace {

constexpr int kOthers = 49;
constexpr int kGuarantees = 2480;  // two lines each

void put(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::string cscDoc(int k) {
  const std::string n = std::to_string(k);
  std::string doc = "CSC Part" + n + " VERSION 1\n  STATUS HYPOTHESIS\n  PURPOSE \"part " + n +
                    "\"\n  EVENT OUT done(count: Integer [0 .. 9])\n  STATE busy : Boolean "
                    "INITIAL false\n";
  for (int g = 0; g < 40; ++g)
    doc += "  GUARANTEE g" + std::to_string(g) + ": VERBAL \"it answers " + std::to_string(g) +
           "\"\n    VERIFY BY JUDGEMENT \"look\"\n";
  return doc + "END\n";
}

std::string entityDoc() {
  std::string doc = "ENTITY Plant VERSION 1\n  PURPOSE \"the whole plant\"\n";
  for (int k = 0; k < kOthers; ++k)
    doc += std::string(k % 2 ? "  USES Part" : "  OFFERS Part") + std::to_string(k) + "\n";
  for (int g = 0; g < kGuarantees; ++g) {
    const std::string n = std::to_string(g);
    if (g % 4 == 0)
      doc += "  GUARANTEE e" + n + ": VERBAL \"the plant answers " + n + "\"\n";
    else
      doc += "  GUARANTEE e" + n + " DETAILS e" + std::to_string(g - g % 4) +
             ": VERBAL \"the plant answers " + n + " in detail\"\n";
    doc += "    VERIFY BY JUDGEMENT \"look at the plant\"\n";
  }
  return doc + "END\n";
}

class Folder {
 public:
  Folder() {
    char tmpl[] = "/tmp/vorn-refine-bench-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    for (int k = 0; k < kOthers; ++k) put(root_ / ("Part" + std::to_string(k) + ".csc"), cscDoc(k));
    put(root_ / "Plant.csc", entityDoc());
  }
  ~Folder() { std::filesystem::remove_all(root_); }
  std::string plant() const { return (root_ / "Plant.csc").string(); }

 private:
  std::filesystem::path root_;
};

RefineAnswer twentyProposals() {
  RefineAnswer answer;
  for (int k = 0; k < 20; ++k)
    answer.proposte.push_back({"GUARANTEE", "n" + std::to_string(k), "e" + std::to_string(k * 100),
                               "the plant answers within a second", "JUDGEMENT", "a stopwatch"});
  return answer;
}

// A whole run's judging: prepare (the full check, every other document read once) and the
// judging of the answer, each proposal on a copy checked in full.
void judgeTwentyProposals(benchmark::State& state) {
  lingua = Lang::English;
  const Folder folder;
  const RefineAnswer answer = twentyProposals();
  for (auto _ : state) {
    auto setup = prepare(DocumentPlace(folder.plant()), false, "", Lang::English);
    if (!setup) state.SkipWithError(setup.refusal().message.c_str());
    const Verdicts v = filterAll(setup->judging(), answer);
    if (v.refused() != 0) state.SkipWithError("a proposal was refused");
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(judgeTwentyProposals)->Unit(benchmark::kMillisecond);

// The judging alone, once the run has read the other documents (as later steps of a run do).
void judgeTwentyProposalsAgain(benchmark::State& state) {
  lingua = Lang::English;
  const Folder folder;
  const RefineAnswer answer = twentyProposals();
  auto setup = prepare(DocumentPlace(folder.plant()), false, "", Lang::English);
  if (!setup) state.SkipWithError(setup.refusal().message.c_str());
  for (auto _ : state) {
    const Verdicts v = filterAll(setup->judging(), answer);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(judgeTwentyProposalsAgain)->Unit(benchmark::kMillisecond);

// For comparison: the same judging when every full check reads the other documents again.
void judgeTwentyProposalsRereading(benchmark::State& state) {
  lingua = Lang::English;
  const Folder folder;
  const RefineAnswer answer = twentyProposals();
  auto setup = prepare(DocumentPlace(folder.plant()), false, "", Lang::English);
  if (!setup) state.SkipWithError(setup.refusal().message.c_str());
  const SearchContext rereading{setup->context.file, setup->context.dirs, nullptr};
  for (auto _ : state) {
    const Verdicts v = filterAll({rereading, setup->source, setup->result, setup->block}, answer);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(judgeTwentyProposalsRereading)->Unit(benchmark::kMillisecond);

}  // namespace
