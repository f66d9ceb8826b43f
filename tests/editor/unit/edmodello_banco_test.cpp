// The workbench model of whole fixture folders, built from what the real vorn prints for
// each document when run exactly as the editor runs it, and compared byte for byte with the
// committed models in tests/editor/expected/models/FOLDER.LANG.json. Those files are also
// the page's test fixtures. To rewrite them after a deliberate change (then review the diff):
//   EDITOR_RIGENERA=1 build/tests/editor/editor_tests --gtest_filter='EdBanco.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ed_test_util.h"
#include "edazioni/rapporto.h"
#include "edmodello/edmodello.h"
#include "edmodello/elementi.h"
#include "edmodello/legati.h"
#include "edmodello/testo.h"
#include "edtesti.h"
#include "edvorn.h"
#include "fixture.h"

namespace fs = std::filesystem;

namespace {

// The macro is a string literal, so the explicit std::string is what turns the + into
// concatenation.
const std::string kFixtures = std::string(VORN_SOURCE_DIR) + "/tests/editor/fixtures";
const std::string kModels = std::string(VORN_SOURCE_DIR) + "/tests/editor/expected/models";

// One language in its two forms: word goes to vorn after --lang, into the name of the committed
// file and is expected back as the model's "lingua"; lingua sets the language of the editor's own
// texts. The two must agree, or a model would mix reports in one language with texts in the other.
struct Language {
  const char* word;
  Lang lingua;
};
constexpr Language kLanguages[] = {{.word = "en", .lingua = Lang::English},
                                   {.word = "it", .lingua = Lang::Italian}};

// Gives bare file names without the folder, from this folder only and not from its subfolders. The
// extension is compared with its dot, so callers pass ".csc". A directory iterator promises no
// order, hence the sort.
std::vector<std::string> sortedNames(const fs::path& folder, const std::string& extension) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == extension) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());  // byte order, as the controller lists them
  return names;
}

// The folder's documents with the reports the built vorn gives for them, run from the
// folder with the editor's arguments and accepted by the editor's report reader.
std::vector<LoadedFile> scan(const std::string& folder, const char* lang) {
  std::vector<LoadedFile> loaded;
  for (const std::string& name : sortedNames(folder, ".csc")) {
    // The language option goes first and the editor's own arguments for this document follow. They
    // are built from the bare name, which resolves only because the program is run from the
    // folder.
    std::vector<std::string> args{"--lang", lang};
    for (const std::string& a : argomentiCheck(name)) args.push_back(a);
    const edtest::RunResult run = edtest::runProgram(VORN_BINARY, args, {}, folder);
    const CheckOutput out = leggiUscita(VORN_BINARY, name, run.out, run.code);
    // ADD_FAILURE records the problem and lets the loop go on, so one run names each document
    // whose output was refused, with the reader's message and what vorn wrote to its error stream.
    if (!out.ok) ADD_FAILURE() << folder << "/" << name << ": " << out.message << run.err;
    loaded.push_back(LoadedFile{name, out.report});
  }
  return loaded;
}

// The model as the committed file holds it: indented for review, one final line end.
std::string text(const Json& model) { return model.dump(1) + "\n"; }

