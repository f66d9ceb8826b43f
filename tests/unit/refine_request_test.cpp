// The request: what prepare refuses, every placeholder in both languages (a round in Italian
// while the catalogue is English included), the templates' sections, and the second request.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "check/report.h"
#include "refine/request.h"
#include "refine/templates.h"
#include "refine_docs.h"
#include "testi.h"

namespace {

using testutil::DocFolder;

// The text between a section's heading line and the next empty line.
std::string section(const std::string& request, const std::string& heading) {
  const std::size_t at = request.find("\n" + heading + "\n");
  if (at == std::string::npos) return "<no " + heading + ">";
  const std::size_t from = at + heading.size() + 2;
  return request.substr(from, request.find("\n\n", from) - from);
}

class Request : public ::testing::Test {
 protected:
  void SetUp() override { lingua = Lang::English; }
  void TearDown() override { lingua = Lang::English; }
  DocFolder dir;
};

TEST_F(Request, EveryPlaceholderOfACscRound) {
  const std::string file = dir.add("Pump.csc", testutil::kPumpDoc);
  auto setup = prepare(DocumentPlace(file), false, "", Lang::English);
  ASSERT_TRUE(setup) << setup.refusal().message;
  const std::string& r = setup->request;
  EXPECT_EQ(r.rfind("You are the assistant of vorn refine. You help a person detail a CSC", 0), 0u);
  EXPECT_NE(r.find("Read the CSC Pump of the file Pump.csc and"), std::string::npos);
  EXPECT_EQ(section(r, "LINES YOU MAY DETAIL (the base lines and their first-level details)"),
            "- g1: GUARANTEE at line 10, pending approval, verbal\n"
            "- g1a: GUARANTEE at line 12, pending approval, verbal\n"
            "- g2: GUARANTEE at line 16, contract, verbal\n"
            "- f1: GUARANTEE at line 18, pending approval, formal\n"
            "- a1: ASSUME at line 19, pending approval, verbal");
  EXPECT_EQ(section(r, "LINES YOU MAY REPLACE (the lines still pending approval, at any level)"),
            "- g1: GUARANTEE at line 10\n"
            "- g1a: GUARANTEE at line 12\n"
            "- g1a1: GUARANTEE at line 14\n"
            "- a1: ASSUME at line 19");
  EXPECT_EQ(section(r, "NAMES ALREADY USED IN THE CSC (declarations and ids of lines: use none of "
                       "them again)"),
            "start, level, Mode, LIMIT, g1, g1a, g1a1, g2, f1, a1, morning");
  EXPECT_EQ(section(r, "ANSWERS ALREADY GIVEN BY THE PERSON AND SEPARATE CSCs ALREADY REPORTED, "
                       "IN THE PREVIOUS ROUNDS"),
            "(none)");
  EXPECT_NE(r.find("REPORT OF vorn check\n----- start of report -----\nvorn check Pump.csc\n"),
            std::string::npos);
  EXPECT_NE(r.find("outcome: no errors\n----- end of report -----\n"), std::string::npos);
  EXPECT_NE(r.find("FILE Pump.csc\n----- start of file -----\n" + testutil::kPumpDoc +
                   "----- end of file -----\n"),
            std::string::npos);
  EXPECT_EQ(r.find("BOUNDARIES"), std::string::npos);
  EXPECT_EQ(r.find("{{"), std::string::npos);
  EXPECT_EQ(r.back(), '\n');
  EXPECT_FALSE(scopoDaCompilare(*setup));
}

TEST_F(Request, AnItalianRoundWhileTheCatalogueIsEnglish) {
  const std::string file = dir.add("Pump.csc", testutil::kPumpDoc);
  auto setup = prepare(DocumentPlace(file), false, "", Lang::Italian);
  ASSERT_TRUE(setup);
  EXPECT_EQ(lingua, Lang::English);
  const std::string& r = setup->request;
  EXPECT_EQ(r.rfind("Sei l'assistente di vorn refine.", 0), 0u);
  EXPECT_EQ(section(r, "RIGHE CHE PUOI DETTAGLIARE (le righe base e i loro dettagli di primo "
                       "livello)")
                .rfind("- g1: GUARANTEE alla riga 10, ipotesi, verbale\n"
                       "- g1a: GUARANTEE alla riga 12, ipotesi, verbale\n",
                       0),
            0u);
  EXPECT_NE(r.find("- g2: GUARANTEE alla riga 16, contratto, verbale\n"), std::string::npos);
  EXPECT_EQ(section(r, "RISPOSTE GIÀ DATE DALLA PERSONA E CSC A PARTE GIÀ SEGNALATE, NEI GIRI "
                       "PRECEDENTI"),
            "(nessuna)");
  EXPECT_NE(r.find("----- inizio rapporto -----\nvorn check Pump.csc\nrighe: 23"),
            std::string::npos);
  EXPECT_NE(r.find("esito: nessun errore\n----- fine rapporto -----\n"), std::string::npos);
  // What the run keeps is in the catalogue's language.
  const std::string report = render(setup->result, "Pump.csc", false);
  EXPECT_EQ(report.rfind("vorn check Pump.csc\nlines: 23", 0), 0u);
}

TEST_F(Request, TheBoundariesOfAnEntity) {
  dir.add("Tap.csc", testutil::kTapDoc);
  dir.add("Meter.csc", testutil::kMeterDoc);
  const std::string file = dir.add("Garden.csc", testutil::kGardenDoc);
  for (Lang lang : {Lang::English, Lang::Italian}) {
    auto setup = prepare(DocumentPlace(file), false, "", lang);
    ASSERT_TRUE(setup);
    const bool it = lang == Lang::Italian;
    const std::string tap = testutil::kTapDoc.substr(0, testutil::kTapDoc.size() - 1);
    const std::string meter = testutil::kMeterDoc.substr(0, testutil::kMeterDoc.size() - 1);
    const std::string expected =
        it ? "- riga 3: USES Tap: in Tap.csc alla riga 1, VERSION 1\n"
             "----- inizio Tap.csc -----\n" + tap + "\n----- fine Tap.csc -----\n"
             "- riga 4: OFFERS Meter VERSION 2: in Meter.csc alla riga 1, VERSION 2\n"
             "----- inizio Meter.csc -----\n" + meter + "\n----- fine Meter.csc -----\n"
             "- riga 5: USES Missing: non trovata\n"
             "- riga 6: OFFERS Tap: in Tap.csc alla riga 1, VERSION 1 (testo qui sopra)"
           : "- line 3: USES Tap: in Tap.csc at line 1, VERSION 1\n"
             "----- start of Tap.csc -----\n" + tap + "\n----- end of Tap.csc -----\n"
             "- line 4: OFFERS Meter VERSION 2: in Meter.csc at line 1, VERSION 2\n"
             "----- start of Meter.csc -----\n" + meter + "\n----- end of Meter.csc -----\n"
             "- line 5: USES Missing: not found\n"
             "- line 6: OFFERS Tap: in Tap.csc at line 1, VERSION 1 (text above)";
    const std::string heading =
        it ? "CONFINI DELL'ENTITÀ (le CSC che fornisce e usa, come lo strumento le ha trovate)"
           : "BOUNDARIES OF THE ENTITY (the CSCs it provides and uses, as the tool has found them)";
    EXPECT_EQ(section(setup->request, heading), expected);
    EXPECT_NE(setup->request.find(it ? "Leggi l'entità Garden del file Garden.csc"
                                     : "Read the entity Garden of the file Garden.csc"),
              std::string::npos);
    EXPECT_EQ(section(setup->request,
                      it ? "NOMI GIÀ USATI NELL'ENTITÀ (parti e garanzie: non riusarne nessuno)"
                         : "NAMES ALREADY USED IN THE ENTITY (parts and guarantees: use none of "
                           "them again)"),
              "e1, e1a");
    EXPECT_EQ(setup->request.find("INTERFACE"), std::string::npos);
    EXPECT_EQ(setup->request.find("INTERFACCIA"), std::string::npos);
    EXPECT_TRUE(setup->entity());
    EXPECT_FALSE(scopoDaCompilare(*setup));
  }
}

TEST_F(Request, TheDialogueFileAsItIs) {
  const std::string file = dir.add("Pump.csc", testutil::kPumpDoc);
  const std::string heading =
      "ANSWERS ALREADY GIVEN BY THE PERSON AND SEPARATE CSCs ALREADY REPORTED, IN THE PREVIOUS "
      "ROUNDS";
  struct Case {
    std::string dialogue;
    std::string shown;
  } cases[] = {
      {.dialogue = "", .shown = ""},
      {.dialogue = "GIRO x\n\n", .shown = "GIRO x\n"},
      {.dialogue = "GIRO x", .shown = "GIRO x"},
  };
  for (const Case& c : cases) {
    dir.add("Pump.csc.dialogo", c.dialogue);
    auto setup = prepare(DocumentPlace(file), false, "", Lang::English);
    ASSERT_TRUE(setup);
    EXPECT_TRUE(setup->dialogueExists);
    EXPECT_EQ(setup->dialogueText, c.dialogue);
    const std::string r = setup->request;
    const std::size_t at = r.find(heading + "\n") + heading.size() + 1;
    EXPECT_EQ(r.substr(at, c.shown.size() + 2), c.shown + "\n\n");
  }
  EXPECT_EQ(prepare(DocumentPlace(file), false, "", Lang::English)->dialogueName, "Pump.csc.dialogo");
}

TEST_F(Request, RefusalsOfPrepare) {
  const std::string two = "CSC A VERSION 1\n  PURPOSE \"a\"\nEND\nCSC B VERSION 1\n  PURPOSE \"b\"\nEND\n";
  struct Case {
    std::string name;
    std::string doc;
    std::string message;
    int code;
  } cases[] = {
      {.name = "Bad.csc",
       .doc = two + "CSC C VERSION\n",
       .message = "vorn refine: the file does not pass vorn check (errors: 3): correct it before refining",
       .code = 1},
      {.name = "Two.csc",
       .doc = two,
       .message = "vorn refine: the file contains 2 CSCs: say which with --csc NAME",
       .code = 2},
      {.name = "None.csc",
       .doc = "PROFILE Units VERSION 1\n  PURPOSE \"units\"\nEND\n",
       .message = "vorn refine: the file contains no CSC or ENTITY to approve",
       .code = 1},
  };
  for (const Case& c : cases) {
    auto setup = prepare(DocumentPlace(dir.add(c.name, c.doc)), false, "", Lang::English);
    ASSERT_FALSE(setup) << c.name;
    EXPECT_EQ(setup.refusal().message, c.message);
    EXPECT_EQ(setup.refusal().code, c.code);
  }
  EXPECT_EQ(prepare(DocumentPlace(dir.path("Two.csc")), true, "C", Lang::English).refusal().message,
            "vorn refine: no CSC or ENTITY C in the file");
  EXPECT_EQ(prepare(DocumentPlace(dir.path("Gone.csc")), false, "", Lang::English).refusal().code, 2);

  const std::string file = dir.add("Pump.csc", testutil::kPumpDoc);
  std::filesystem::create_directory(dir.root / "Pump.csc.dialogo");
  auto folder = prepare(DocumentPlace(file), false, "", Lang::English);
  EXPECT_EQ(folder.refusal().message, "vorn refine: " + file + ".dialogo is a folder: a file that goes with a "
                                      "document is only ever a plain file with one name; I am writing nothing");
  EXPECT_EQ(folder.refusal().code, 2);
  std::filesystem::remove(dir.root / "Pump.csc.dialogo");
  dir.add("Pump.csc.dialogo", "GIRO \xff\n");
  auto bytes = prepare(DocumentPlace(file), false, "", Lang::English);
  EXPECT_EQ(bytes.refusal().message, "vorn refine: " + file + ".dialogo is not valid UTF-8");
  EXPECT_EQ(bytes.refusal().code, 2);
}

TEST_F(Request, TheDocumentTextIsNormalisedAndNeverScanned) {
  std::string doc = "\xEF\xBB\xBF" + testutil::kPumpDoc;
  doc.insert(doc.find("-- pump") + 7, " {{RIGHE}} {{TESTO}}");
  std::string crlf;
  for (char ch : doc) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  auto setup = prepare(DocumentPlace(dir.add("Pump.csc", crlf)), false, "", Lang::English);
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->source, crlf);
  const std::string shown = doc.substr(3, doc.size() - 4);
  EXPECT_NE(setup->request.find("----- start of file -----\n" + shown + "\n----- end of file"),
            std::string::npos);
}

