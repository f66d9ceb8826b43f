// The check report reader and the report cache.
#include "edvorn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ed_test_util.h"
#include "edproc.h"
#include "edtesti.h"

namespace {

using Json = nlohmann::ordered_json;

// A report with every member the reader asks for; each row changes one thing.
Json goodReport() {
  // Parsed anew on each call, so a row can change its copy without touching the others. The one
  // CSC block has a guarantee and an empty citation list, which rows and reportOf reach as
  // blocchi[0].
  return Json::parse(R"({"forma":"vorn-check","versione":5,"lingua":"en","file":"a.csc",
    "impronta":"sha256:00","righe":[],"rapporto":{},"blocchi":[
      {"tipo":"CSC","garanzie":[{"stato_di":"ipotesi"}],"citazioni":[]}]})");
}

// Takes a plain function pointer, which a lambda converts to only when it captures nothing. The
// result is text because leggiUscita starts from the tool's raw output.
std::string with(void (*change)(Json&)) {
  Json j = goodReport();
  change(j);
  return j.dump();
}

// A missing lingua is kept apart from the other refusals because it has a message of its own.
enum class Verdict { ok, form, language };

// forma and versione are what the reader should report back, "?" standing for what it could not
// find. They default to the good values, so a row names them only where they differ.
struct VornRow {
  const char* what;
  std::string output;
  Verdict verdict;
  std::string forma = "vorn-check";
  std::string versione = "5";
};

