// The JSON check report over a hand-built result that fills every member, so each rule of the
// document shows whatever parts of the analysis are built.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "check/report.h"
#include "prog.h"
#include "test_util.h"
#include "testi.h"

namespace {

// Cuts the text at each newline and drops the newline itself. An empty line in the middle stays as
// an empty string, but a closing newline adds no entry: "a\n\nb\n" gives "a", "", "b". Text
// without a last newline still yields its tail.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    out.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// Fills the members that the callers share; status, decision, details and extensionHold keep their
// defaults until pumpResult sets them through cl.back(). The block argument is a zero-based
// position in r.blocks, so 0 is the CSC Pump and 3 the BINDING with the invalid header.
ContractLine contractLine(std::int64_t block, std::string kind, std::string id, std::int64_t line,
                          bool contract, Grade grade) {
  ContractLine c;
  c.block = block;
  // The result is dereferenced without a test, so kind has to be a word that lineKindOf knows,
  // such as GUARANTEE, ASSUME or BIND.
  c.kind = *lineKindOf(kind);
  c.id = std::move(id);
  // Both ends get the same number, which is why "da" and "a" agree in each entry of "garanzie".
  c.firstLine = c.lastLine = line;
  c.contract = contract;
  c.grade = grade;
  return c;
}

// Sets only what the citations have in common. The cited version, multiplicity, variant and
// notSearched are filled in afterwards by position in the list, so reordering a list means
// changing those indexes too.
Citation citation(CiteKind kind, std::string part, std::string name, std::int64_t line) {
  Citation c;
  c.kind = kind;
  c.part = std::move(part);
  c.name = std::move(name);
  c.line = line;
  return c;
}

// Builds a successful search together with the block it found. An empty where stands for a block
// in the same file: the report then writes "dove" and "percorso" as null and both counts as 0. A
// name such as "lib/Power.csc" gives that name twice, with counts 2 and 1.
FoundBlock foundAt(std::string where, std::int64_t line, std::string version, Status status,
                   BlockKind kind = BlockKind::Csc) {
  auto block = std::make_shared<BlockInfo>();
  block->kind = kind;
  block->status = status;
  // Copied here, not moved, because version is still needed for f.version further down, where it
  // may be moved at last.
  block->version = version;
  // Only a ratified block gets a decision, so its status reads "STATUS RATIFIED BY D-9". D-9
  // appears nowhere else in the input, which sets a found block's decision apart from the citing
  // block's own, such as D-1.
  block->decision = status == Status::Ratified ? "D-9" : "";
  FoundBlock f;
  f.searched = f.found = true;
  // The argument is moved from here on, so the lines below test f.where and not where.
  f.path = f.where = std::move(where);
  f.line = line;
  f.version = std::move(version);
  // Has to follow the lines that set status and decision, as the text is made from the block. It
  // is made in the language in force at this moment, not when the report is rendered.
  f.statusShown = statusText(*block);
  f.statusWord = std::string(statusReportWord(block->status));
  // Differing nonzero numbers, 2 errors and 1 unrecognised line, make a swap of the two members
  // visible in the expected text.
  f.errorCount = f.where.empty() ? 0 : 2;
  f.unrecognisedCount = f.where.empty() ? 0 : 1;
  f.block = block;
  return f;
}

// A search that was made and failed, unlike a plain FoundBlock{}, on which searched is not set.
// The reason is filled in, yet it does not appear in the expected document, since a citation with
// this outcome is left out.
FoundBlock notFound() {
  FoundBlock f;
  f.searched = true;
  f.reason = "Mains.csc does not contain CSC Mains";
  return f;
}

// A result as the analysis and the second phase would leave it, with every list filled.
FileResult pumpResult() {
  FileResult r;
  r.lines = {
      "-- pumps",                                                    // 1
      "CSC Pump VERSION 1",                                          // 2
      "  STATUS RATIFIED BY D-1",                                    // 3
      "  PURPOSE \"da compilare",                                    // 4
      "  and more\"",                                                // 5
      "  STATE level : Integer",                                     // 6
      "  GUARANTEE G1 \"keeps\tthe level\" STATUS RATIFIED BY D-3",  // 7
      "  GUARANTEE G2 level > 0",                                    // 8
      "  ASSUME A1 DETAILS G2",                                      // 9
      "  GUARANTEE G4 DETAILS G5",                                   // 10
      "  GUARANTEE G5 DETAILS G4",                                   // 11
      "  GUARANTEE G6 WITHIN level",                                 // 12
      "END",                                                         // 13
      "",                                                            // 14
      "ENTITY Plant VERSION 2",                                      // 15
      "  OFFERS Power VERSION 3",                                    // 16
      "  VARIANT mode fast",                                         // 17
      "  IMPORT PROFILE Units pump : Pump [0 .. 3]",                 // 18
      "  VARIANT mode",                                              // 19
      "END",                                                         // 20
      "junk\x01 here\x7f",                                           // 21
      "  more",                                                      // 22
  };
  // Taken from the list so that it follows when a line is added; here it is 22. lineClass below
  // needs one letter per line and has to be extended by hand.
  r.lineCount = static_cast<std::int64_t>(r.lines.size());
  r.lineClass = "crrrrrrrrrrrrvrrrrrrnn";
  r.statements = {{.line = 4, .last = 5}, {.line = 6, .last = 6}, {.line = 21, .last = 22}};
  // The counts by line kind are set by hand and go into "conteggi" as they are; the renderer does
  // not work them out from lineClass.
  r.recognisedCount = 19;
  r.commentCount = 1;
  r.blankCount = 1;
  r.unrecognisedCount = 2;
  // The second directory keeps its leading "./" and its closing slash in the report, so paths are
  // written as they were given and not tidied.
  r.dirs = {"lib", "./other/"};

  // Block 0, the one that most contract lines belong to. Its ratified status and decision D-1 are
  // what G2 and G6 fall back on, having no status of their own.
  BlockInfo csc;
  csc.kind = BlockKind::Csc;
  csc.name = "Pump";
  csc.version = "1";
  csc.headerValid = true;
  csc.firstLine = 2;
  csc.lastLine = 13;
  csc.status = Status::Ratified;
  csc.decision = "D-1";
  // Only the first line is stored; the end comes from r.statements. The words "da compilare" at
  // the start of that text go with "da_compilare": true in the report.
  csc.purposeLine = 4;
  // The last number of each entry is its variant; 0 means none and is written as null.
  csc.declarations = {
      {"level", 6, DeclKind::State, 0}, {"G1", 7, DeclKind::Row, 0}, {"G2", 8, DeclKind::Row, 0}};
  // Imports and otherFound are matched by position. Units meets a found block, Gone meets a failed
  // search, and Later has no partner at all because otherFound is one shorter, so the renderer
  // must check the length before it looks up an outcome.
  csc.imports = {citation(CiteKind::Import, "", "Units", 3),
                 citation(CiteKind::Import, "", "Gone", 3),
                 citation(CiteKind::Import, "", "Later", 3)};
  csc.imports[0].citedVersion = "1";
  csc.otherFound = {foundAt("Units.csc", 1, "1", Status::Ratified, BlockKind::Profile), notFound()};
  r.blocks.push_back(csc);

  // Block 1, which carries the cases for parts, offers, uses and variants. Its citations come from
  // two pairs of lists, citations with found and imports with otherFound, which the report merges
  // into a single "citazioni".
  BlockInfo entity;
  entity.kind = BlockKind::Entity;
  entity.isEntity = true;
  entity.name = "Plant";
  entity.version = "2";
  entity.headerValid = true;
  entity.firstLine = 15;
  entity.lastLine = 20;
  entity.status = Status::Hypothesis;
  entity.declarations = {{"pump", 18, DeclKind::Part, 1}, {"spare", 18, DeclKind::Part, 2}};
  entity.variants = {{17, 2, true, "mode", "fast", 1}, {19, 2, false, "", "", 0}};
  entity.citations = {
      citation(CiteKind::Part, "pump", "Pump", 18), citation(CiteKind::Part, "spare", "Pump", 18),
      citation(CiteKind::Offers, "", "Power", 16),  citation(CiteKind::Uses, "", "Grid", 17),
      citation(CiteKind::Uses, "", "Mains", 17),    citation(CiteKind::Offers, "", "Extra", 19),
  };
  // Only pump gets a multiplicity. For spare the key is still written, with null, because it is a
  // PART; citations of other kinds do not have the key.
  entity.citations[0].hasMultiplicity = true;
  entity.citations[0].min = "0";
  // Thirty digits do not fit a 64-bit integer. The bound is held as text and must come out digit
  // for digit as a bare JSON number, so turning it into a number on the way would break the
  // expected line.
  entity.citations[0].max = "123456789012345678901234567890";
  entity.citations[0].variant = 1;
  entity.citations[1].variant = 2;
  // The cited version 3 differs from the version 4 of the block found for Power. The report shows
  // both, under "versione_citata" and inside "trovata".
  entity.citations[2].citedVersion = "3";
  entity.citations[3].notSearched = true;
  // Five outcomes for six citations, matched by position: pump, spare, Power, the unsearched Grid,
  // the failed Mains. Extra is left without one. The empty FoundBlock{} has to stay, or the
  // outcome of Mains would slide onto Grid.
  entity.found = {foundAt("", 24, "1", Status::Ratified, BlockKind::Entity),
                  foundAt("", 24, "1", Status::Ratified, BlockKind::Entity),
                  foundAt("lib/Power.csc", 1, "4", Status::None), FoundBlock{}, notFound()};
  entity.imports = {citation(CiteKind::Import, "", "Units", 18)};
  entity.otherFound = {foundAt("Units.csc", 1, "1", Status::Hypothesis, BlockKind::Profile)};
  r.blocks.push_back(entity);

  BlockInfo binding;
  binding.kind = BlockKind::Binding;
  binding.name = binding.boundName = "Pump";
  binding.version = binding.boundVersion = "1";
  binding.asName = "hw";
  binding.headerValid = true;
  binding.firstLine = 30;
  binding.lastLine = 32;
  binding.imports = {citation(CiteKind::Bound, "", "Pump", 30)};
  binding.otherFound = {foundAt("", 2, "1", Status::Ratified)};
  r.blocks.push_back(binding);

  // Block 3, with little more than its place and an invalid status. The missing values are not all
  // written alike: "nome" and both members of "legata" are empty strings, while "versione" and
  // "nome_proprio" are null.
  BlockInfo badBinding;
  badBinding.kind = BlockKind::Binding;
  badBinding.firstLine = 33;
  badBinding.lastLine = 33;
  badBinding.status = Status::Invalid;
  r.blocks.push_back(badBinding);

  // Block 4. Although it is ratified, its "stato" is null in the report, while the decision D-4 is
  // still written. Unlike a BINDING it has no "nome_proprio" key.
  BlockInfo verification;
  verification.kind = BlockKind::Verification;
  verification.name = verification.boundName = "Pump";
  verification.version = verification.boundVersion = "1";
  verification.headerValid = true;
  verification.firstLine = 34;
  verification.lastLine = 36;
  verification.status = Status::Ratified;
  verification.decision = "D-4";
  verification.imports = {citation(CiteKind::Using, "hw", "Pump", 35),
                          citation(CiteKind::Bound, "", "Pump", 34)};
  // The outcomes follow the order of imports, not of lines. The second is a ratified VERIFICATION,
  // and its "stato_blocco" is null although "stato" still reads "STATUS RATIFIED BY D-9"; the
  // first, a BINDING without status, gives "senza_stato".
  verification.otherFound = {
      foundAt("", 30, "1", Status::None, BlockKind::Binding),
      foundAt("Check.csc", 1, "1", Status::Ratified, BlockKind::Verification)};
  r.blocks.push_back(verification);

  // Block 5, whose extensions cover three cases: Within has its members filled, nameless has only
  // a line and is left out of "estensioni", and Bare has a name but no kind or level, which become
  // null.
  BlockInfo profile;
  profile.kind = BlockKind::Profile;
  profile.name = "Units";
  profile.version = "1";
  profile.headerValid = true;
  profile.firstLine = 37;
  profile.lastLine = 41;
  ExtensionEntry within;
  within.name = "Within";
  within.kind = ExtKind::Pattern;
  within.level = BlockKind::Csc;
  within.reduced = true;
  within.line = 38;
  ExtensionEntry nameless;
  nameless.line = 39;
  ExtensionEntry bare;
  bare.name = "Bare";
  bare.line = 40;
  profile.extensions = {within, nameless, bare};
  r.blocks.push_back(profile);

  // Block 6. It is named "REFINEMENT VIEW" in the report and gets the common keys only, without
  // "varianti", "legata" or "estensioni".
  BlockInfo view;
  view.kind = BlockKind::View;
  view.isView = true;
  view.firstLine = 42;
  view.lastLine = 43;
  r.blocks.push_back(view);

  // Contract lines of the CSC, and one of the BINDING with the invalid header.
  std::vector<ContractLine>& cl = r.contractLines;
  // G1 has a status of its own, so the report gives its decision D-3 and not the D-1 of the
  // header, with "stato_di": "suo".
  cl.push_back(contractLine(0, "GUARANTEE", "G1", 7, true, Grade::Verbal));
  cl.back().status = Status::Ratified;
  cl.back().decision = "D-3";
  // G2 counts as contract but has no status set, so state and decision come from the block:
  // "contratto", D-1 and "stato_di": "intestazione".
  cl.push_back(contractLine(0, "GUARANTEE", "G2", 8, true, Grade::Formal));
  // A1 details G2, which is at level 0, and so gets level 1. Its own hypothesis is reported as
  // "suo", with no decision.
  cl.push_back(contractLine(0, "ASSUME", "A1", 9, false, Grade::Unrecognised));
  cl.back().details = "G2";
  cl.back().status = Status::Hypothesis;
  // G4 and G5 detail each other, so following the chain never reaches a line without details. The
  // renderer has to notice the circle and write "livello" as null; simply following the links
  // would not end.
  cl.push_back(contractLine(0, "GUARANTEE", "G4", 10, false, Grade::Extension));
  cl.back().details = "G5";
  cl.push_back(contractLine(0, "GUARANTEE", "G5", 11, false, Grade::Extension));
  cl.back().details = "G4";
  // Here extensionHold changes only the origin of the state: G6 still reads "contratto" with D-1
  // from the header, but "stato_di" is "profilo".
  cl.push_back(contractLine(0, "GUARANTEE", "G6", 12, true, Grade::Extension));
  cl.back().extensionHold = true;
  cl.push_back(contractLine(3, "BIND", "#1", 33, false, Grade::Verbal));
  cl.back().status = Status::Hypothesis;

  r.errors = {{0, 0, "E11", "the file contains no CSC", "", 0},
              {18, 2, "E14", "part \"pump\" uses Grid", "mode=fast", 1}};
  // The counts by grade come from this list and not from the contract lines: one verbal, one
  // formal, two extensions, one unrecognised. G6 and #1 are not in it; counting contract lines
  // would give two verbal and three extensions.
  r.grades = {{7, LineKind::Guarantee, "G1", Grade::Verbal},
              {8, LineKind::Guarantee, "G2", Grade::Formal},
              {9, LineKind::Assume, "A1", Grade::Unrecognised},
              {10, LineKind::Guarantee, "G4", Grade::Extension},
              {11, LineKind::Guarantee, "G5", Grade::Extension}};
  r.undecided = {{6, "level"}};
  r.pendingApproval = {{9, LineKind::Assume, "A1"}, {33, LineKind::Bind, "#1"}};
  r.unrecognisedLines = {{21, "junk\x01 here\x7f (no block is open)"},
                         {22, "more"},
                         {23, "text (in brackets)"},
                         {24, "x (other)"}};
  r.reasons = {{21, "no block is open"}, {24, "why"}};
  // The order of this list is kept, Speed before Mass. Mass has no entry in undeclaredTypeLines
  // and so gets an empty list of lines.
  r.undeclaredTypes = {"Speed", "Mass"};
  r.undeclaredTypeLines = {{"Speed", {6, 8}}};
  r.hasEntity = true;
  r.notChecked = {{17, CiteKind::Uses, "Grid", "", ""},
                  {3, CiteKind::Import, "Gone", "", "not a file: Gone.csc"},
                  {17, CiteKind::Using, "Pump", "hw", ""}};
  // The last two numbers are the offers from outside and the parts not checked. An outside count
  // of 0 is written as null, as in the first use, but 0 unchecked parts stays 0, as in the second.
  // The offering parts keep their order, spare before pump.
  r.uses = {
      {18,
       "USES Grid by pump: offered by spare",
       "pump",
       "Grid",
       "",
       "mode=fast",
       "offerta",
       {{"spare", 18}, {"pump", 18}},
       0,
       1},
      {18, "USES Mains by pump: from outside", "pump", "Mains", "2", "", "da_fuori", {}, 2, 0}};
  // When the third member is true, as for Big, "nomi" is null instead of an empty list, so a
  // reader can tell names that are not listed from there being none.
  r.compositions = {{15, "Plant", false, {"mode=fast", "mode=slow"}}, {15, "Big", true, {}}};
  r.absences = {{18, 2, "E16", "spare", "nobody uses Grid", "mode=fast"},
                {18, 2, "E17", "pump", "Power is not taken", ""}};
  r.hasBinding = true;
  r.hasVerification = true;
  r.missingFormCount = 3;
  // Covers the three wordings: the elements joined by commas, the CSC that was not found, and
  // "none" for an empty list. In the second case the text leaves the elements out, but "elementi"
  // still holds "ignored".
  r.missingForms = {{30, "BINDING Pump AS hw", true, {"level", "EVENT IN go"}},
                    {33, "BINDING Other", false, {"ignored"}},
                    {30, "BINDING Pump", true, {}}};
  // Set to 5, which matches neither the two entries of checksNotExecuted nor the three lines in
  // them, so the 5 in "conteggi" has to come from this member.
  r.planNotExecutedCount = 5;
  // Each entry is written twice in the report: as sentences under "righe" and as data under
  // "mezzi" and "non_eseguite". A means without promises reads "none" in the sentence and is an
  // empty list in the data.
  r.coverage = {
      {34, "VERIFICATION Pump", true, {{"bench", 35, {"G1", "G2"}}, {"idle", 36, {}}}, {"G6"}},
      {34, "VERIFICATION Other", false, {}, {}}};
  r.toBeJudged = {{38, "EXTENSION Within: is MEANING true?"}};
  // The check is stored as a value, not as words. The report derives from it a name in the current
  // language and a "codice" that stays the same in both.
  r.checksNotExecuted = {{PlanCheck::Scenarios, {9, 10}}, {PlanCheck::Details, {11}}};
  return r;
}

// Every line of the English document; each block and each list entry is one line.
const std::vector<std::string> kEnglish = {
    R"j({)j",
    R"j(  "forma": "vorn-check",)j",
    R"j(  "versione": 5,)j",
    R"j(  "lingua": "en",)j",
    R"j(  "file": "Pump \"1\".csc",)j",
    R"j(  "impronta": "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",)j",
    R"j(  "opzioni": {"strict": true, "dir": ["lib", "./other/"]},)j",
    R"j(  "righe": [)j",
    R"j(    {"n": 1, "tipo": "commento", "testo": "-- pumps"},)j",
    R"j(    {"n": 2, "tipo": "riconosciuta", "testo": "CSC Pump VERSION 1"},)j",
    R"j(    {"n": 3, "tipo": "riconosciuta", "testo": "  STATUS RATIFIED BY D-1"},)j",
    R"j(    {"n": 4, "tipo": "riconosciuta", "testo": "  PURPOSE \"da compilare"},)j",
    R"j(    {"n": 5, "tipo": "riconosciuta", "testo": "  and more\""},)j",
    R"j(    {"n": 6, "tipo": "riconosciuta", "testo": "  STATE level : Integer"},)j",
    R"j(    {"n": 7, "tipo": "riconosciuta", "testo": "  GUARANTEE G1 \"keeps\tthe level\" STATUS RATIFIED BY D-3"},)j",
    R"j(    {"n": 8, "tipo": "riconosciuta", "testo": "  GUARANTEE G2 level > 0"},)j",
    R"j(    {"n": 9, "tipo": "riconosciuta", "testo": "  ASSUME A1 DETAILS G2"},)j",
    R"j(    {"n": 10, "tipo": "riconosciuta", "testo": "  GUARANTEE G4 DETAILS G5"},)j",
    R"j(    {"n": 11, "tipo": "riconosciuta", "testo": "  GUARANTEE G5 DETAILS G4"},)j",
    R"j(    {"n": 12, "tipo": "riconosciuta", "testo": "  GUARANTEE G6 WITHIN level"},)j",
    R"j(    {"n": 13, "tipo": "riconosciuta", "testo": "END"},)j",
    R"j(    {"n": 14, "tipo": "vuota", "testo": ""},)j",
    R"j(    {"n": 15, "tipo": "riconosciuta", "testo": "ENTITY Plant VERSION 2"},)j",
    R"j(    {"n": 16, "tipo": "riconosciuta", "testo": "  OFFERS Power VERSION 3"},)j",
    R"j(    {"n": 17, "tipo": "riconosciuta", "testo": "  VARIANT mode fast"},)j",
    R"j(    {"n": 18, "tipo": "riconosciuta", "testo": "  IMPORT PROFILE Units pump : Pump [0 .. 3]"},)j",
    R"j(    {"n": 19, "tipo": "riconosciuta", "testo": "  VARIANT mode"},)j",
    R"j(    {"n": 20, "tipo": "riconosciuta", "testo": "END"},)j",
    R"j(    {"n": 21, "tipo": "non_riconosciuta", "testo": "junk\u0001 here\u007f"},)j",
    R"j(    {"n": 22, "tipo": "non_riconosciuta", "testo": "  more"})j",
    R"j(  ],)j",
    R"j(  "blocchi": [)j",
    // CSC: scopo over two lines; ROW declarations left out; D, S and livello per line; only the
    // found import is listed.
    R"j(    {"tipo": "CSC", "nome": "Pump", "versione": "1", "intestazione_valida": true, "da": 2, "a": 13, "stato": "contratto", "decisione": "D-1", "scopo": {"riga": 4, "fino": 5, "testo": "  PURPOSE \"da compilare\n  and more\"", "da_compilare": true}, )j"
    R"j("dichiarazioni": [{"riga": 6, "fino": 6, "tipo": "STATE", "nome": "level", "testo": "  STATE level : Integer", "variante": null}], )j"
    R"j("garanzie": [)j"
    R"j({"da": 7, "a": 7, "tipo": "GUARANTEE", "id": "G1", "dettaglia": null, "livello": 0, "grado": "verbale", "stato": "contratto", "decisione": "D-3", "stato_di": "suo", "testo": "  GUARANTEE G1 \"keeps\tthe level\" STATUS RATIFIED BY D-3", "variante": null}, )j"
    R"j({"da": 8, "a": 8, "tipo": "GUARANTEE", "id": "G2", "dettaglia": null, "livello": 0, "grado": "formale", "stato": "contratto", "decisione": "D-1", "stato_di": "intestazione", "testo": "  GUARANTEE G2 level > 0", "variante": null}, )j"
    R"j({"da": 9, "a": 9, "tipo": "ASSUME", "id": "A1", "dettaglia": "G2", "livello": 1, "grado": "non_riconosciuta", "stato": "ipotesi", "decisione": null, "stato_di": "suo", "testo": "  ASSUME A1 DETAILS G2", "variante": null}, )j"
    R"j({"da": 10, "a": 10, "tipo": "GUARANTEE", "id": "G4", "dettaglia": "G5", "livello": null, "grado": "estensione_dichiarata", "stato": "ipotesi", "decisione": null, "stato_di": "dettaglio", "testo": "  GUARANTEE G4 DETAILS G5", "variante": null}, )j"
    R"j({"da": 11, "a": 11, "tipo": "GUARANTEE", "id": "G5", "dettaglia": "G4", "livello": null, "grado": "estensione_dichiarata", "stato": "ipotesi", "decisione": null, "stato_di": "dettaglio", "testo": "  GUARANTEE G5 DETAILS G4", "variante": null}, )j"
    R"j({"da": 12, "a": 12, "tipo": "GUARANTEE", "id": "G6", "dettaglia": null, "livello": 0, "grado": "estensione_dichiarata", "stato": "contratto", "decisione": "D-1", "stato_di": "profilo", "testo": "  GUARANTEE G6 WITHIN level", "variante": null}], )j"
    R"j("citazioni": [{"riga": 3, "tipo": "IMPORT", "parte": null, "nome": "Units", "versione_citata": "1", "trovata": {"dove": "Units.csc", "percorso": "Units.csc", "riga": 1, "versione": "1", "stato": "STATUS RATIFIED BY D-9", "stato_blocco": "contratto", "errori": 2, "non_riconosciute": 1}, "variante": null}]},)j",
    // ENTITY: citations by line, the import before the parts of its line, the parts in list
    // order; unsearched, unfound and unpaired citations left out; only valid variants.
    R"j(    {"tipo": "ENTITY", "nome": "Plant", "versione": "2", "intestazione_valida": true, "da": 15, "a": 20, "stato": "ipotesi", "decisione": null, "scopo": null, )j"
    R"j("dichiarazioni": [{"riga": 18, "fino": 18, "tipo": "PART", "nome": "pump", "testo": "  IMPORT PROFILE Units pump : Pump [0 .. 3]", "variante": {"dimensione": "mode", "scelta": "fast"}}, {"riga": 18, "fino": 18, "tipo": "PART", "nome": "spare", "testo": "  IMPORT PROFILE Units pump : Pump [0 .. 3]", "variante": {"dimensione": null, "scelta": null}}], )j"
    R"j("garanzie": [], )j"
    R"j("citazioni": [)j"
    R"j({"riga": 16, "tipo": "OFFERS", "parte": null, "nome": "Power", "versione_citata": "3", "trovata": {"dove": "lib/Power.csc", "percorso": "lib/Power.csc", "riga": 1, "versione": "4", "stato": "without STATUS", "stato_blocco": "senza_stato", "errori": 2, "non_riconosciute": 1}, "variante": null}, )j"
    R"j({"riga": 18, "tipo": "IMPORT", "parte": null, "nome": "Units", "versione_citata": null, "trovata": {"dove": "Units.csc", "percorso": "Units.csc", "riga": 1, "versione": "1", "stato": "STATUS HYPOTHESIS", "stato_blocco": "ipotesi", "errori": 2, "non_riconosciute": 1}, "variante": null}, )j"
    R"j({"riga": 18, "tipo": "PART", "parte": "pump", "nome": "Pump", "versione_citata": null, "molteplicita": {"min": 0, "max": 123456789012345678901234567890}, "trovata": {"dove": null, "percorso": null, "riga": 24, "versione": "1", "stato": "STATUS RATIFIED BY D-9", "stato_blocco": "contratto", "errori": 0, "non_riconosciute": 0}, "variante": {"dimensione": "mode", "scelta": "fast"}}, )j"
    R"j({"riga": 18, "tipo": "PART", "parte": "spare", "nome": "Pump", "versione_citata": null, "molteplicita": null, "trovata": {"dove": null, "percorso": null, "riga": 24, "versione": "1", "stato": "STATUS RATIFIED BY D-9", "stato_blocco": "contratto", "errori": 0, "non_riconosciute": 0}, "variante": {"dimensione": null, "scelta": null}}], )j"
    R"j("varianti": [{"riga": 17, "dimensione": "mode", "scelta": "fast"}]},)j",
    R"j(    {"tipo": "BINDING", "nome": "Pump", "versione": "1", "intestazione_valida": true, "da": 30, "a": 32, "stato": "senza_stato", "decisione": null, "scopo": null, "dichiarazioni": [], "garanzie": [], )j"
    R"j("citazioni": [{"riga": 30, "tipo": "LEGATA", "parte": null, "nome": "Pump", "versione_citata": null, "trovata": {"dove": null, "percorso": null, "riga": 2, "versione": "1", "stato": "STATUS RATIFIED BY D-9", "stato_blocco": "contratto", "errori": 0, "non_riconosciute": 0}, "variante": null}], )j"
    R"j("legata": {"nome": "Pump", "versione": "1"}, "nome_proprio": "hw"},)j",
    R"j(    {"tipo": "BINDING", "nome": "", "versione": null, "intestazione_valida": false, "da": 33, "a": 33, "stato": "non_valido", "decisione": null, "scopo": null, "dichiarazioni": [], )j"
    R"j("garanzie": [{"da": 33, "a": 33, "tipo": "BIND", "id": "#1", "dettaglia": null, "livello": 0, "grado": "verbale", "stato": "ipotesi", "decisione": null, "stato_di": "intestazione_non_valida", "testo": "", "variante": null}], )j"
    R"j("citazioni": [], "legata": {"nome": "", "versione": ""}, "nome_proprio": null},)j",
    R"j(    {"tipo": "VERIFICATION", "nome": "Pump", "versione": "1", "intestazione_valida": true, "da": 34, "a": 36, "stato": null, "decisione": "D-4", "scopo": null, "dichiarazioni": [], "garanzie": [], "citazioni": [)j"
    R"j({"riga": 34, "tipo": "LEGATA", "parte": null, "nome": "Pump", "versione_citata": null, "trovata": {"dove": "Check.csc", "percorso": "Check.csc", "riga": 1, "versione": "1", "stato": "STATUS RATIFIED BY D-9", "stato_blocco": null, "errori": 2, "non_riconosciute": 1}, "variante": null}, )j"
    R"j({"riga": 35, "tipo": "USING", "parte": "hw", "nome": "Pump", "versione_citata": null, "trovata": {"dove": null, "percorso": null, "riga": 30, "versione": "1", "stato": "without STATUS", "stato_blocco": "senza_stato", "errori": 0, "non_riconosciute": 0}, "variante": null}], )j"
    R"j("legata": {"nome": "Pump", "versione": "1"}},)j",
    R"j(    {"tipo": "PROFILE", "nome": "Units", "versione": "1", "intestazione_valida": true, "da": 37, "a": 41, "stato": "senza_stato", "decisione": null, "scopo": null, "dichiarazioni": [], "garanzie": [], "citazioni": [], )j"
    R"j("estensioni": [{"nome": "Within", "da": 38, "a": 38, "kind": "PATTERN", "level": "CSC", "riduzione": true}, {"nome": "Bare", "da": 40, "a": 40, "kind": null, "level": null, "riduzione": false}]},)j",
    R"j(    {"tipo": "REFINEMENT VIEW", "nome": "", "versione": null, "intestazione_valida": false, "da": 42, "a": 43, "stato": "senza_stato", "decisione": null, "scopo": null, "dichiarazioni": [], "garanzie": [], "citazioni": []})j",
    R"j(  ],)j",
    R"j(  "rapporto": {)j",
    R"j(    "conteggi": {"righe": 22, "riconosciute": 19, "commenti": 1, "vuote": 1, "non_riconosciute": 2, "verbale": 1, "formale": 1, "estensione_dichiarata": 2, "non_riconosciuta": 1, "forme_mancanti": 3, "non_eseguite_piano": 5},)j",
    R"j(    "errori": [{"riga": 0, "codice": "E11", "messaggio": "the file contains no CSC", "in": null}, {"riga": 18, "codice": "E14", "messaggio": "part \"pump\" uses Grid", "in": "mode=fast"}],)j",
    R"j(    "gradi": [{"riga": 7, "tipo": "GUARANTEE", "id": "G1", "grado": "verbale"}, {"riga": 8, "tipo": "GUARANTEE", "id": "G2", "grado": "formale"}, {"riga": 9, "tipo": "ASSUME", "id": "A1", "grado": "non_riconosciuta"}, {"riga": 10, "tipo": "GUARANTEE", "id": "G4", "grado": "estensione_dichiarata"}, {"riga": 11, "tipo": "GUARANTEE", "id": "G5", "grado": "estensione_dichiarata"}],)j",
    R"j(    "undecided": [{"riga": 6, "nome": "level"}],)j",
    R"j(    "ipotesi": [{"riga": 9, "tipo": "ASSUME", "id": "A1"}, {"riga": 33, "tipo": "BIND", "id": "#1"}],)j",
    R"j(    "non_riconosciute": [{"riga": 21, "testo": "junk\u0001 here\u007f", "motivo": "no block is open"}, {"riga": 22, "testo": "more", "motivo": null}, {"riga": 23, "testo": "text (in brackets)", "motivo": null}, {"riga": 24, "testo": "x (other)", "motivo": null}],)j",
    R"j(    "tipi_non_dichiarati": [{"nome": "Speed", "righe": [6, 8]}, {"nome": "Mass", "righe": []}],)j",
    R"j(    "non_controllate": [{"riga": 3, "testo": "PROFILE Gone (not a file: Gone.csc)", "tipo": "IMPORT", "nome": "Gone", "motivo": "not a file: Gone.csc"}, {"riga": 17, "testo": "Grid", "tipo": "USES", "nome": "Grid", "motivo": null}, {"riga": 17, "testo": "BINDING Pump AS hw", "tipo": "USING", "nome": "Pump", "motivo": null}],)j",
    R"j(    "ha_entita": true,)j",
    R"j(    "usi": [{"riga": 18, "testo": "USES Grid by pump: offered by spare", "parte": "pump", "nome": "Grid", "versione": null, "esito": "offerta", "offerta_da": [{"parte": "spare", "riga": 18}, {"parte": "pump", "riga": 18}], "da_fuori": null, "parti_non_controllate": 1, "in": "mode=fast"}, )j"
    R"j({"riga": 18, "testo": "USES Mains by pump: from outside", "parte": "pump", "nome": "Mains", "versione": "2", "esito": "da_fuori", "offerta_da": [], "da_fuori": 2, "parti_non_controllate": 0, "in": null}],)j",
    R"j(    "ha_composizioni": true,)j",
    R"j(    "composizioni": [{"riga": 15, "entita": "Plant", "nomi": ["mode=fast", "mode=slow"]}, {"riga": 15, "entita": "Big", "nomi": null}],)j",
    R"j(    "assenze": [{"riga": 18, "codice": "E16", "senza": "spare", "messaggio": "nobody uses Grid", "in": "mode=fast"}, {"riga": 18, "codice": "E17", "senza": "pump", "messaggio": "Power is not taken", "in": null}],)j",
    R"j(    "ha_binding": true,)j",
    R"j(    "ha_verification": true,)j",
    R"j(    "forme_mancanti": [{"riga": 30, "testo": "BINDING Pump AS hw: level, EVENT IN go", "blocco": "BINDING Pump AS hw", "csc_trovata": true, "elementi": ["level", "EVENT IN go"]}, )j"
    R"j({"riga": 33, "testo": "BINDING Other: CSC not found, elements not checked", "blocco": "BINDING Other", "csc_trovata": false, "elementi": ["ignored"]}, )j"
    R"j({"riga": 30, "testo": "BINDING Pump: none", "blocco": "BINDING Pump", "csc_trovata": true, "elementi": []}],)j",
    R"j(    "copertura": [{"riga": 34, "blocco": "VERIFICATION Pump", "righe": ["bench (line 35): G1, G2", "idle (line 36): none", "not executed: G6"], "csc_trovata": true, "mezzi": [{"nome": "bench", "riga": 35, "promesse": ["G1", "G2"]}, {"nome": "idle", "riga": 36, "promesse": []}], "non_eseguite": ["G6"]}, )j"
    R"j({"riga": 34, "blocco": "VERIFICATION Other", "righe": ["CSC not found: coverage not computed"], "csc_trovata": false, "mezzi": [], "non_eseguite": []}],)j",
    R"j(    "da_giudicare": [{"riga": 38, "testo": "line 38: EXTENSION Within: is MEANING true?", "voce": "EXTENSION Within: is MEANING true?"}],)j",
    R"j(    "non_eseguiti": [{"nome": "scenarios", "righe": [9, 10], "codice": "storie"}, {"nome": "consistency of the details", "righe": [11], "codice": "coerenza_dettagli"}])j",
    R"j(  },)j",
    R"j(  "esito": {"errori": 2, "codice": 1, "riga": "outcome: 2 errors; unrecognised lines: 2 (--strict)"})j",
    R"j(})j",
};