TEST_F(Request, ThePurposeStillToBeWritten) {
  std::string doc = testutil::kPumpDoc;
  doc.replace(doc.find("\"Moves water\""), 13, "\"to be filled in: what it is for\"");
  auto setup = prepare(DocumentPlace(dir.add("Pump.csc", doc)), false, "", Lang::English);
  ASSERT_TRUE(setup);
  EXPECT_TRUE(scopoDaCompilare(*setup));
  EXPECT_EQ(scopoMsg(*setup),
            "vorn refine: write the purpose of Pump first: Complete starts from there (nothing "
            "written)");
}

TEST(RequestTemplate, PlaceholdersAreFilledOnceFromLeftToRight) {
  RequestValues v;
  v.file = "F{{CSC}}";
  v.csc = "C";
  v.testo = "{{RIGHE}}";
  struct Case {
    std::string tmpl;
    std::string filled;
  } cases[] = {
      {.tmpl = "{{FILE}}/{{CSC}}/{{ENTITA}}", .filled = "F{{CSC}}/C/C"},
      {.tmpl = "{{file}} {{ FILE }} {{FILE", .filled = "{{file}} {{ FILE }} {{FILE"},
      {.tmpl = "{{{FILE}}}", .filled = "{F{{CSC}}}"},
      {.tmpl = "{{TESTO}}{{RIGHE}}.", .filled = "{{RIGHE}}."},
      {.tmpl = "{{RISPOSTE}}", .filled = "{{RISPOSTE}}"},
  };
  for (const Case& c : cases) EXPECT_EQ(fillTemplate(c.tmpl, v), c.filled) << c.tmpl;
}