// Compares a model with its committed file, or writes that file in regeneration mode. It returns
// void because ASSERT_FALSE needs that; a failed assertion leaves only this function, so the
// caller goes on with its next model.
void compareOrRegenerate(const std::string& name, const Json& model) {
  const std::string path = kModels + "/" + name;
  // Only the presence of the variable counts, not its value: EDITOR_RIGENERA=0 rewrites the files
  // too. Nothing is compared in this mode.
  if (std::getenv("EDITOR_RIGENERA") != nullptr) {
    fs::create_directories(kModels);
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // function returns. Binary mode keeps the line ends the same on each platform, as the byte
    // comparison needs.
    std::ofstream(path, std::ios::binary) << text(model);
    return;
  }
  // A file that cannot be read and an empty one both become "", so a single assertion covers the
  // two.
  const std::string want = edtest::readFile(path).value_or("");
  ASSERT_FALSE(want.empty()) << "missing " << path << " (run with EDITOR_RIGENERA=1)";
  // The texts decide, not the parsed values: member order, indentation and the final line end
  // count as differences as well.
  if (text(model) == want) return;
  // Name the first member that differs, so a failure says where to look.
  const Json expected = Json::parse(want);
  // This wording stays when each member of the model equals its committed counterpart, for
  // instance when the committed file has one member more or differs only in its spacing.
  std::string where = "the text";
  for (const auto& [key, value] : model.items())
    if (!expected.contains(key) || expected.at(key) != value) {
      where = "\"" + key + "\"";
      // In an array the search goes on to the first element that differs and shows at most 400
      // bytes of it. If the model's array is merely a shorter beginning of the committed one, no
      // index is added and the member's name stands alone.
      for (std::size_t i = 0; value.is_array() && i < value.size(); ++i)
        if (i >= expected.at(key).size() || expected.at(key).at(i) != value.at(i)) {
          where += "[" + std::to_string(i) + "] " + value.at(i).dump().substr(0, 400);
          break;
        }
      break;
    }
  ADD_FAILURE() << name << " differs from the committed model at " << where;
}

// Runs the whole path for seven folders in two languages: vorn's reports, the editor's reader, the
// model, the comparison. That gives fourteen committed files, from cards.en.json to
// workbench.it.json.
TEST(EdBanco, FixtureFolderModelsMatchTheCommittedOnes) {
  // The folders whose models the page's tests load; the edits' own folders change with the
  // edits and have no model. The examples are drawn too: their blocks share files.
  const std::string kExamples = std::string(VORN_SOURCE_DIR) + "/examples";
  // Each name is copied into a std::string so that the test for "examples" below compares text;
  // with a const char* the == would compare addresses.
  for (const std::string folder : {"cards", "endings", "examples", "garden", "heading", "plant", "workbench"}) {
    for (const Language& l : kLanguages) {
      edtest::LangGuard guard(l.lingua);
      // The examples are read from the source tree's own folder, the others from the fixtures. The
      // model still gets the short folder name, so no path of the machine is passed to it.
      const std::vector<LoadedFile> loaded = scan(folder == "examples" ? kExamples : kFixtures + "/" + folder, l.word);
      const Json model = buildBanco(folder, loaded);
      compareOrRegenerate(folder + "." + l.word + ".json", model);
      // The controller redraws only when the compact text changes: a second build, and a
      // build from copies of the reports, must give the same bytes.
      const std::vector<LoadedFile> copies = loaded;
      // Compact dumps are compared here, since this is the form whose change makes the controller
      // redraw; the indented form serves only the committed files.
      EXPECT_EQ(buildBanco(folder, loaded).dump(), model.dump()) << folder;
      EXPECT_EQ(buildBanco(folder, copies).dump(), model.dump()) << folder;
    }
  }
}

// With no documents vorn is not run at all, so this shows what the model holds by itself: its
// fixed members and its language.
TEST(EdBanco, EmptyFolder) {
  for (const Language& l : kLanguages) {
    edtest::LangGuard guard(l.lingua);
    // No language is passed and there is no report to take one from, so the "lingua" checked below
    // can only follow from the guard.
    const Json model = buildBanco("empty", {});
    compareOrRegenerate(std::string("empty.") + l.word + ".json", model);
    std::vector<std::string> keys;
    for (const auto& [key, value] : model.items()) keys.push_back(key);
    // Comparing vectors fixes the order of the members as well as their names. The order is that
    // of insertion: sorted keys would begin with "cartella", not with "forma".
    EXPECT_EQ(keys, (std::vector<std::string>{"forma", "versione", "cartella", "lingua", "riservate",
                                              "profili", "senza_connettore", "entita", "csc"}));
    EXPECT_EQ(model.at("lingua"), l.word);
    // This list is filled even without documents, and its length is pinned exactly for both
    // languages. A change to the list has to change this number and the committed models together.
    EXPECT_EQ(model.at("riservate").size(), 136u);
  }
}

}  // namespace