// Has no members and no set-up; it only groups the tests, and each one builds its own result.
class JsonReport : public ::testing::Test {};

// Compares the whole document line by line with kEnglish. The content "abc" has nothing to do with
// the lines of the result; it is there for the digest, and the expected value is the well-known
// SHA-256 of those three bytes. The quotes in the file name test escaping outside the lines.
TEST_F(JsonReport, EveryMemberInItsPlace) {
  const std::string doc = renderJson(pumpResult(), "Pump \"1\".csc", "abc", true, 1);
  // Checked on its own because splitLines gives the same list with or without a closing newline.
  ASSERT_EQ(doc.back(), '\n');
  const std::vector<std::string> got = splitLines(doc);
  // An ASSERT and not an EXPECT: with more lines than expected, the loop below would read past the
  // end of kEnglish.
  ASSERT_EQ(got.size(), kEnglish.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], kEnglish[i]) << "line " << i + 1;
}

// Takes the English document and swaps in the Italian texts, so a key, code or value that changed
// with the language without being listed would fail. The error messages stay English since the
// result holds them as finished text.
TEST_F(JsonReport, ItalianChangesTheTextsOnly) {
  // Needs a name, as a temporary would be destroyed at the end of this line. It also has to come
  // before pumpResult(), because foundAt makes its status text while the result is being built.
  const testutil::LangGuard italian(Lang::Italian);
  const std::vector<std::string> got =
      splitLines(renderJson(pumpResult(), "Pump \"1\".csc", "abc", true, 1));
  ASSERT_EQ(got.size(), kEnglish.size());
  // The lines that hold texts for people, in Italian; every other line is as in English.
  const std::vector<std::pair<std::string, std::string>> changed = {
      {R"j(  "lingua": "en",)j", R"j(  "lingua": "it",)j"},
      {R"j("stato": "without STATUS")j", R"j("stato": "senza STATUS")j"},
      {R"j("BINDING Other: CSC not found, elements not checked")j",
       R"j("BINDING Other: CSC non trovata, elementi non controllati")j"},
      {R"j("BINDING Pump: none")j", R"j("BINDING Pump: nessuna")j"},
      {R"j(["bench (line 35): G1, G2", "idle (line 36): none", "not executed: G6"])j",
       R"j(["bench (riga 35): G1, G2", "idle (riga 36): nessuna", "non eseguite: G6"])j"},
      {R"j(["CSC not found: coverage not computed"])j",
       R"j(["CSC non trovata: copertura non calcolata"])j"},
      {R"j("testo": "line 38: )j", R"j("testo": "riga 38: )j"},
      {R"j("nome": "scenarios")j", R"j("nome": "storie")j"},
      {R"j("nome": "consistency of the details")j", R"j("nome": "coerenza dei dettagli")j"},
      {R"j("riga": "outcome: 2 errors; unrecognised lines: 2 (--strict)")j",
       R"j("riga": "esito: 2 errori; righe non riconosciute: 2 (--strict)")j"},
  };
  for (std::size_t i = 0; i < got.size(); ++i) {
    std::string want = kEnglish[i];
    // After a replacement the search goes on from the same place, not behind the new text. An
    // Italian text that contained its own English one would therefore be replaced again without
    // end; keep that in mind when adding a pair.
    for (const auto& [en, it] : changed)
      for (std::size_t at = want.find(en); at != std::string::npos; at = want.find(en, at))
        want.replace(at, en.size(), it);
    EXPECT_EQ(got[i], want) << "line " << i + 1;
  }
}

