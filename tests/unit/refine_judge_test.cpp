// Judging: each check of a proposal, a replacement and an interface line with its reason and
// arguments, the order of a whole answer, refine never making contract, and the analyses of
// other documents made once per run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refine/iface.h"
#include "refine/judge.h"
#include "refine/request.h"
#include "refine/subst.h"
#include "refine_docs.h"
#include "testi.h"

namespace {

using testutil::DocFolder;

// A default Expect, written {} in the tables, stands for an accepted item: the reason's key must
// be the empty string and the verdict must carry no arguments.
struct Expect {
  std::string key;
  // Compared as a whole vector, so order counts: where a position and a name are both reported,
  // the position comes first, as in {"1", "p1"}.
  std::vector<std::string> args;
};

// The checks are EXPECTs, so one wrong row does not stop the table it belongs to. The loops set no
// trace, so `what` is what tells the rows apart in a failure, and the rendered reason is added
// when the key differs.
void expectVerdict(const ItemVerdict& v, const Expect& e, const std::string& what) {
  EXPECT_EQ(reasonKey(v.reason), e.key) << what << ": " << ragioneTesto(v);
  EXPECT_EQ(v.args, e.args) << what;
}

// The defaults make up a base GUARANTEE with acceptable text and verification, so a case spells
// out just the fields that matter to its check. An empty dettaglia means the line details nothing.
Proposal proposal(std::string id, std::string dettaglia = "", std::string tipo = "GUARANTEE",
              std::string testo = "it answers", std::string verifica = "JUDGEMENT") {
  return {std::move(tipo), std::move(id), std::move(dettaglia), std::move(testo),
          std::move(verifica), "look"};
}

class Judge : public ::testing::Test {
 protected:
  // Runs before each test body. Tap and Meter must be in the folder before setupOf prepares the
  // Garden document, because that analysis looks them up there.
  void SetUp() override {
    lingua = Lang::English;
    dir.add("Tap.csc", testutil::kTapDoc);
    dir.add("Meter.csc", testutil::kMeterDoc);
  }
  // Writes the document into the fixture's folder and prepares it from there, so a second call
  // with the same name rewrites the file and yields a fresh setup. The check is an EXPECT because
  // ASSERT macros need a function that returns void.
  RefineSetup setupOf(const std::string& name, const std::string& doc) {
    auto s = prepare(DocumentPlace(dir.add(name, doc)), false, "", Lang::English);
    EXPECT_TRUE(s) << s.refusal().message;
    return std::move(*s);
  }
  // Shared by all documents of one test, which lets a test overwrite a cited document after a
  // setup has been prepared.
  DocFolder dir;
};

// The rows go from the plain checks on single fields to the full check of the document. Depth is
// covered from both sides: a line under g1a passes, while one under g1a1 is refused with the
// arguments 2 and g1.
TEST_F(Judge, EachCheckOfAProposal) {
  const RefineSetup pump = setupOf("Pump.csc", testutil::kPumpDoc);
  const RefineSetup garden = setupOf("Garden.csc", testutil::kGardenDoc);
  // Stands in for earlier accepted items of the same answer. The number is the item's position in
  // its list counted from 1, and it comes back as the first argument of the refusal.
  const NameTable ids = {{"p1", 1}};
  const NameTable names = {{"stop", 2}};
  struct Case {
    // A pointer, since many rows share one prepared setup. The setups are declared before the
    // table and so outlive it.
    const RefineSetup* doc;
    Proposal p;
    Expect expect;
  } cases[] = {
      {.doc = &pump,
       .p = proposal("n1", "", "Guarantee"),
       .expect = {"tipo_non_valido", {"Guarantee"}}},
      {.doc = &pump,
       .p = proposal("n1", "", " GUARANTEE"),
       .expect = {"tipo_non_valido", {" GUARANTEE"}}},
      {.doc = &pump, .p = proposal("END"), .expect = {"id_non_valido", {"END"}}},
      {.doc = &pump, .p = proposal("a b"), .expect = {"id_non_valido", {"a b"}}},
      {.doc = &pump,
       .p = proposal("n1", "zz"),
       .expect = {"dettaglia_non_garanzia_csc", {"Pump", "zz"}}},
      {.doc = &pump,
       .p = proposal("n1", "start"),
       .expect = {"dettaglia_non_garanzia_csc", {"Pump", "start"}}},
      {.doc = &pump,
       .p = proposal("n1", "g1a1"),
       .expect = {"dettaglia_troppo_in_basso", {"g1a1", "2", "g1"}}},
      {.doc = &pump, .p = proposal("level"), .expect = {"id_gia_usato_alla_riga", {"6", "level"}}},
      {.doc = &pump, .p = proposal("g1a", "g1"), .expect = {"id_gia_usato_alla_riga", {"12", "g1a"}}},
      {.doc = &pump, .p = proposal("morning"), .expect = {"id_gia_usato_alla_riga", {"21", "morning"}}},
      {.doc = &pump, .p = proposal("stop"), .expect = {"id_gia_usato_interfaccia", {"2", "stop"}}},
      {.doc = &pump, .p = proposal("p1"), .expect = {"id_gia_usato_proposta", {"1", "p1"}}},
      {.doc = &pump,
       .p = proposal("n1", "", "ASSUME", "say \"hi\"\nnow"),
       .expect = {"testo_con_virgolette", {}}},
      {.doc = &pump,
       .p = proposal("n1", "", "ASSUME", "ok", "judgement"),
       .expect = {"verifica_non_valida", {"judgement"}}},
      // An enumeration value is a name of the block that only the full check knows.
      {.doc = &pump,
       .p = proposal("Auto"),
       .expect = {"check_rifiuta_riga", {"E01", "name already used at line 8: Auto"}}},
      {.doc = &pump, .p = proposal("n1"), .expect = {}},
      {.doc = &pump, .p = proposal("n-1", "g1a", "ASSUME"), .expect = {}},
      {.doc = &pump, .p = proposal("n1", "g2"), .expect = {}},
      {.doc = &pump, .p = proposal("\xC3\xA9t\xC3\xA9", "a1"), .expect = {}},
      {.doc = &garden, .p = proposal("n1", "e1", "ASSUME"), .expect = {"tipo_assume_in_entita", {}}},
      {.doc = &garden,
       .p = proposal("n1", "e1", "Guarantee"),
       .expect = {"tipo_non_valido_entita", {"Guarantee"}}},
      {.doc = &garden,
       .p = proposal("n1"),
       .expect = {"dettaglia_non_garanzia_entita", {"Garden", ""}}},
      {.doc = &garden, .p = proposal("n1", "e1a"), .expect = {}},
  };
  for (const Case& c : cases) {
    const std::string what = c.p.tipo + " " + c.p.id + " / " + c.p.dettaglia;
    // Both tables are const, so an accepted row leaves no name behind and the rows can be
    // reordered or added to freely. This is why n1 can pass several times.
    expectVerdict(filterProposal(c.doc->judging(), c.p, ids, names), c.expect, what);
  }
}

// Replacements name an existing line, so most refusals depend on what that line is: missing among
// the guarantees, already contract, not verbal, or already replaced.
TEST_F(Judge, EachCheckOfAReplacement) {
  const RefineSetup pump = setupOf("Pump.csc", testutil::kPumpDoc);
  const RefineSetup garden = setupOf("Garden.csc", testutil::kGardenDoc);
  // Says that the third replacement of the answer already took g1a, hence the expected arguments
  // {"3", "g1a"}.
  const NameTable replaced = {{"g1a", 3}};
  struct Case {
    const RefineSetup* doc;
    // The braces in the rows fill id, new text, verification kind and verification text, in that
    // order. The two a1 rows differ in the kind alone: JUDGEMENT equals the present line and is
    // refused, INSPECTION counts as a real change.
    Replacement r;
    Expect expect;
  } cases[] = {
      {.doc = &pump, .r = {"END", "t", "JUDGEMENT", "v"}, .expect = {"id_non_valido", {"END"}}},
      {.doc = &pump,
       .r = {"start", "t", "JUDGEMENT", "v"},
       .expect = {"sostituisce_non_garanzia_csc", {"Pump", "start"}}},
      {.doc = &garden,
       .r = {"Tap", "t", "JUDGEMENT", "v"},
       .expect = {"sostituisce_non_garanzia_entita", {"Garden", "Tap"}}},
      {.doc = &pump,
       .r = {"g2", "t", "JUDGEMENT", "v"},
       .expect = {"sostituisce_contratto", {"g2", "16"}}},
      {.doc = &pump,
       .r = {"f1", "t", "JUDGEMENT", "v"},
       .expect = {"sostituisce_non_verbale", {"f1", "18"}}},
      {.doc = &pump,
       .r = {"g1a", "t", "JUDGEMENT", "v"},
       .expect = {"id_gia_sostituito", {"3", "g1a"}}},
      {.doc = &pump, .r = {"g1", " \t", "JUDGEMENT", "v"}, .expect = {"testo_vuoto", {}}},
      {.doc = &pump,
       .r = {"g1", "t", "JUDGEMENT", std::string(301, 'v')},
       .expect = {"verifica_testo_troppo_lungo", {"301"}}},
      {.doc = &pump,
       .r = {"a1", "power is there", "JUDGEMENT", "look at the lamp"},
       .expect = {"riga_uguale_a_quella_di_adesso", {}}},
      {.doc = &pump, .r = {"a1", "power is there", "INSPECTION", "look at the lamp"}, .expect = {}},
      {.doc = &pump, .r = {"g1a1", "within 0.4 s", "JUDGEMENT", "stopwatch"}, .expect = {}},
      {.doc = &garden, .r = {"e1a", "every bed, every day", "JUDGEMENT", "walk"}, .expect = {}},
  };
  for (const Case& c : cases)
    expectVerdict(filterSubst(c.doc->judging(), c.r, replaced), c.expect, c.r.id + " " + c.r.testo);
}

// Besides the verdict, this test checks the two outputs of filterIface: the name the line declares
// and the list of known types.
TEST_F(Judge, EachCheckOfAnInterfaceLine) {
  const RefineSetup pump = setupOf("Pump.csc", testutil::kPumpDoc);
  // The approval stands on the block and the added line has no STATUS of its own, so the refusal
  // has to come from where the line would land.
  const RefineSetup valve = setupOf(
      "Valve.csc",
      "CSC Valve VERSION 2\n  STATUS RATIFIED BY D-3\n  PURPOSE \"Opens\"\n  CAPABILITY open()\nEND\n");
  const NameTable names = {{"stop", 2}};
  struct Case {
    const RefineSetup* doc;
    std::string riga;
    // Types known from earlier accepted lines. The same CAPABILITY line is refused with an empty
    // list and accepted with Speed in it.
    std::vector<std::string> types;
    Expect expect;
    // Compared for accepted lines only; refused rows leave it out.
    std::string declared{};
  } cases[] = {
      {.doc = &pump, .riga = " \t ", .types = {}, .expect = {"riga_vuota", {}}},
      {.doc = &pump,
       .riga = "EVENT IN a()\nEVENT IN b()",
       .types = {},
       .expect = {"riga_su_piu_righe", {}}},
      {.doc = &pump,
       .riga = "event in go()",
       .types = {},
       .expect = {"dichiarazione_non_ammessa", {"event"}}},
      {.doc = &pump,
       .riga = "GUARANTEE g9: VERBAL \"x\"",
       .types = {},
       .expect = {"dichiarazione_non_ammessa", {"GUARANTEE"}}},
      {.doc = &pump,
       .riga = "-- a comment",
       .types = {},
       .expect = {"dichiarazione_non_ammessa", {"-- a comment"}}},
      {.doc = &pump, .riga = "(go)", .types = {}, .expect = {"dichiarazione_non_ammessa", {"("}}},
      {.doc = &pump,
       .riga = "STATE level : Integer INITIAL 0",
       .types = {},
       .expect = {"check_rifiuta_riga", {"E01", "name already used at line 6: level"}}},
      {.doc = &pump,
       .riga = "EVENT IN stop()",
       .types = {},
       .expect = {"nome_gia_usato_interfaccia", {"2", "stop"}}},
      {.doc = &pump,
       .riga = "CAPABILITY set(speed: Speed)",
       .types = {},
       .expect = {"tipo_non_dichiarato", {"Speed"}}},
      {.doc = &pump,
       .riga = "CAPABILITY set(speed: Speed)",
       .types = {"Speed"},
       .expect = {},
       .declared = "set"},
      {.doc = &pump,
       .riga = "  TYPE Speed := VERBAL \"how fast\"\t",
       .types = {},
       .expect = {},
       .declared = "Speed"},
      {.doc = &pump, .riga = "DEFINE LIMIT2 := 5", .types = {}, .expect = {}, .declared = "LIMIT2"},
      // Refine never makes contract: a line that approves itself, or a line in an approved block.
      {.doc = &pump,
       .riga = "DEFINE LIMIT2 DETAILS LIMIT STATUS RATIFIED BY D-7 := 5",
       .types = {},
       .expect = {"riga_contratto", {}}},
      {.doc = &valve, .riga = "EVENT IN close()", .types = {}, .expect = {"riga_contratto", {}}},
  };
  for (const Case& c : cases) {
    // A copy, because filterIface may append to the list while the row must keep its starting
    // value for the comparisons below.
    std::vector<std::string> types = c.types;
    // A marker no row declares, so a name left untouched can be told from one that was set, even
    // to an empty string.
    std::string name = "?";
    const ItemVerdict v = filterIface(c.doc->judging(), {c.riga, "m"}, names, types, name);
    expectVerdict(v, c.expect, c.riga);
    if (v.passa()) {
      EXPECT_EQ(name, c.declared);
      // A plain search in the line's text. It works because, among the accepted rows, only the
      // type declaration contains TYPE in capitals; a new accepted row with that word elsewhere
      // would break the count.
      const bool type = c.riga.find("TYPE") != std::string::npos;
      EXPECT_EQ(types.size(), c.types.size() + (type ? 1 : 0));
    } else {
      // A refusal must leave both outputs as they were. Otherwise a later line could lean on a
      // type, or clash with a name, that never got in.
      EXPECT_EQ(name, "?");
      EXPECT_EQ(types, c.types);
    }
  }
}

// Interface lines first, then proposals, then replacements; only valid items enter the name
// tables, so a refused item never blocks a later one.
TEST_F(Judge, AWholeAnswerInOrder) {
  const RefineSetup pump = setupOf("Pump.csc", testutil::kPumpDoc);
  RefineAnswer answer;
  // The first line uses Speed before the second declares it, so it is refused and its name stays
  // free. The third can then declare set. The last clashes with a name already in the document.
  answer.interfaccia = {{"CAPABILITY set(speed: Speed)", "m"},
                        {"TYPE Speed := VERBAL \"how fast\"", "m"},
                        {"EVENT IN set(speed: Speed)", "m"},
                        {"EVENT IN stop()", "m"},
                        {"STATE level : Integer INITIAL 0", "m"}};
  // The first three ids clash with an accepted interface line or with the document. The first p1
  // is refused for its empty text, so the second p1 passes and the third collides with it.
  answer.proposte = {proposal("stop"), proposal("set"), proposal("level"), proposal("p1", "", "ASSUME", ""),
                     proposal("p1"), proposal("p1")};
  // The same pattern on a single id: the empty text does not use up g1, the second item takes it,
  // and the third is refused as a repeat.
  answer.sostituzioni = {{"g1", "", "JUDGEMENT", "v"},
                         {"g1", "it starts at once", "JUDGEMENT", "v"},
                         {"g1", "again", "JUDGEMENT", "v"}};
  const Verdicts v = filterAll(pump.judging(), answer);
  const std::vector<Expect> iface = {
      {.key = "tipo_non_dichiarato", .args = {"Speed"}},
      {},
      {},
      {},
      {.key = "check_rifiuta_riga", .args = {"E01", "name already used at line 6: level"}}};
  // Positions count refused items too. The name set is reported at 3, not 1, because the first
  // line that declared it was refused, and p1 is reported at 5, its place in the whole list.
  const std::vector<Expect> props = {{.key = "id_gia_usato_interfaccia", .args = {"4", "stop"}},
                                     {.key = "id_gia_usato_interfaccia", .args = {"3", "set"}},
                                     {.key = "id_gia_usato_alla_riga", .args = {"6", "level"}},
                                     {.key = "testo_vuoto", .args = {}},
                                     {},
                                     {.key = "id_gia_usato_proposta", .args = {"5", "p1"}}};
  const std::vector<Expect> subs = {
      {.key = "testo_vuoto", .args = {}}, {}, {.key = "id_gia_sostituito", .args = {"2", "g1"}}};
  // Fatal checks, as the loops below index the verdicts by the length of the expected lists. There
  // must be one verdict per item, refused or not, in the order of the answer.
  ASSERT_EQ(v.interfaccia.size(), iface.size());
  ASSERT_EQ(v.proposte.size(), props.size());
  ASSERT_EQ(v.sostituzioni.size(), subs.size());
  for (std::size_t k = 0; k < iface.size(); ++k) expectVerdict(v.interfaccia[k], iface[k], "i");
  for (std::size_t k = 0; k < props.size(); ++k) expectVerdict(v.proposte[k], props[k], "p");
  for (std::size_t k = 0; k < subs.size(); ++k) expectVerdict(v.sostituzioni[k], subs[k], "s");
  // Two interface lines, five proposals and two replacements: 9 refused out of 14 items.
  EXPECT_EQ(v.refused(), 2 + 5 + 2);

  const Verdicts none = filterAll(pump.judging(), RefineAnswer{});
  EXPECT_TRUE(none.proposte.empty() && none.sostituzioni.empty() && none.interfaccia.empty());
  EXPECT_EQ(none.refused(), 0);
}

// The trial every kind of item goes through compares contracts: adding, changing or removing a
// contract line refuses the item, whatever made the change.
TEST_F(Judge, TheTrialRefusesAnyChangeOfContract) {
  const RefineSetup pump = setupOf("Pump.csc", testutil::kPumpDoc);
  const std::string& text = pump.source;
  // Edits a copy and leaves the prepared source alone. Only the first occurrence is replaced, and
  // `from` must occur in the document: a failed find gives npos, on which replace throws.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    return t.replace(t.find(from), from.size(), to);
  };
  // Must match the Pump document byte for byte, blanks and line ends included, since it is
  // searched for both to remove the line and to append a detail after it.
  const std::string g2 =
      "  GUARANTEE g2 STATUS RATIFIED BY D-4: VERBAL \"it is quiet\"\n"
      "    VERIFY BY JUDGEMENT \"listen\"\n";
  struct Case {
    const char* name;
    std::string copy;
    // Empty when the trial must let the copy through. The last row shows the limit of the rule: a
    // HYPOTHESIS detail under an approved line leaves the contract as it was.
    std::string key;
  } cases[] = {
      {.name = "a line approves itself",
       .copy =
           replaced("  DEFINE LIMIT := 3\n",
                    "  DEFINE LIMIT := 3\n  DEFINE L2 DETAILS LIMIT STATUS RATIFIED BY D-7 := 5\n"),
       .key = "riga_contratto"},
      {.name = "an approved line changes",
       .copy = replaced("\"it is quiet\"", "\"it is silent\""),
       .key = "riga_contratto"},
      {.name = "an approved line goes", .copy = replaced(g2, ""), .key = "riga_contratto"},
      {.name = "an approved line gets a pending detail",
       .copy = replaced(g2, g2 + "  GUARANTEE g2a DETAILS g2 STATUS HYPOTHESIS: VERBAL \"x\"\n    "
                                 "VERIFY BY JUDGEMENT \"y\"\n"),
       .key = ""},
  };
  for (const Case& c : cases) {
    FileResult after;
    // The trial gets the whole changed text rather than the piece that was added, so it can notice
    // a line that vanished or was reworded as well as a new one.
    const ItemVerdict v = trialCheck(pump.judging(), c.copy, Reason::rigaCompostaNonRiconosciuta, after);
    EXPECT_EQ(reasonKey(v.reason), c.key) << c.name << ": " << ragioneTesto(v);
  }
  // ragioneTesto takes no language argument: the global decides the wording when the text is made,
  // so each switch must come before its call.
  lingua = Lang::Italian;
  EXPECT_EQ(ragioneTesto(ragione(Reason::rigaContratto)),
            "la riga diventerebbe contratto: solo ratify approva le righe");
  lingua = Lang::English;
  EXPECT_EQ(ragioneTesto(ragione(Reason::rigaContratto)),
            "the line would become part of the contract: only ratify approves lines");
}