namespace {

// The stored reports of a fixture folder (what make_reports.py keeps beside the documents).
std::vector<LoadedFile> storedReports(const std::string& folder) {
  // Same shape and order as the result of scan, but read from disk without running vorn, so tests
  // can damage the reports at will. The stem drops the extension: Flow.csc is loaded as "Flow".
  std::vector<LoadedFile> loaded;
  for (const std::string& name : sortedNames(kFixtures + "/" + folder, ".csc"))
    loaded.push_back(LoadedFile{name, edtest::loadFixture(folder, fs::path(name).stem().string()).report});
  return loaded;
}

// Returns a reference into the vector, so an assignment through it changes the report the model is
// then built from. It stays valid only while the vector is neither resized nor destroyed. An
// unknown name throws, so a misspelled row cannot pass unnoticed.
Json& reportOf(std::vector<LoadedFile>& loaded, const std::string& file) {
  for (LoadedFile& f : loaded)
    if (f.file == file) return f.report;
  throw std::runtime_error("no " + file);
}

// One way to damage a report and the error it must cause. The change is a plain function pointer,
// so only lambdas that capture nothing fit.
struct BrokenRow {
  const char* what;
  const char* file;               // the report changed
  void (*change)(Json& report);
  const char* blamed;             // the file the error names
  const char* key;                // the member it names
};

// Each row damages one member in one report and expects the whole build to fail with a BancoError
// that carries the file, the member and the full message. No partial model is accepted.
TEST(EdBanco, AMalformedReportFailsTheWholeModelNamingFileAndMember) {
  edtest::LangGuard english(Lang::English);
  const BrokenRow rows[] = {
      {.what = "no blocks", .file = "Flow.csc", .change = [](Json& r) { r.erase("blocchi"); },
       .blamed = "Flow.csc", .key = "blocchi"},
      {.what = "header flag as text", .file = "Pump.csc",
       .change = [](Json& r) { r["blocchi"][0]["intestazione_valida"] = "true"; }, .blamed = "Pump.csc",
       .key = "intestazione_valida"},
      {.what = "a line that is no object", .file = "Station.csc",
       .change = [](Json& r) { r["righe"][3] = "  COMPOSED OF"; }, .blamed = "Station.csc", .key = "righe"},
      {.what = "no error list", .file = "Checks.csc", .change = [](Json& r) { r["rapporto"].erase("errori"); },
       .blamed = "Checks.csc", .key = "errori"},
      {.what = "unchecked items as an object", .file = "Lame.csc",
       .change = [](Json& r) { r["rapporto"]["non_controllate"] = Json::object(); }, .blamed = "Lame.csc",
       .key = "non_controllate"},
      {.what = "an entity's citations null", .file = "Station.csc",
       .change = [](Json& r) { r["blocchi"][1]["citazioni"] = nullptr; }, .blamed = "Station.csc",
       .key = "citazioni"},
      {.what = "a connector without guarantees", .file = "Signal.csc",
       .change = [](Json& r) { r["blocchi"][0].erase("garanzie"); }, .blamed = "Signal.csc", .key = "garanzie"},
      {.what = "a missing-forms flag as text", .file = "Checks.csc",
       .change = [](Json& r) { r["rapporto"]["forme_mancanti"][0]["csc_trovata"] = "yes"; },
       .blamed = "Checks.csc", .key = "csc_trovata"},
      {.what = "coverage without means", .file = "Checks.csc",
       .change = [](Json& r) { r["rapporto"]["copertura"][0].erase("mezzi"); }, .blamed = "Checks.csc",
       .key = "mezzi"},
      {.what = "a line numbered 0 beside a BINDING", .file = "Checks.csc",
       .change = [](Json& r) { r["righe"][0]["n"] = 0; }, .blamed = "Checks.csc", .key = "n"},
      // Checks.csc's BINDING reads its connector's declarations in Flow.csc.
      {.what = "the connector's declarations, read from another file", .file = "Flow.csc",
       .change = [](Json& r) { r["blocchi"][0]["dichiarazioni"] = Json::object(); }, .blamed = "Flow.csc",
       .key = "dichiarazioni"},
  };
  for (const BrokenRow& row : rows) {
    // The reports are loaded anew for each row because the change is made in place. With one
    // shared copy, the damage of an earlier row would still be there and could be blamed instead.
    std::vector<LoadedFile> loaded = storedReports("plant");
    row.change(reportOf(loaded, row.file));
    // A try block rather than EXPECT_THROW, because the caught error's file, key and text are
    // examined. If the build succeeds, the line after it records the failure and the next row
    // still runs.
    try {
      buildBanco("plant", loaded);
      ADD_FAILURE() << row.what << ": no failure";
    } catch (const BancoError& e) {
      EXPECT_EQ(e.file(), row.blamed) << row.what;
      EXPECT_EQ(e.key(), row.key) << row.what;
      EXPECT_EQ(std::string(e.what()), "I cannot read the check report of " + std::string(row.blamed) +
                                           ": the member “" + row.key + "” is missing or not of the expected kind")
          << row.what;
    }
  }
  // The rest of the test expects the Italian wording. The English guard is still alive, so the two
  // end in reverse order of their declaration.
  edtest::LangGuard italian(Lang::Italian);
  std::vector<LoadedFile> loaded = storedReports("plant");
  reportOf(loaded, "Flow.csc").erase("blocchi");
  // The inner catch checks the text and then throws the same error again. Without that second
  // throw the macro would see a statement that ended normally and report that nothing was thrown.
  EXPECT_THROW(
      try { buildBanco("plant", loaded); } catch (const BancoError& e) {
        EXPECT_STREQ(e.what(), "non riesco a leggere il rapporto di controllo di Flow.csc: il membro «blocchi» "
                               "manca o non è del tipo atteso");
        throw;
      },
      BancoError);
}

// The reference points into the model passed in, so that model must be a named object that
// outlives it, never a temporary. The first entity of that name is returned; if there is none, the
// exception fails the test.
const Json& entityOf(const Json& model, const std::string& name) {
  for (const Json& e : model.at("entita"))
    if (e.at("nome") == name) return e;
  throw std::runtime_error("no entity " + name);
}

// The counterpart of the malformed reports: these members may be null, absent or of the wrong
// kind, and the model is still built with an empty or derived value in their place.
TEST(EdBanco, OptionalMembersNeverFail) {
  edtest::LangGuard english(Lang::English);
  std::vector<LoadedFile> loaded = storedReports("plant");
  Json& station = reportOf(loaded, "Station.csc");
  station["blocchi"][0]["scopo"] = nullptr;
  // Without its multiplicity object a part reads the multiplicity from its place line.
  for (Json& c : station["blocchi"][0]["citazioni"]) c.erase("molteplicita");
  const Json model = buildBanco("plant", loaded);
  const Json& e = entityOf(model, "Station");
  // A null purpose is shown as empty text and is not marked as still to be filled in.
  EXPECT_EQ(e.at("scopo"), "");
  EXPECT_EQ(e.at("scopo_da_compilare"), false);
  // Both parts lost their multiplicity object. The first gets "1 .. 3" back from the text of its
  // line, while the second ends with an empty text rather than an error.
  EXPECT_EQ(e.at("parti").at(0).at("molteplicita"), "1 .. 3");
  EXPECT_EQ(e.at("parti").at(1).at("molteplicita"), "");

  std::vector<LoadedFile> bench = storedReports("workbench");
  // A text where a list of extensions belongs: the profile keeps its place in the model and its
  // list becomes empty.
  reportOf(bench, "Timing.csc")["blocchi"][0]["estensioni"] = "settles";
  const Json benchModel = buildBanco("workbench", bench);
  EXPECT_EQ(benchModel.at("profili").at(0).at("nome"), "Timing");
  EXPECT_EQ(benchModel.at("profili").at(0).at("estensioni"), Json::array());
}

// With no composition error in the report, a lame entity explains itself with the problems
// the model found; with them, the report's own texts stand.
TEST(EdBanco, LameEntitiesSpeakWithTheReportsTextsElseWithTheirOwn) {
  edtest::LangGuard english(Lang::English);
  std::vector<LoadedFile> loaded = storedReports("plant");
  const Json before = buildBanco("plant", loaded);
  EXPECT_EQ(entityOf(before, "Lame").at("messaggi").at(0),
            "line 5: the public connector Signal of Lame (used) is not assigned to any part");
  // The list is emptied, not erased: a report without "errori" is malformed and would make the
  // build throw.
  reportOf(loaded, "Lame.csc")["rapporto"]["errori"] = Json::array();
  const Json after = buildBanco("plant", loaded);
  const Json& lame = entityOf(after, "Lame");
  // The state stays "zoppa" although the report no longer lists an error, so it rests on the
  // problems the model finds, not on that list.
  EXPECT_EQ(lame.at("stato"), "zoppa");
  EXPECT_EQ(lame.at("messaggi"),
            Json::array({"the public connector Signal (used) of Lame is not assigned to any part",
                         "the part pump uses the connector Power, but no other part of Lame provides it and "
                         "Lame does not show it among its public connectors"}));
}

// A block kind, one line of such a block and the compact JSON expected for it; "null" means the
// line is not a form line of that kind.
struct FormRow {
  const char* tipo;
  const char* text;
  const char* want;  // compact JSON
};

// In a VERIFICATION the line must begin with MEANS in capitals, after optional spaces. Names after
// OBSERVES are split at spaces and commas and empty pieces are dropped, so ",a,, , b" gives a and
// b. A resolution counts only with its unit: "RESOLUTION 10" adds no member and no observed name.
// After OBSERVES without a resolution, USING is taken as one more name, giving a, USING and forms.
TEST(EdBanco, FormAndInstrumentLines) {
  // In a BINDING the colons around the name are dropped, so "::on::" gives on. The phrase runs
  // from the first quote to the last, which keeps the inner quotes of "a "quoted" word"; with a
  // single quote it is empty. VERBAL is recognised before or after the phrase. BIND without a name
  // gives null.
  const FormRow rows[] = {
      {.tipo = "VERIFICATION",
       .text = "  MEANS scope OBSERVES start, on RESOLUTION 10 ms USING board",
       .want =
           R"({"n":7,"nome":"scope","osserva":["start","on"],"risoluzione":"10","unita":"ms","usando":"board"})"},
      {.tipo = "VERIFICATION",
       .text = "MEANS scope OBSERVES start, on RESOLUTION 10",
       .want = R"({"n":7,"nome":"scope","osserva":["start","on"]})"},
      {.tipo = "VERIFICATION",
       .text = "MEANS scope",
       .want = R"({"n":7,"nome":"scope","osserva":[]})"},
      {.tipo = "VERIFICATION",
       .text = "MEANS scope OBSERVES a USING forms",
       .want = R"({"n":7,"nome":"scope","osserva":["a","USING","forms"]})"},
      {.tipo = "VERIFICATION",
       .text = "MEANS scope USING forms",
       .want = R"({"n":7,"nome":"scope","osserva":[],"usando":"forms"})"},
      {.tipo = "VERIFICATION",
       .text = "MEANS scope OBSERVES ,a,, , b RESOLUTION 1 furlong",
       .want = R"({"n":7,"nome":"scope","osserva":["a","b"],"risoluzione":"1","unita":"furlong"})"},
      {.tipo = "VERIFICATION", .text = "BIND x : VERBAL \"y\"", .want = "null"},
      {.tipo = "VERIFICATION", .text = "means scope", .want = "null"},
      {.tipo = "BINDING",
       .text = "  BIND start: VERBAL \"relay K1 closes\"",
       .want = R"({"n":7,"elemento":"start","frase":"relay K1 closes","verbale":true})"},
      {.tipo = "BINDING",
       .text = "BIND ::on:: : \"a \"quoted\" word\" VERBAL",
       .want = R"({"n":7,"elemento":"on","frase":"a \"quoted\" word","verbale":true})"},
      {.tipo = "BINDING",
       .text = "BIND x : \"half",
       .want = R"({"n":7,"elemento":"x","frase":"","verbale":false})"},
      {.tipo = "BINDING", .text = "BIND", .want = "null"},
      {.tipo = "BINDING", .text = "MEANS scope", .want = "null"},
  };
  // The 7 is an arbitrary line number that must come back as "n". Comparing dumps also fixes the
  // order of the members and shows that absent ones are left out, not written as null.
  for (const FormRow& r : rows) EXPECT_EQ(rigaForma(r.tipo, 7, r.text).dump(), r.want) << r.text;
}