// Written out in pieces as it is produced, the report is the same bytes; no piece is empty or
// larger than asked, and a text longer than a piece, escapes and all, is split anywhere.
TEST_F(JsonReport, PiecesMakeTheSameReport) {
  std::string longLine;
  // Quotes, tabs and control characters grow when escaped, so 200 rounds give a JSON string of
  // more than 2000 bytes. That is longer than the largest piece size used below, and cuts can fall
  // inside it.
  for (int i = 0; i < 200; ++i) longLine += "ab\"\t\x01c";
  FileResult longText;
  // The view does not own its characters, so longLine must stay alive and unchanged as long as
  // longText and its copy in cases are used. The other members keep their defaults, which is
  // enough because the result is only compared with renderJson.
  longText.lines = {std::string_view(longLine), "END"};
  const struct {
    const char* name;
    FileResult result;
  } cases[] = {{.name = "pump", .result = pumpResult()}, {.name = "long line", .result = longText}};
  for (const auto& c : cases) {
    const std::string whole = renderJson(c.result, "Pump \"1\".csc", "abc", true, 1);
    for (const std::size_t piece : {256, 300, 1000}) {
      std::vector<std::string> pieces;
      // Each piece is copied into a string of its own, so the checks below do not depend on the
      // view after the callback has returned.
      streamJson(
          c.result, "Pump \"1\".csc", "abc", true, 1,
          [&](std::string_view p) { pieces.emplace_back(p); }, piece);
      // Makes sure that the report was really cut; a single piece holding everything would pass
      // the comparison below without testing a boundary. The size follows in the message, as the
      // same case runs with three sizes.
      ASSERT_GT(pieces.size(), 2u) << c.name << " " << piece;
      std::string joined;
      for (const std::string& p : pieces) {
        EXPECT_TRUE(!p.empty() && p.size() <= piece) << c.name << " " << p.size();
        joined += p;
      }
      EXPECT_EQ(joined, whole) << c.name << " " << piece;
    }
  }
}

