// Cards of the blocks of fixture documents, built from the reports of the real tool and
// compared with the expected cards. EDITOR_RIGENERA=1 rewrites the expected files instead
// (review the diff before committing them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ed_test_util.h"
#include "edmodello/colori.h"
#include "edmodello/datifile.h"
#include "edmodello/scheda.h"
#include "edtesti.h"

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

const std::string kFixtures = std::string(VORN_SOURCE_DIR) + "/tests/editor/fixtures/schede";
const std::string kExpected = std::string(VORN_SOURCE_DIR) + "/tests/editor/expected/schede";

// The report of one fixture file, exactly as the window controller asks for it.
Json reportOf(const std::string& file, const char* lang) {
  const edtest::RunResult r =
      edtest::runProgram(VORN_BINARY, {"--lang", lang, "check", "--json", "--dir", ".", file}, {}, kFixtures);
  EXPECT_TRUE(r.code == 0 || r.code == 1) << file << ": " << r.err;
  return Json::parse(r.out);
}

std::vector<std::string> fixtureFiles() {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(kFixtures))
    if (e.path().extension() == ".csc") files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Every block's card, as the model builds it: errors of the block's range, the document's
// colours with the extension names its resolved imports make visible.
Json cardsOf(const Json& report, const std::vector<ProfileExtensions>& profiles) {
  const ColoriDocumento colours = coloraRighe(report, esteseDi(report, profiles));
  const DatiFile file(report);
  Json out = Json::array();
  for (const Json& b : report.at("blocchi")) {
    const std::int64_t da = b.at("da").get<std::int64_t>(), a = b.at("a").get<std::int64_t>();
    Json entry = Json::object();
    entry["blocco"] = b.at("tipo").get<std::string>() + " " + b.at("nome").get<std::string>() + " " +
                      std::to_string(da);
    entry["scheda"] = scheda(file, b, erroriIn(report, da, a), colours);
    out.push_back(std::move(entry));
  }
  return out;
}

void compareOrRegenerate(const std::string& name, const Json& got) {
  const std::string path = kExpected + "/" + name;
  if (std::getenv("EDITOR_RIGENERA") != nullptr) {
    fs::create_directories(kExpected);
    std::ofstream(path, std::ios::binary) << got.dump(1) << "\n";
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path << " (run with EDITOR_RIGENERA=1)";
  const Json want = Json::parse(in);
  // Compact text: member order and absent versus null both count.
  EXPECT_EQ(got.dump(), want.dump()) << name;
}

TEST(EdSchede, FixtureCardsMatchTheExpectedOnes) {
  for (const char* lang : {"en", "it"}) {
    edtest::LinguaGuard guard(std::string(lang) == "it" ? Lingua::Italian : Lingua::English);
    std::map<std::string, Json> reports;
    std::vector<ProfileExtensions> profiles;
    for (const std::string& f : fixtureFiles()) {
      reports[f] = reportOf(f, lang);
      for (ProfileExtensions& p : profiliDi(reports[f])) profiles.push_back(std::move(p));
    }
    for (const auto& [f, report] : reports) {
      // Only the texts of "blocca" follow the editor's language: one document shows them.
      if (std::string(lang) == "it" && f != "Sprinkler.csc") continue;
      const Json cards = cardsOf(report, profiles);
      compareOrRegenerate(fs::path(f).stem().string() + "." + lang + ".json", cards);
      // Same reports, same text: nothing depends on addresses or hash order.
      EXPECT_EQ(cards.dump(), cardsOf(report, profiles).dump());
    }
  }
}

}  // namespace