struct ElementRow {
  const char* declaration;  // one "dichiarazioni" element
  const char* want;         // key|name|genre, separated by ";"
};

// An EVENT gives itself and then one element per parameter, named event.parameter and without a
// key; the direction is IN unless OUT is written. STATE and CAPABILITY give one element with a
// key, a plain DEFINE one without. A TYPE, a DEFINE with DETAILS and a kind in small letters give
// nothing.
TEST(EdBanco, ConnectorElements) {
  // The name comes from "nome", so the bare text "EVENT" still yields e. For parameters the type
  // after the colon and empty pieces are dropped: "(a,, flag :Boolean, b)" gives e.a, e.flag and
  // e.b. Brackets before the event or in reverse order give no parameters.
  const ElementRow rows[] = {
      {.declaration =
           R"j({"tipo":"EVENT","nome":"done","testo":"  EVENT OUT done(litres: Integer, at: Duration)"})j",
       .want = "EVENT OUT done|done|evento;|done.litres|parametro;|done.at|parametro"},
      {.declaration = R"j({"tipo":"EVENT","nome":"go","testo":"EVENT go"})j",
       .want = "EVENT IN go|go|evento"},
      {.declaration = R"j({"tipo":"EVENT","nome":"e","testo":"EVENT"})j",
       .want = "EVENT IN e|e|evento"},
      {.declaration = R"j({"tipo":"EVENT","nome":"e","testo":"EVENT IN e(  )"})j",
       .want = "EVENT IN e|e|evento"},
      {.declaration = R"j({"tipo":"EVENT","nome":"e","testo":"EVENT IN e(a,, flag :Boolean, b)"})j",
       .want = "EVENT IN e|e|evento;|e.a|parametro;|e.flag|parametro;|e.b|parametro"},
      {.declaration = R"j({"tipo":"EVENT","nome":"e","testo":"(x) EVENT e"})j",
       .want = "EVENT IN e|e|evento"},
      {.declaration = R"j({"tipo":"EVENT","nome":"e","testo":"EVENT e)("})j",
       .want = "EVENT IN e|e|evento"},
      {.declaration = R"j({"tipo":"STATE","nome":"on","testo":"STATE on: Boolean"})j",
       .want = "STATE on|on|stato"},
      {.declaration = R"j({"tipo":"CAPABILITY","nome":"Spray","testo":"CAPABILITY Spray"})j",
       .want = "CAPABILITY Spray|Spray|richiesta"},
      {.declaration = R"j({"tipo":"DEFINE","nome":"wet","testo":"DEFINE wet := on"})j",
       .want = "|wet|costante"},
      {.declaration = R"j({"tipo":"DEFINE","nome":"wet","testo":"DEFINE wet"})j",
       .want = "|wet|costante"},
      {.declaration =
           R"j({"tipo":"DEFINE","nome":"busy","testo":"DEFINE busy DETAILS wet := on"})j",
       .want = ""},
      {.declaration = R"j({"tipo":"TYPE","nome":"Zone","testo":"TYPE Zone := {N, S}"})j",
       .want = ""},
      {.declaration = R"j({"tipo":"state","nome":"on","testo":"STATE on: Boolean"})j", .want = ""},
  };
  for (const ElementRow& r : rows) {
    // The block holds nothing but its declarations, so the elements must be found without its
    // kind, name or lines.
    Json block = Json::object();
    block["dichiarazioni"] = Json::array({Json::parse(r.declaration)});
    std::string got;
    for (const ConnectorElement& e : elementiDi(block))
      got += (got.empty() ? "" : ";") + e.chiave + "|" + e.nome + "|" + e.genere;
    EXPECT_EQ(got, r.want) << r.declaration;
  }
}