// A result with nothing in it but one error still has to show each top-level key and each key of
// "rapporto": lists as [] on a single line, counts as 0 and flags as false. A reader can thus rely
// on the keys being there.
TEST_F(JsonReport, EmptyResultWritesEveryMemberEmpty) {
  FileResult r;
  addErr(r, 0, 0, "E11", "the file contains no CSC");
  const std::string doc = renderJson(r, "", "", false, 1);
  // Compared as one string instead of line by line, so the commas, the indentation and the last
  // newline are covered too. With strict off and no unrecognised lines, the outcome ends after the
  // number of errors.
  EXPECT_EQ(
      doc,
      "{\n"
      "  \"forma\": \"vorn-check\",\n"
      "  \"versione\": 5,\n"
      "  \"lingua\": \"en\",\n"
      "  \"file\": \"\",\n"
      "  \"impronta\": "
      "\"sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\",\n"
      "  \"opzioni\": {\"strict\": false, \"dir\": []},\n"
      "  \"righe\": [],\n"
      "  \"blocchi\": [],\n"
      "  \"rapporto\": {\n"
      "    \"conteggi\": {\"righe\": 0, \"riconosciute\": 0, \"commenti\": 0, \"vuote\": 0, "
      "\"non_riconosciute\": 0, \"verbale\": 0, \"formale\": 0, \"estensione_dichiarata\": 0, "
      "\"non_riconosciuta\": 0, \"forme_mancanti\": 0, \"non_eseguite_piano\": 0},\n"
      "    \"errori\": [{\"riga\": 0, \"codice\": \"E11\", \"messaggio\": \"the file contains "
      "no CSC\", \"in\": null}],\n"
      "    \"gradi\": [],\n"
      "    \"undecided\": [],\n"
      "    \"ipotesi\": [],\n"
      "    \"non_riconosciute\": [],\n"
      "    \"tipi_non_dichiarati\": [],\n"
      "    \"non_controllate\": [],\n"
      "    \"ha_entita\": false,\n"
      "    \"usi\": [],\n"
      "    \"ha_composizioni\": false,\n"
      "    \"composizioni\": [],\n"
      "    \"assenze\": [],\n"
      "    \"ha_binding\": false,\n"
      "    \"ha_verification\": false,\n"
      "    \"forme_mancanti\": [],\n"
      "    \"copertura\": [],\n"
      "    \"da_giudicare\": [],\n"
      "    \"non_eseguiti\": []\n"
      "  },\n"
      "  \"esito\": {\"errori\": 1, \"codice\": 1, \"riga\": \"outcome: 1 error\"}\n"
      "}\n");
}

}  // namespace