// The rows also fix the order of the checks. Output that is not one JSON object gives "?" for both
// forma and versione. Then those two are compared, then lingua must be present, then come the
// other members: a report without lingua and blocchi is refused for the language. A null lingua
// passes, since only its presence is asked for.
TEST(LeggiUscita, AcceptsOnlyTheKnownReport) {
  edtest::LangGuard english(Lang::English);
  // versione is shown as JSON, so the text "5" keeps its quotes and 5.0 is not 5. A CSC block, or
  // one with no tipo, needs both lists, garanzie and citazioni; a block of another kind, even one
  // whose tipo is a number, needs neither. Guarantees are looked into and must be objects with a
  // stato_di that is not null, while the items of citazioni are left unread.
  const VornRow rows[] = {
      {.what = "good", .output = goodReport().dump(), .verdict = Verdict::ok},
      {.what = "white space around", .output = " \n\t" + goodReport().dump() + "\n\n", .verdict = Verdict::ok},
      {.what = "empty output", .output = "", .verdict = Verdict::form, .forma = "?", .versione = "?"},
      {.what = "text report", .output = "a.csc: no errors\n", .verdict = Verdict::form, .forma = "?", .versione = "?"},
      {.what = "array", .output = "[" + goodReport().dump() + "]", .verdict = Verdict::form, .forma = "?", .versione = "?"},
      {.what = "two values", .output = goodReport().dump() + "{}", .verdict = Verdict::form, .forma = "?", .versione = "?"},
      {.what = "bad UTF-8", .output = "{\"forma\":\"\xff\"}", .verdict = Verdict::form, .forma = "?", .versione = "?"},
      {.what = "forma a number", .output = with([](Json& j) { j["forma"] = 5; }), .verdict = Verdict::form, .forma = "?"},
      {.what = "forma missing", .output = with([](Json& j) { j.erase("forma"); }), .verdict = Verdict::form, .forma = "?"},
      {.what = "another form", .output = with([](Json& j) { j["forma"] = "vorn-giro"; }), .verdict = Verdict::form, .forma = "vorn-giro"},
      {.what = "versione text", .output = with([](Json& j) { j["versione"] = "5"; }), .verdict = Verdict::form, .versione = "\"5\""},
      {.what = "versione 4", .output = with([](Json& j) { j["versione"] = 4; }), .verdict = Verdict::form, .versione = "4"},
      {.what = "versione 5.0", .output = with([](Json& j) { j["versione"] = 5.0; }), .verdict = Verdict::form, .versione = "5.0"},
      {.what = "versione missing", .output = with([](Json& j) { j.erase("versione"); }), .verdict = Verdict::form, .versione = "?"},
      {.what = "versione object", .output = with([](Json& j) { j["versione"] = Json::parse(R"({"n":5})"); }), .verdict = Verdict::form, .versione = R"({"n":5})"},
      {.what = "no lingua", .output = with([](Json& j) { j.erase("lingua"); }), .verdict = Verdict::language},
      {.what = "no lingua nor blocchi", .output = with([](Json& j) { j.erase("lingua"); j.erase("blocchi"); }), .verdict = Verdict::language},
      {.what = "lingua null", .output = with([](Json& j) { j["lingua"] = nullptr; }), .verdict = Verdict::ok},
      {.what = "blocchi empty", .output = with([](Json& j) { j["blocchi"] = Json::array(); }), .verdict = Verdict::ok},
      {.what = "no file", .output = with([](Json& j) { j.erase("file"); }), .verdict = Verdict::form},
      {.what = "no impronta", .output = with([](Json& j) { j.erase("impronta"); }), .verdict = Verdict::form},
      {.what = "rapporto an array", .output = with([](Json& j) { j["rapporto"] = Json::array(); }), .verdict = Verdict::form},
      {.what = "righe an object", .output = with([](Json& j) { j["righe"] = Json::object(); }), .verdict = Verdict::form},
      {.what = "blocchi an object", .output = with([](Json& j) { j["blocchi"] = Json::object(); }), .verdict = Verdict::form},
      {.what = "block not an object", .output = with([](Json& j) { j["blocchi"].push_back(1); }), .verdict = Verdict::form},
      {.what = "CSC without citazioni", .output = with([](Json& j) { j["blocchi"][0].erase("citazioni"); }), .verdict = Verdict::form},
      {.what = "CSC citazioni an object", .output = with([](Json& j) { j["blocchi"][0]["citazioni"] = Json::object(); }), .verdict = Verdict::form},
      {.what = "other kind, nothing else", .output = with([](Json& j) { j["blocchi"].push_back({{"tipo", "ALTRO"}}); }), .verdict = Verdict::ok},
      {.what = "kind not a text", .output = with([](Json& j) { j["blocchi"].push_back({{"tipo", 3}}); }), .verdict = Verdict::ok},
      {.what = "no kind, no garanzie", .output = with([](Json& j) { j["blocchi"].push_back({{"citazioni", Json::array()}}); }), .verdict = Verdict::form},
      {.what = "no kind, both lists", .output = with([](Json& j) { j["blocchi"].push_back({{"garanzie", Json::array()}, {"citazioni", Json::array()}}); }), .verdict = Verdict::ok},
      {.what = "stato_di null", .output = with([](Json& j) { j["blocchi"][0]["garanzie"][0]["stato_di"] = nullptr; }), .verdict = Verdict::form},
      {.what = "stato_di missing", .output = with([](Json& j) { j["blocchi"][0]["garanzie"][0].erase("stato_di"); }), .verdict = Verdict::form},
      {.what = "guarantee not an object", .output = with([](Json& j) { j["blocchi"][0]["garanzie"].push_back("x"); }), .verdict = Verdict::form},
      {.what = "citations not looked into", .output = with([](Json& j) { j["blocchi"][0]["citazioni"].push_back(7); }), .verdict = Verdict::ok},
  };
  for (const VornRow& row : rows) {
    CheckOutput r = leggiUscita("/bin/vorn", "a.csc", row.output, 1);
    // The exit code is passed through and does not decide the verdict: accepted and refused rows
    // alike run with 1.
    EXPECT_EQ(r.exitCode, 1) << row.what;
    EXPECT_EQ(r.ok, row.verdict == Verdict::ok) << row.what;
    EXPECT_EQ(r.forma, row.forma) << row.what;
    EXPECT_EQ(r.versione, row.versione) << row.what;
    // Stays empty for an accepted row, which must carry no message. The other two are built with
    // tx under the same language as the call above, so the whole text is compared.
    std::string message;
    if (row.verdict == Verdict::form)
      message = tx(Tx::reportFormUnknown, {"vorn-check", "5", "/bin/vorn", row.forma, row.versione, "a.csc"});
    if (row.verdict == Verdict::language)
      message = tx(Tx::reportWithoutLanguage, {"vorn-check", "5", "/bin/vorn", "a.csc"});
    EXPECT_EQ(r.message, message) << row.what;
    // A refused output leaves no report object behind, so a caller has to look at ok before asking
    // for members.
    EXPECT_EQ(r.report.is_object(), row.verdict == Verdict::ok) << row.what;
  }
}