// A connector is found by kind, name and version among blocks with a valid header. Without a
// version the first match in file order is taken, not the highest version.
TEST(EdBanco, ConnectorLookup) {
  auto report = [](const char* blocks) {
    Json r = Json::object();
    r["blocchi"] = Json::parse(blocks);
    return r;
  };
  // The first file holds two decoys: an ENTITY with the right name and version 1, and a CSC whose
  // header is not valid. So version 1 is found in c.csc, version 3 nowhere, and no version at all
  // leads to b.csc.
  const std::vector<LoadedFile> loaded = {
      {"a.csc", report(R"([{"tipo":"ENTITY","nome":"C","versione":"1","intestazione_valida":true},
                           {"tipo":"CSC","nome":"C","versione":"3","intestazione_valida":false}])")},
      {"b.csc", report(R"([{"tipo":"CSC","nome":"C","versione":"2","intestazione_valida":true}])")},
      {"c.csc", report(R"([{"tipo":"CSC","nome":"C","versione":"1","intestazione_valida":true}])")},
  };
  struct Row {
    const char* nome;
    const char* versione;
    const char* file;
  } rows[] = {{.nome = "C", .versione = "", .file = "b.csc"},
              {.nome = "C", .versione = "1", .file = "c.csc"},
              {.nome = "C", .versione = "3", .file = ""},
              {.nome = "C", .versione = "4", .file = ""},
              {.nome = "D", .versione = "", .file = ""}};
  for (const Row& r : rows) EXPECT_EQ(bloccoCsc(loaded, r.nome, r.versione).file, r.file) << r.versione;
  // When nothing is found the block pointer is null, so callers must test it before use; the rows
  // above see the same case as an empty file name.
  EXPECT_EQ(bloccoCsc({}, "C", "").block, nullptr);
}

// The keyword PURPOSE is removed only in capitals, then spaces and quotes are trimmed from both
// ends. So purpose "y" keeps its first word and first quote but loses the last one, and a quote
// followed by a note stays inside the text. A purpose that is absent, null or not an object gives
// an empty text.
TEST(EdBanco, PurposeShown) {
  struct Row {
    const char* scopo;
    const char* want;
  } rows[] = {
      {.scopo = R"({"testo":"  PURPOSE \"Sprays water\"  "})", .want = "Sprays water"},
      {.scopo = R"({"testo":"PURPOSE   \"\"x\"\""})", .want = "x"},
      {.scopo = R"({"testo":"PURPOSE"})", .want = ""},
      {.scopo = R"({"testo":"purpose \"y\""})", .want = "purpose \"y"},
      {.scopo = R"({"testo":"PURPOSE \"x\" -- note"})", .want = "x\" -- note"},
      {.scopo = R"({})", .want = ""},
      {.scopo = "null", .want = ""},
      {.scopo = "\"PURPOSE \\\"x\\\"\"", .want = ""},
  };
  for (const Row& r : rows) EXPECT_EQ(scopoDi(Json{{"scopo", Json::parse(r.scopo)}}), r.want) << r.scopo;
}

}  // namespace