// Every section of every template, in order, and the placeholders each one holds.
TEST(RequestTemplate, SectionsInOrder) {
  struct Case {
    std::string_view tmpl;
    std::vector<std::string> lines;
  } cases[] = {
      {.tmpl = requestTemplate(Lang::English),
       .lines = {"TASK", "QUESTIONS", "PROPOSALS", "INTERFACE (the key \"interfaccia\")",
                 "FIRST GUARANTEES", "REPLACEMENTS", "WHEN TO STOP",
                 "RULES OF VORN THAT APPLY HERE (grammar F1 1.2)", "PROHIBITION",
                 "{{RIGHE}}", "{{SOSTITUIBILI}}", "{{NOMI}}", "{{DIALOGO}}",
                 "REPORT OF vorn check", "{{RAPPORTO}}", "FILE {{FILE}}", "{{TESTO}}",
                 "FORMAT OF THE ANSWER", "{\"formato\": \"vorn-refine-5\",",
                 "No other key, no repeated key."}},
      {.tmpl = requestTemplate(Lang::Italian),
       .lines = {"COMPITO", "DOMANDE", "PROPOSTE", "INTERFACCIA (la chiave \"interfaccia\")",
                 "PRIME PROMESSE", "SOSTITUZIONI", "QUANDO FERMARSI",
                 "REGOLE DEL VORN CHE VALGONO QUI (grammatica F1 1.2)", "DIVIETO",
                 "{{RIGHE}}", "{{SOSTITUIBILI}}", "{{NOMI}}", "{{DIALOGO}}",
                 "RAPPORTO DI vorn check", "{{RAPPORTO}}", "FILE {{FILE}}", "{{TESTO}}",
                 "FORMATO DELLA RISPOSTA", "{\"formato\": \"vorn-refine-5\",",
                 "Nessun'altra chiave, nessuna chiave ripetuta."}},
      {.tmpl = entityTemplate(Lang::English),
       .lines = {"TASK", "QUESTIONS", "PROPOSALS", "REPLACEMENTS", "WHEN TO STOP",
                 "RULES OF VORN THAT APPLY HERE (grammar F1 1.9)", "PROHIBITION", "{{RIGHE}}",
                 "{{SOSTITUIBILI}}", "{{NOMI}}", "{{CONFINI}}", "{{DIALOGO}}",
                 "REPORT OF vorn check", "{{RAPPORTO}}", "FILE {{FILE}}", "{{TESTO}}",
                 "FORMAT OF THE ANSWER", "{\"formato\": \"vorn-refine-4\",",
                 "No other key, no repeated key."}},
      {.tmpl = entityTemplate(Lang::Italian),
       .lines = {"COMPITO", "DOMANDE", "PROPOSTE", "SOSTITUZIONI", "QUANDO FERMARSI",
                 "REGOLE DEL VORN CHE VALGONO QUI (grammatica F1 1.9)", "DIVIETO", "{{RIGHE}}",
                 "{{SOSTITUIBILI}}", "{{NOMI}}", "{{CONFINI}}", "{{DIALOGO}}",
                 "RAPPORTO DI vorn check", "{{RAPPORTO}}", "FILE {{FILE}}", "{{TESTO}}",
                 "FORMATO DELLA RISPOSTA", "{\"formato\": \"vorn-refine-4\",",
                 "Nessun'altra chiave, nessuna chiave ripetuta."}},
  };
  for (const Case& c : cases) {
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      const std::size_t found = c.tmpl.find("\n" + line + "\n", at);
      ASSERT_NE(found, std::string_view::npos) << line;
      at = found + 1;
    }
    EXPECT_EQ(c.tmpl.back(), '\n');
    const bool entity = c.lines[3] != "INTERFACE (the key \"interfaccia\")" &&
                        c.lines[3] != "INTERFACCIA (la chiave \"interfaccia\")";
    EXPECT_EQ(c.tmpl.find("{{CONFINI}}") != std::string_view::npos, entity);
    EXPECT_EQ(c.tmpl.find("\"interfaccia\": [") != std::string_view::npos, !entity);
  }
}