TEST(LeggiUscita, MessagesInBothLanguages) {
  edtest::LangGuard english(Lang::English);
  // "[]" is valid JSON but not an object, so neither form nor version can be named and both show
  // as "?".
  EXPECT_EQ(leggiUscita("/x/vorn", "b.csc", "[]", 0).message,
            "vorn-editor knows vorn-check version 5; /x/vorn answers with form ?, version ?: "
            "I am not opening b.csc");
  // The switch has to come before the call, because leggiUscita builds its message while it runs.
  // The next output has the right form and version but no lingua, so it gets the other message.
  lingua = Lang::Italian;
  EXPECT_EQ(leggiUscita("/x/vorn", "b.csc", R"({"forma":"vorn-check","versione":5})", 0).message,
            "vorn-editor conosce vorn-check versione 5; /x/vorn non dice in che lingua parla "
            "(è un vorn precedente): non apro b.csc");
}

TEST(LeggiUscita, TheToolsOwnReportIsAccepted) {
  const std::string folder = std::string(VORN_SOURCE_DIR) + "/examples";
  const auto before = std::filesystem::current_path();
  // argomentiCheck passes "." as the folder, so the tool looks for Pump.csc in the current one.
  // The old path is put back after the loop.
  std::filesystem::current_path(folder);
  for (const char* lang : {"en", "it"}) {
    std::vector<std::string> args = {VORN_BINARY, "--lang", lang};
    // The list from argomentiCheck starts at the command word, so the program and its --lang
    // option are put in front here.
    for (const std::string& a : argomentiCheck("Pump.csc")) args.push_back(a);
    RunResult run = lanciaSincrono(args, "");
    // Both 0 and 1 come with a report to read. With another code there may be none, so the test
    // stops and shows the tool's error text.
    ASSERT_TRUE(run.code == 0 || run.code == 1) << run.err;
    CheckOutput r = leggiUscita(VORN_BINARY, "Pump.csc", run.out, run.code);
    EXPECT_TRUE(r.ok) << r.message;
    // The report names the language it was asked for, so the option did reach the tool.
    EXPECT_EQ(r.report["lingua"], lang);
  }
  std::filesystem::current_path(before);
}

TEST(ArgomentiCheck, ExactList) {
  // The name with a blank stays one element: this is an argument list, not a shell line, and needs
  // no quoting.
  EXPECT_EQ(argomentiCheck("a b.csc"),
            (std::vector<std::string>{"check", "--json", "--dir", ".", "a b.csc"}));
}

// A report of `file` with those bytes, citing `cited` (found) and `missing` (not resolved).
Json reportOf(const std::string& file, const std::string& fingerprint,
              const std::vector<std::string>& cited, const std::vector<std::string>& missing = {}) {
  // Cited names are given without .csc, while file carries it. The CSC block of goodReport takes
  // the citations that were found; the unresolved ones go to rapporto.
  Json r = goodReport();
  r["file"] = file;
  r["impronta"] = fingerprint;
  for (const std::string& c : cited)
    r["blocchi"][0]["citazioni"].push_back({{"tipo", "USES"}, {"nome", c}});
  // goodReport has no such member. Assigning an array makes it, so it is there even when nothing
  // is missing.
  r["rapporto"]["non_controllate"] = Json::array();
  for (const std::string& m : missing)
    r["rapporto"]["non_controllate"].push_back({{"tipo", "PART"}, {"nome", m}});
  return r;
}