// Every full check of a run reads the cited documents once: a change on disk after the first
// judging is not seen by the later ones, and each document is analysed once per language.
TEST_F(Judge, OtherDocumentsAreAnalysedOncePerRun) {
  const RefineSetup garden = setupOf("Garden.csc", testutil::kGardenDoc);
  // Already filled by the preparation, before anything is judged.
  ASSERT_EQ(garden.context.memo->size(), 2u);  // Tap and Meter; Missing is nowhere
  RefineAnswer answer;
  // Five different ids, n0 to n4, so none is refused as a repeat and each goes on to the full
  // check.
  for (int k = 0; k < 5; ++k) answer.proposte.push_back(proposal("n" + std::to_string(k), "e1"));
  EXPECT_EQ(filterAll(garden.judging(), answer).refused(), 0);
  // Tap now declares nothing the entity could use, which a fresh check would report.
  dir.add("Tap.csc", "CSC Tap VERSION 9\nEND\n");
  // The same answer must get the same verdicts although Tap.csc has changed on disk, and the memo
  // must not grow.
  EXPECT_EQ(filterAll(garden.judging(), answer).refused(), 0);
  EXPECT_EQ(garden.context.memo->size(), 2u);
  // Looks at the cited document itself: version 1 is the Tap written by SetUp, not the version 9
  // now in the folder.
  EXPECT_EQ(analyzeFull(garden.source, garden.context).blocks[0].found[0]->version, "1");
  // Another language is another analysis; a fresh run reads the file again.
  lingua = Lang::Italian;
  EXPECT_EQ(analyzeFull(garden.source, garden.context).blocks[0].found[0]->version, "9");
  // The two English analyses stay and two Italian ones join them, one each for Tap and Meter: 2 +
  // 2 = 4.
  EXPECT_EQ(garden.context.memo->size(), 4u);
  lingua = Lang::English;
  // A new setup does not inherit the memo of the first, so even in English it now finds version 9,
  // here read from the result that the preparation itself stored.
  const RefineSetup again = setupOf("Garden.csc", testutil::kGardenDoc);
  EXPECT_EQ(again.result.blocks[0].found[0]->version, "9");
}

}  // namespace
