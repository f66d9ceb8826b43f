/*
 * Checks that names cited in one source text are looked up in other files only when a search
 * context is supplied, and that finishing those lookups twice changes nothing. The fixture writes
 * two small files to a scratch folder, and its tests run the same two-block text through
 * analyzeFull, or through analyze and then finishAll. A separate test covers two small helpers on
 * symbol kinds and types and touches no files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "check/analyze.h"
#include "check/resolve.h"
#include "check/second.h"
#include "test_util.h"
#include "testi.h"

namespace fs = std::filesystem;

namespace {

// Block 0 cites Pump and block 1 imports Words, so the tests index blocks[0] and blocks[1] in that
// order.
const char* const kPlant =
    "ENTITY Plant VERSION 1\n  PURPOSE \"p\"\n  USES Pump\nEND\n"
    "CSC Local VERSION 1\n  IMPORT PROFILE Words VERSION 1\n  PURPOSE \"l\"\nEND\n";

class Second : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch.path();
    std::ofstream(root / "Pump.csc") << "CSC Pump VERSION 1\n  PURPOSE \"x\"\nEND\n";
    std::ofstream(root / "Words.csc") << "PROFILE Words VERSION 1\n  PURPOSE \"w\"\nEND\n";
    // Plant.csc is never written here; its path only tells the search which folder to look in.
    file = (root / "Plant.csc").string();
  }
  testutil::ScratchDir scratch{"second"};
  fs::path root;
  std::string file;
};

TEST_F(Second, WithoutSearchContextNoOtherFileIsRead) {
  FileResult r = analyzeFull(kPlant, SearchContext{});
  EXPECT_TRUE(r.finished);
  EXPECT_TRUE(r.blocks[0].found.empty());  // entity citations are not looked up
  ASSERT_EQ(r.blocks[1].otherFound.size(), 1u);
  EXPECT_FALSE(r.blocks[1].otherFound[0]->found);
  ASSERT_EQ(r.notChecked.size(), 1u);
  EXPECT_EQ(r.notChecked[0].kind, CiteKind::Import);
  EXPECT_EQ(r.notChecked[0].reason, "");
}

TEST_F(Second, WithSearchContextTheFolderIsSearched) {
  FileResult r = analyzeFull(kPlant, SearchContext{file, {}});
  ASSERT_EQ(r.blocks[0].found.size(), 1u);
  EXPECT_TRUE(r.blocks[0].found[0]->found);
  EXPECT_EQ(r.blocks[0].found[0]->where, "Pump.csc");
  ASSERT_EQ(r.blocks[1].otherFound.size(), 1u);
  EXPECT_EQ(r.blocks[1].otherFound[0]->where, "Words.csc");
  EXPECT_TRUE(r.notChecked.empty());
}

TEST_F(Second, RunsOnceAndLeavesNoWaitingState) {
  FileResult r = analyze(kPlant);
  EXPECT_EQ(r.deferred.size(), 2u);
  finishAll(r, file, {}, true);
  EXPECT_TRUE(r.deferred.empty());
  const std::size_t errors = r.errors.size(), rows = r.notChecked.size();
  const std::int64_t recognised = r.recognisedCount;
  // The first finishAll must clear both waiting lookups. The counts taken after it show that a
  // second call with equal arguments adds no error, row or recognised item.
  finishAll(r, file, {}, true);
  EXPECT_EQ(r.errors.size(), errors);
  EXPECT_EQ(r.notChecked.size(), rows);
  EXPECT_EQ(r.recognisedCount, recognised);
}

TEST(SymbolWords, GenreAndBaseTypes) {
  struct Case {
    SymKind kind;
    std::optional<DeclKind> genre;
  } cases[] = {{.kind = SymKind::Capability, .genre = DeclKind::Capability},
               {.kind = SymKind::Event, .genre = DeclKind::Event},
               {.kind = SymKind::DefinedEvent, .genre = DeclKind::Event},
               {.kind = SymKind::State, .genre = DeclKind::State},
               {.kind = SymKind::Define, .genre = std::nullopt},
               {.kind = SymKind::EnumValue, .genre = std::nullopt},
               {.kind = SymKind::ExtName, .genre = std::nullopt}};
  for (const auto& c : cases) {
    Symbol s;
    s.kind = c.kind;
    EXPECT_EQ(publicKindOf(s), c.genre);
  }
  auto optionalOf = [](const TyPtr& t) {
    auto o = std::make_shared<Ty>();
    o->kind = TyKind::Optional;
    o->elem = t;
    return TyPtr(o);
  };
  auto named = std::make_shared<Ty>();
  named->kind = TyKind::Ref;
  named->name = "Level";
  EXPECT_TRUE(baseOnly(tyInt()));
  EXPECT_TRUE(baseOnly(tyDur()));
  EXPECT_TRUE(baseOnly(optionalOf(tyStr())));
  // An Optional is judged by its element, so wrapping a named reference does not make it a base
  // type.
  EXPECT_FALSE(baseOnly(optionalOf(named)));
  EXPECT_FALSE(baseOnly(named));
  EXPECT_FALSE(baseOnly(tyUnk()));
  EXPECT_FALSE(baseOnly(nullptr));
}

}  // namespace