// A folder state: the digest only has to tell states apart.
DocumentsState stateOf(const std::string& lingua,
                       const std::map<std::string, std::string>& fingerprints) {
  // The digest starts as the language and grows in the map's name order, so equal states give
  // equal digests: "en" with a.csc at "sha256:1" becomes "en|a.csc=sha256:1". A change of
  // language, name or bytes gives another one.
  DocumentsState s{lingua, lingua, fingerprints};
  for (const auto& [name, fingerprint] : fingerprints) s.digest += "|" + name + "=" + fingerprint;
  return s;
}

TEST(ReportCache, WhatACheckRead) {
  Json r = reportOf("E.csc", "sha256:e", {"A", "B", "A"}, {"Gone", "B"});
  r["blocchi"].push_back(
      {{"tipo", "BINDING"}, {"citazioni", {{{"tipo", "LEGATA"}, {"nome", "E"}}}}});
  // Names from the citations of both blocks and from non_controllate are merged, sorted, freed of
  // duplicates and given .csc. E.csc is there because the BINDING block cites it, not because it
  // is the report's own file: goodReport is about a.csc and yields nothing.
  EXPECT_EQ(documentsRead(r), (std::vector<std::string>{"A.csc", "B.csc", "E.csc", "Gone.csc"}));
  EXPECT_EQ(documentsRead(goodReport()), std::vector<std::string>{});
}