TEST(SecondRequest, AnswersInTheFollowUpOfTheRoundsLanguage) {
  const std::vector<GivenAnswer> answers = {{"How fast?\nIn seconds", "1 s"},
                                            {"Why?\n", "because\nit is"}};
  EXPECT_EQ(fmtAnswers(answers, "  "),
            "  DOMANDA How fast?\n    In seconds\n  RISPOSTA 1 s\n"
            "  DOMANDA Why?\n    \n  RISPOSTA because\nit is\n");
  EXPECT_EQ(fmtAnswers({}, ""), "");
  EXPECT_EQ(fmtAnswers({{"", "x"}}, ""), "DOMANDA \nRISPOSTA x\n");

  const std::string first = "REQUEST\n";
  const std::string en = secondRequest(first, answers, Lang::English);
  EXPECT_EQ(en.rfind("REQUEST\nANSWERS OF THE PERSON IN THIS ROUND\n", 0), 0u);
  EXPECT_NE(en.find("(see REPLACEMENTS)"), std::string::npos);
  EXPECT_NE(en.find("\nDOMANDA How fast?\n  In seconds\nRISPOSTA 1 s\nDOMANDA Why?\n  \n"
                    "RISPOSTA because\nit is\n\nTHIS TIME NO QUESTIONS\n"),
            std::string::npos);
  EXPECT_NE(en.find("but with \"domande\" equal to the empty list [].\n"), std::string::npos);
  EXPECT_EQ(en.back(), '\n');

  const std::string it = secondRequest(first, {}, Lang::Italian);
  EXPECT_EQ(it.rfind("REQUEST\n\nRISPOSTE DELLA PERSONA IN QUESTO GIRO\n", 0), 0u);
  EXPECT_NE(it.find("(vedi SOSTITUZIONI)"), std::string::npos);
  EXPECT_NE(it.find(".\n\n\nQUESTA VOLTA NIENTE DOMANDE\n"), std::string::npos);
  EXPECT_NE(it.find("ma con \"domande\" uguale alla lista vuota [].\n"), std::string::npos);
  // The answers are not scanned again.
  EXPECT_NE(secondRequest(first, {{"{{RISPOSTE}}", "x"}}, Lang::English).find("DOMANDA {{RISPOSTE}}"),
            std::string::npos);
}

}  // namespace