// Each step moves the folder to a new state and says which reports must be checked again.
TEST(ReportCache, AChangeForgetsWhatDependsOnIt) {
  // P is made of E, E offers A: P's check reads E.csc, E's reads A.csc. U names a part
  // nobody wrote. Z stands alone.
  std::map<std::string, std::string> files = {{"A.csc", "sha256:a"},
                                              {"E.csc", "sha256:e"},
                                              {"P.csc", "sha256:p"},
                                              {"U.csc", "sha256:u"},
                                              {"Z.csc", "sha256:z"}};
  // The first list of a pair holds the citations that are found, the second the unresolved ones.
  // The table stays fixed, so U goes on reporting Missing as unresolved even after Missing.csc
  // exists.
  const std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> cites =
      {{"A.csc", {{}, {}}},
       {"E.csc", {{"A"}, {}}},
       {"P.csc", {{"E"}, {}}},
       {"U.csc", {{}, {"Missing"}}},
       {"Z.csc", {{"Z"}, {}}}};
  // Cache and state live through the whole test, so each step starts from what the scan before it
  // left. The order of the steps matters.
  ReportCache cache;
  DocumentsState state;
  // Checks every document the cache lacks; the names checked.
  auto scan = [&](const std::string& lingua = "en") {
    // The state is built before any lookup, because daMemoria brings the cache to the state it is
    // given and drops the reports that the change made stale. ricorda must then name that same
    // digest or its report is not kept.
    state = stateOf(lingua, files);
    std::vector<std::string> checked;
    // The map is walked in name order, which is why the expected lists are sorted.
    for (const auto& [name, fingerprint] : files) {
      if (daMemoria(cache, state, name)) continue;
      checked.push_back(name);
      auto c = cites.find(name);
      // Documents added later, such as New.csc, are not in the table and count as citing nothing.
      const auto [found, missing] =
          c != cites.end() ? c->second
                           : std::pair<std::vector<std::string>, std::vector<std::string>>{};
      ricorda(cache, state.digest, name, reportOf(name, fingerprint, found, missing));
    }
    return checked;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(scan(), (Names{"A.csc", "E.csc", "P.csc", "U.csc", "Z.csc"}));
  EXPECT_EQ(scan(), Names{}) << "the same state: every report remembered";

  // P's report names only E.csc, whose bytes did not change. It is dropped all the same because
  // E's report names A.csc, so the dependence is followed from one report to the next.
  files["A.csc"] = "sha256:a2";
  EXPECT_EQ(scan(), (Names{"A.csc", "E.csc", "P.csc"}))
      << "A and what reads it, at any depth; no document came or went";

  // U is checked again although New is not the name it lacks: any change in the set of documents
  // is enough for a report with an unresolved citation.
  files["New.csc"] = "sha256:n";
  EXPECT_EQ(scan(), (Names{"New.csc", "U.csc"})) << "a new document may resolve U's citation";

  files["Missing.csc"] = "sha256:m";
  EXPECT_EQ(scan(), (Names{"Missing.csc", "U.csc"}));

  // A.csc is kept, since E read A and not the other way round. U still has its unresolved citation
  // from the table, so the change in the set drops it once more.
  files.erase("E.csc");
  EXPECT_EQ(scan(), (Names{"P.csc", "U.csc"})) << "a removed document: what read it, and U again";

  // The name stays and only its fingerprint changes, so the set of documents is the same and U is
  // left alone.
  files["Z.csc"] = "?";
  EXPECT_EQ(scan(), (Names{"Z.csc"})) << "an unreadable document";
  // The scan just above did call ricorda for Z with "?" as the fingerprint in both report and
  // state. The two match, yet nothing may be stored under it.
  EXPECT_EQ(daMemoria(cache, state, "Z.csc"), std::nullopt) << "no report of bytes nobody read";

  // The fingerprints are as they were, but the language is part of the state, so no report in
  // English may answer for Italian. E.csc is absent because it was removed earlier.
  EXPECT_EQ(scan("it"), (Names{"A.csc", "Missing.csc", "New.csc", "P.csc", "U.csc", "Z.csc"}))
      << "another language: every document again";
}

TEST(ReportCache, OnlyAReportOfTheCachesStateIsRemembered) {
  ReportCache cache;
  // The two states hold the same document with other bytes, so a report fits one of them at most.
  const DocumentsState s1 = stateOf("en", {{"a.csc", "sha256:1"}});
  const DocumentsState s2 = stateOf("en", {{"a.csc", "sha256:2"}});
  // This lookup finds nothing, but it also brings the empty cache to s1, which the ricorda calls
  // below rely on.
  EXPECT_FALSE(daMemoria(cache, s1, "a.csc"));
  // The check read other bytes than the state has: the document changed under it.
  ricorda(cache, s1.digest, "a.csc", reportOf("a.csc", "sha256:2", {}));
  EXPECT_FALSE(daMemoria(cache, s1, "a.csc"));
  // Same digest as the refused call, now with the fingerprint the state has for a.csc: both must
  // fit before a report is kept.
  ricorda(cache, s1.digest, "a.csc", reportOf("a.csc", "sha256:1", {}));
  EXPECT_EQ((*daMemoria(cache, s1, "a.csc"))["impronta"], "sha256:1");
  // The cache has moved on: a check that started in the state before is not remembered.
  EXPECT_FALSE(daMemoria(cache, s2, "a.csc"));
  ricorda(cache, s1.digest, "a.csc", reportOf("a.csc", "sha256:1", {}));
  EXPECT_FALSE(daMemoria(cache, s2, "a.csc"));
  // The digest is the cache's own this time, but s2 has no fingerprint for b.csc that the report
  // could match.
  ricorda(cache, s2.digest, "b.csc", reportOf("b.csc", "sha256:1", {}));
  EXPECT_FALSE(daMemoria(cache, s2, "b.csc")) << "not a document of the state";
}

}  // namespace
