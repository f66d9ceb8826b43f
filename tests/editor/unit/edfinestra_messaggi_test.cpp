// The page's action messages: reading the JSON text and the exact keys and limits of each
// of the 37 actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "edfinestra/messaggi.h"

namespace {

// Joins the two stages a page message passes: the reader, which gives nothing for a text it
// refuses, and the check of the action's keys and values. A false here does not tell which stage
// refused; tests that need to know call one of them directly.
bool accepted(const std::string& text) {
  std::optional<Json> m = leggiMessaggio(text);
  // The left side guards the right: an empty optional is never dereferenced.
  return m && messaggioValido(*m);
}

// Mostly builds texts at a byte limit from a character of two bytes: 100 times è is 200 bytes but
// 100 characters, which separates a limit on bytes from one on characters. Zero repetitions give
// the empty string.
std::string repeated(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// A JSON string literal of `text` (which holds no quote, backslash or control byte).
std::string q(const std::string& text) { return "\"" + text + "\""; }

const std::string E_GRAVE = "\xC3\xA8";  // è, two bytes

// One valid message of every action, with every key it may carry.
const std::vector<std::string> kValid = {
    R"({"azione":"nuova_entita","nome":"Pump","scopo":"Moves water"})",
    R"({"azione":"csc_nuova","nome":"Flow","scopo":"Water moving"})",
    R"({"azione":"togli_entita","entita":"Pump"})",
    R"({"azione":"togli_csc","nome":"Flow"})",
    R"({"azione":"pubblico","entita":"Pump","csc":"Flow","lato":"OFFERS"})",
    R"({"azione":"togli_pubblico","entita":"Pump","csc":"Flow","lato":"USES"})",
    R"({"azione":"connettore","entita":"Plant","csc":"Flow","offre":"pump","usa":"tank"})",
    R"({"azione":"parte","entita":"Plant","parte":"pump","tipo":"Pump","scopo":""})",
    R"({"azione":"togli_parte","entita":"Plant","parte":"pump"})",
    R"({"azione":"passa","entita":"Plant","csc":"Flow","lato":"OFFERS","parte":"pump"})",
    R"({"azione":"scollega_passaggio","entita":"Plant","csc":"Flow","lato":"USES","parte":"pump"})",
    R"({"azione":"collega","entita":"Pump","altra":"Tank","csc":"Flow","offre":"Tank"})",
    R"({"azione":"scollega_accoppiamento","entita":"Plant","csc":"Flow","offre":"pump","usa":"tank"})",
    R"({"azione":"metti_dentro","entita":"Pump","dentro":"Plant","posto":"pump"})",
    R"({"azione":"sposta","da":"Plant","posto":"pump","a":"Shed","nuovo":"spare"})",
    R"({"azione":"porta_fuori","entita":"Plant","parte":"pump"})",
    R"({"azione":"scheda_scopo","tipo":"csc","nome":"Flow","frase":"Water moving"})",
    R"({"azione":"scheda_aggiungi","tipo":"csc","nome":"Flow","genere":"promessa","riga":"","vecchio":"","frase":"it flows","come":"JUDGEMENT","chi":"the fitter","nomeD":"","verso":"","tipoD":"","valore":"","unita":""})",
    R"({"azione":"scheda_cambia","tipo":"entita","nome":"Pump","genere":"stato","riga":"7","vecchio":"on","frase":"","come":"","chi":"","nomeD":"on","verso":"","tipoD":"Boolean","valore":"true","unita":""})",
    R"({"azione":"scheda_togli","tipo":"csc","nome":"Flow","genere":"evento","riga":"12","vecchio":"drawn"})",
    R"({"azione":"casella_scrivi","tipo":"csc","nome":"Flow","da":"3","a":"4","prima":"old","testo":"new"})",
    R"({"azione":"blocco_scrivi","file":"a.csc","da":"3","a":"3","prima":"old","testo":""})",
    R"({"azione":"nuova_versione","tipo":"csc","nome":"Flow","versione":"2.0","frase":"faster","righe":["g1"]})",
    R"({"azione":"profilo_crea","nome":"Timing","scopo":"Time units"})",
    R"({"azione":"profilo_togli","nome":"Timing"})",
    R"({"azione":"approva_righe","tipo":"entita","nome":"Pump","decisione":"D-4","righe":["g1","g2"]})",
    R"({"azione":"approva_intero","tipo":"csc","nome":"Flow","decisione":"D-4"})",
    R"({"azione":"approva_blocco","file":"Flow.csc","csc":"Flow","modo":"forme","decisione":"D-4"})",
    R"({"azione":"blocco_crea","cosa":"forme","csc":"Flow","nome":"Pipes"})",
    R"({"azione":"completa_avvia","tipo":"csc","nome":"Flow","modello":"veloce"})",
    R"({"azione":"completa_riprendi","tipo":"csc","nome":"Flow"})",
    R"({"azione":"completa_risposte","tipo":"csc","nome":"Flow","risposte":[{"n":1,"scelta":2}]})",
    R"({"azione":"completa_scrivi","tipo":"csc","nome":"Flow","accettate":["p1","s2"]})",
    R"({"azione":"completa_chiudi","tipo":"csc","nome":"Flow"})",
    R"({"azione":"completa_ferma"})",
    R"({"azione":"lingua","lingua":"it"})",
    R"({"azione":"annulla"})",
};

// Starts from a message known to be valid and changes one thing at a time, so that a refusal can
// come only from that change. A new action needs its message in `kValid` and the count here
// raised, or its keys go untested.
TEST(Messaggi, EveryActionHasExactlyItsKeys) {
  ASSERT_EQ(kValid.size(), 37u);
  for (const std::string& text : kValid) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(accepted(text));
    Json m = *leggiMessaggio(text);
    Json extra = m;
    extra["altro"] = "x";
    EXPECT_FALSE(messaggioValido(extra)) << "an extra key";
    for (const auto& [key, value] : m.items()) {
      // Without its action a message has no set of keys to be checked against; a missing or
      // mistyped `azione` is covered by rows of the table test instead.
      if (key == "azione") continue;
      Json missing = m;
      missing.erase(key);
      // Only the optional keys of two actions may be left out.
      bool optional = (key == "scopo" && m["azione"] == "csc_nuova") || (key == "modello" && m["azione"] == "completa_avvia");
      // An optional key must be absent for the message to stay valid, and present it is still
      // checked: csc_nuova passes without `scopo`, while nuova_entita, which has a key of the same
      // name, does not.
      EXPECT_EQ(messaggioValido(missing), optional) << "without " << key;
      // None of these fits any key. Even for a key that takes a list, [1] is wrong, because the
      // items of `righe` and `accettate` are strings and those of `risposte` are objects.
      for (const Json& wrong : {Json(1), Json(true), Json(nullptr), Json::object(), Json::array({1})}) {
        Json changed = m;
        changed[key] = wrong;
        EXPECT_FALSE(messaggioValido(changed)) << key << " as " << wrong.dump();
      }
      // A key that takes a list must refuse a single bare item as well. The check is limited to
      // lists because "g1" could be a proper value for a key that takes a string.
      if (value.is_array()) {
        Json changed = m;
        changed[key] = "g1";
        EXPECT_FALSE(messaggioValido(changed)) << key << " as a string";
      }
    }
  }
}

// Each row is raw text and goes through both the reading and the validation, so malformed JSON and
// repeated keys can be tried beside wrong values. Limits come in pairs, the last value accepted
// and the first refused.
TEST(Messaggi, Table) {
  struct Row {
    std::string text;
    bool ok;
  };
  // `extra` is pasted in before the closing brace, so it has to bring its own comma. With an empty
  // `extra` the message lacks `righe` and is refused, whereas an empty list is accepted: a new
  // version may name no lines.
  auto nv = [](const std::string& extra) {
    return R"({"azione":"nuova_versione","tipo":"csc","nome":"Flow","versione":"2","frase":"f")" + extra + "}";
  };
  // Repeats one item n times: 2 and "g1" in quotes give ["g1","g1"]. The rows with 60 equal ids
  // are accepted, so repeated ids are not refused here; the limit is on the number of items.
  auto righe = [](int n, const std::string& item) {
    std::string list;
    for (int i = 0; i < n; ++i) list += (i ? "," : "") + item;
    return "[" + list + "]";
  };
  // Approving lines needs at least one id and takes at most 60. `list` is inserted as raw JSON so
  // that rows can also hold items of a wrong type, such as [1].
  auto ar = [](const std::string& list) {
    return R"({"azione":"approva_righe","tipo":"entita","nome":"Pump","decisione":"D-1","righe":)" + list + "}";
  };
  // An item id is p, s or i followed by a number from 1 to 9999 without leading zeros: "i9999"
  // passes, "p0", "p01" and "p12345" do not. Unlike the approval of lines, an empty list is valid,
  // and 60 items are still the most.
  auto cs = [](const std::string& list) {
    return R"({"azione":"completa_scrivi","tipo":"csc","nome":"Flow","accettate":)" + list + "}";
  };
  // A list holds up to 20 answers. Each has `n` and exactly one of `scelta` and `testo`: neither
  // or both is refused, and the order of the keys does not matter. `n` and `scelta` run from 1 to
  // 20, and a `testo` has 1 to 1200 bytes.
  auto rs = [](const std::string& list) {
    return R"({"azione":"completa_risposte","tipo":"csc","nome":"Flow","risposte":)" + list + "}";
  };
  // The rows bound a decision at "D-" and one to six digits: "D-0" and "D-123456" pass, while a
  // seventh digit, a small d or a trailing letter is refused.
  auto decisione = [](const std::string& d) {
    return R"({"azione":"approva_intero","tipo":"csc","nome":"Flow","decisione":)" + q(d) + "}";
  };
  // `riga` travels as a string of one to six digits. Zero is accepted in this form ("000000"), so
  // a valid message does not prove that the line exists.
  auto linea = [](const std::string& r) {
    return R"({"azione":"scheda_togli","tipo":"csc","nome":"Flow","genere":"evento","riga":)" + q(r) + R"(,"vecchio":"x"})";
  };
  auto scopo = [](const std::string& frase) {
    return R"({"azione":"scheda_scopo","tipo":"csc","nome":"Flow","frase":)" + q(frase) + "}";
  };
  auto cscNuova = [](const std::string& s) { return R"({"azione":"csc_nuova","nome":"Flow","scopo":)" + q(s) + "}"; };
  // Existing names have no limit of 64 bytes here: 65 letters pass. Spaces, hyphens, a leading
  // digit and the empty name are refused.
  auto togliCsc = [](const std::string& n) { return R"({"azione":"togli_csc","nome":)" + q(n) + "}"; };
  // The other keys are fixed to values that pass, so the row's result depends on the file name
  // alone. The limit counts the extension: 251 letters and ".csc" make 255 bytes and pass, 252
  // make 256 and fail.
  auto file = [](const std::string& f) {
    return R"({"azione":"blocco_scrivi","file":)" + q(f) + R"(,"da":"1","a":"1","prima":"","testo":""})";
  };
  // Builds a card message with all its 14 keys, since a missing one would be refused whatever the
  // row is about. It goes through Json and not pasted text, so the values are escaped as needed.
  auto card = [](const std::string& azione, const std::string& riga, const std::string& vecchio, const std::string& key,
                 const std::string& value) {
    Json m = {{"azione", azione}, {"tipo", "csc"},   {"nome", "Flow"}, {"genere", "promessa"}, {"riga", riga},
              {"vecchio", vecchio}, {"frase", ""},    {"come", ""},     {"chi", ""},             {"nomeD", ""},
              {"verso", ""},        {"tipoD", ""},    {"valore", ""},   {"unita", ""}};
    // Set last, so that `key` can also replace one of the values above, as the row for `genere`
    // does. A misspelt key would be added as a fifteenth and the message refused for that reason,
    // which would hide what a row with a false result is meant to check.
    m[key] = value;
    return m.dump();
  };
  // The rows for `nomeD` compare it with `vecchio`: 100 è are 200 bytes, over the limit of 64, but
  // pass when the old name is the same. With 99 è the name is changed, so the limit applies and
  // 198 bytes are refused. An addition has no such exception, even with both fields equal.
  const Row rows[] = {
      // Not an action message at all.
      {.text = "", .ok = false},
      {.text = "{", .ok = false},
      {.text = R"({"azione":"annulla"} x)", .ok = false},
      {.text = R"(["annulla"])", .ok = false},
      {.text = R"("annulla")", .ok = false},
      {.text = "7", .ok = false},
      {.text = R"({})", .ok = false},
      {.text = R"({"azione":7})", .ok = false},
      {.text = R"({"azione":"Annulla"})", .ok = false},
      {.text = R"({"azione":"annulla "})", .ok = false},
      {.text = R"({"azione":"annulla","x":1})", .ok = false},
      {.text = R"({"azione":"completa_ferma","azione2":""})", .ok = false},
      {.text = " {\"azione\" : \"annulla\"}\n", .ok = true},
      {.text = R"({"azione":"\u0061nnulla"})", .ok = true},
      // A key given twice is refused, at the top and inside an answer.
      {.text = R"({"azione":"annulla","azione":"annulla"})", .ok = false},
      {.text = R"({"azione":"togli_csc","nome":"A","nome":"B"})", .ok = false},
      {.text = rs(R"([{"n":1,"n":2}])"), .ok = false},
      {.text = R"({"azione":"lingua","lingua":"it"})", .ok = true},
      {.text = R"({"azione":"lingua","lingua":"IT"})", .ok = false},
      {.text = R"({"azione":"lingua","lingua":"de"})", .ok = false},
      // Bytes that are not UTF-8, and a lone surrogate escape.
      {.text = "{\"azione\":\"togli_csc\",\"nome\":\"A\xff\"}", .ok = false},
      {.text = R"({"azione":"scheda_scopo","tipo":"csc","nome":"Flow","frase":"\ud800"})", .ok = false},
      // Names of what exists: every name the tool takes (the fields of each kind are in
      // the table of NameFields below).
      {.text = togliCsc("Conto_2"), .ok = true},
      {.text = togliCsc("2Conto"), .ok = false},
      {.text = togliCsc("conto-2"), .ok = false},
      {.text = togliCsc(""), .ok = false},
      {.text = togliCsc("END"), .ok = true},  // the action answers
      {.text = togliCsc("a b"), .ok = false},
      {.text = togliCsc("a\\n"), .ok = false},
      {.text = togliCsc("a--b"), .ok = false},
      {.text = togliCsc(std::string(64, 'a')), .ok = true},
      {.text = togliCsc(std::string(65, 'a')), .ok = true},
      {.text = togliCsc("Caff" + E_GRAVE), .ok = true},
      // Byte limits: 200 bytes, and 101 è (202 bytes, 101 characters).
      {.text = scopo(std::string(200, 'a')), .ok = true},
      {.text = scopo(std::string(201, 'a')), .ok = false},
      {.text = scopo(repeated(E_GRAVE, 100)), .ok = true},
      {.text = scopo(repeated(E_GRAVE, 101)), .ok = false},
      {.text = scopo(repeated(E_GRAVE, 100) + "a"), .ok = false},
      {.text = scopo(repeated("\\u00e8", 100)), .ok = true},
      {.text = scopo(repeated("\\u00e8", 101)), .ok = false},
      {.text = scopo(""), .ok = true},
      {.text = R"({"azione":"csc_nuova","nome":"Flow"})", .ok = true},
      {.text = cscNuova(std::string(1000, 'a')), .ok = true},
      {.text = cscNuova(std::string(1001, 'a')), .ok = false},
      {.text = R"({"azione":"csc_nuova","nome":"Flow","scopa":""})", .ok = false},
      {.text = R"({"azione":"csc_nuova","nome":"Flow","scopo":"","modello":""})", .ok = false},
      // Enumerations.
      {.text = R"({"azione":"completa_avvia","tipo":"csc","nome":"Flow"})", .ok = true},
      {.text = R"({"azione":"completa_avvia","tipo":"entita","nome":"Pump","modello":"accurato"})", .ok = true},
      {.text = R"({"azione":"completa_avvia","tipo":"csc","nome":"Flow","modello":""})", .ok = false},
      {.text = R"({"azione":"completa_avvia","tipo":"csc","nome":"Flow","modello":"Veloce"})", .ok = false},
      {.text = R"({"azione":"completa_riprendi","tipo":"CSC","nome":"Flow"})", .ok = false},
      {.text = R"({"azione":"pubblico","entita":"Pump","csc":"Flow","lato":"offers"})", .ok = false},
      {.text = R"({"azione":"approva_intero","tipo":"entita","nome":"Pump","decisione":"D-1"})", .ok = false},
      {.text = ar(R"(["g1"])"), .ok = true},
      {.text = R"({"azione":"approva_blocco","file":"Flow.csc","csc":"Flow","modo":"profilo","decisione":"D-1"})", .ok = true},
      {.text = R"({"azione":"approva_blocco","file":"Flow.csc","csc":"Flow","modo":"Forme","decisione":"D-1"})", .ok = false},
      {.text = R"({"azione":"blocco_crea","cosa":"piano","csc":"Flow","nome":""})", .ok = true},
      {.text = R"({"azione":"blocco_crea","cosa":"Forme","csc":"Flow","nome":""})", .ok = false},
      {.text = R"({"azione":"blocco_crea","cosa":"forme","csc":"Flow","nome":")" + std::string(64, ' ') + "\"}", .ok = true},
      {.text = R"({"azione":"blocco_crea","cosa":"forme","csc":"Flow","nome":")" + std::string(65, 'a') + "\"}", .ok = false},
      {.text = card("scheda_aggiungi", "", "", "genere", "Promessa"), .ok = false},
      // Decisions.
      {.text = decisione("D-0"), .ok = true},
      {.text = decisione("D-123456"), .ok = true},
      {.text = decisione("D-1234567"), .ok = false},
      {.text = decisione("D-"), .ok = false},
      {.text = decisione("d-5"), .ok = false},
      {.text = decisione("D5"), .ok = false},
      {.text = decisione("D-1a"), .ok = false},
      // Line numbers.
      {.text = linea("7"), .ok = true},
      {.text = linea("000000"), .ok = true},
      {.text = linea("999999"), .ok = true},
      {.text = linea("1234567"), .ok = false},
      {.text = linea(""), .ok = false},
      {.text = linea("-1"), .ok = false},
      {.text = linea("+1"), .ok = false},
      {.text = linea("7 "), .ok = false},
      // Line ids and their lists.
      {.text = ar(R"(["G1","a-b_c"])"), .ok = true},
      {.text = ar(R"(["1G"])"), .ok = false},
      {.text = ar(R"(["-a"])"), .ok = false},
      {.text = ar(R"([""])"), .ok = false},
      {.text = ar("[" + q(std::string(64, 'g')) + "]"), .ok = true},
      // Every id the tool takes for a line.
      {.text = ar("[" + q(std::string(65, 'g')) + "]"), .ok = true},
      {.text = ar("[" + q("citt" + E_GRAVE + "-alta") + "]"), .ok = true},
      {.text = ar(R"(["_g"])"), .ok = true},
      {.text = ar(R"(["a-"])"), .ok = true},  // the form it always took
      {.text = ar(R"(["END"])"), .ok = true},
      {.text = ar("[" + q(std::string(65, '-')) + "]"), .ok = false},
      {.text = ar(R"(["_g-"])"), .ok = false},
      {.text = ar(R"(["a b"])"), .ok = false},
      {.text = ar("[]"), .ok = false},
      {.text = ar(righe(60, q("g1"))), .ok = true},
      {.text = ar(righe(61, q("g1"))), .ok = false},
      {.text = ar("[1]"), .ok = false},
      {.text = nv(R"(,"righe":[])"), .ok = true},
      {.text = nv(R"(,"righe":)" + righe(60, q("g1"))), .ok = true},
      {.text = nv(R"(,"righe":)" + righe(61, q("g1"))), .ok = false},
      {.text = nv(R"(,"righe":[1])"), .ok = false},
      {.text = nv(""), .ok = false},
      // Item ids.
      {.text = cs(R"(["p1","s12","i9999"])"), .ok = true},
      {.text = cs(R"(["p0"])"), .ok = false},
      {.text = cs(R"(["p01"])"), .ok = false},
      {.text = cs(R"(["P1"])"), .ok = false},
      {.text = cs(R"(["x1"])"), .ok = false},
      {.text = cs(R"(["p12345"])"), .ok = false},
      {.text = cs(R"(["p"])"), .ok = false},
      {.text = cs("[]"), .ok = true},
      {.text = cs(righe(60, q("p1"))), .ok = true},
      {.text = cs(righe(61, q("p1"))), .ok = false},
      // Answers: integers are integers, not 1.0 or "1".
      {.text = rs(R"([{"n":1,"scelta":2}])"), .ok = true},
      {.text = rs(R"([{"n":20,"testo":"yes"}])"), .ok = true},
      {.text = rs(R"([{"scelta":2,"n":1}])"), .ok = true},
      {.text = rs("[]"), .ok = true},
      {.text = rs(righe(20, R"({"n":1,"scelta":1})")), .ok = true},
      {.text = rs(righe(21, R"({"n":1,"scelta":1})")), .ok = false},
      {.text = rs(R"([{"n":0,"scelta":2}])"), .ok = false},
      {.text = rs(R"([{"n":21,"scelta":2}])"), .ok = false},
      {.text = rs(R"([{"n":1,"scelta":0}])"), .ok = false},
      {.text = rs(R"([{"n":1,"scelta":21}])"), .ok = false},
      {.text = rs(R"([{"n":-1,"scelta":1}])"), .ok = false},
      {.text = rs(R"([{"n":18446744073709551617,"scelta":1}])"), .ok = false},
      {.text = rs(R"([{"n":1,"testo":""}])"), .ok = false},
      {.text = rs(R"([{"n":1,"testo":")" + std::string(1200, 'a') + "\"}]"), .ok = true},
      {.text = rs(R"([{"n":1,"testo":")" + std::string(1201, 'a') + "\"}]"), .ok = false},
      {.text = rs(R"([{"n":1,"testo":")" + repeated(E_GRAVE, 600) + "\"}]"), .ok = true},
      {.text = rs(R"([{"n":1,"testo":")" + repeated(E_GRAVE, 600) + "a\"}]"), .ok = false},
      {.text = rs(R"([{"n":1,"scelta":2,"testo":"x"}])"), .ok = false},
      {.text = rs(R"([{"n":"1","scelta":2}])"), .ok = false},
      {.text = rs(R"([{"n":1.0,"scelta":2}])"), .ok = false},
      {.text = rs(R"([{"n":1e0,"scelta":2}])"), .ok = false},
      {.text = rs(R"([{"n":1,"scelta":2.0}])"), .ok = false},
      {.text = rs(R"([{"n":1,"altro":2}])"), .ok = false},
      {.text = rs(R"([{"n":1}])"), .ok = false},
      {.text = rs(R"([[1,2]])"), .ok = false},
      {.text = rs(R"(["n"])"), .ok = false},
      {.text = rs(R"([{"n":1,"scelta":{"x":[[[[[[[[[1]]]]]]]]]}}])"), .ok = false},
      // A coupling's offering side is one of its two entities.
      {.text = R"({"azione":"collega","entita":"Pump","altra":"Tank","csc":"Flow","offre":"Pump"})", .ok = true},
      {.text = R"({"azione":"collega","entita":"Pump","altra":"Tank","csc":"Flow","offre":"Pipe"})", .ok = false},
      // Files.
      {.text = file("a.csc"), .ok = true},
      {.text = file("a.cs"), .ok = false},
      // As long as a file name of the folder may be (255 bytes here).
      {.text = file(std::string(251, 'a') + ".csc"), .ok = true},
      {.text = file(repeated(E_GRAVE, 100) + ".csc"), .ok = true},
      {.text = file(std::string(252, 'a') + ".csc"), .ok = false},
      // Cards: adding takes any line and old name, changing needs both.
      {.text = card("scheda_aggiungi", "", "", "frase", ""), .ok = true},
      {.text = card("scheda_aggiungi", "x", "anything at all", "frase", ""), .ok = true},
      {.text = card("scheda_cambia", "", "", "frase", ""), .ok = false},
      {.text = card("scheda_cambia", "3", "", "frase", ""), .ok = false},
      {.text = card("scheda_cambia", "3", "g1", "frase", ""), .ok = true},
      // The declaration's present name, as long as the tool took it.
      {.text = card("scheda_cambia", "3", std::string(65, 'g'), "frase", ""), .ok = true},
      {.text = card("scheda_cambia", "3", repeated(E_GRAVE, 100), "frase", ""), .ok = true},
      // A declaration's name: 64 bytes, or the name it has left as it is, however long.
      {.text = card("scheda_cambia", "3", "g1", "nomeD", std::string(64, 'n')), .ok = true},
      {.text = card("scheda_cambia", "3", "g1", "nomeD", std::string(65, 'n')), .ok = false},
      {.text = card("scheda_cambia", "3", repeated(E_GRAVE, 100), "nomeD", repeated(E_GRAVE, 100)), .ok = true},
      {.text = card("scheda_cambia", "3", repeated(E_GRAVE, 100), "nomeD", repeated(E_GRAVE, 99)), .ok = false},
      {.text = card("scheda_aggiungi", "", repeated(E_GRAVE, 100), "nomeD", repeated(E_GRAVE, 100)), .ok = false},
      {.text = [&] {
         // `card` takes its values as strings, so a number has to be put in afterwards on the
         // parsed message. `nomeD` is the field compared with the old name, and a wrong type there
         // must give a refusal like any other.
         Json m = Json::parse(card("scheda_cambia", "3", "g1", "frase", ""));
         m["nomeD"] = 7;
         return m.dump();
       }(),
       .ok = false},
      {.text = card("scheda_cambia", "3", "g1", "unita", std::string(64, 'u')), .ok = true},
      {.text = card("scheda_cambia", "3", "g1", "unita", std::string(65, 'u')), .ok = false},
      {.text = card("scheda_cambia", "3", "g1", "valore", std::string(400, 'v')), .ok = true},
      {.text = card("scheda_cambia", "3", "g1", "valore", std::string(401, 'v')), .ok = false},
      {.text = card("scheda_cambia", "3", "g1", "frase", repeated(E_GRAVE, 200)), .ok = true},
      {.text = card("scheda_cambia", "3", "g1", "frase", repeated(E_GRAVE, 200) + "a"), .ok = false},
      {.text = card("scheda_cambia", "3", "g1", "verso", "sideways"), .ok = true},
      // The text box: 8000 bytes.
      {.text = R"({"azione":"casella_scrivi","tipo":"csc","nome":"F","da":"1","a":"2","prima":"","testo":")" +
                   std::string(8000, 'x') + "\"}",
       .ok = true},
      {.text = R"({"azione":"casella_scrivi","tipo":"csc","nome":"F","da":"1","a":"2","prima":"","testo":")" +
                   repeated(E_GRAVE, 4000) + "x\"}",
       .ok = false},
      {.text = nv(R"(,"versione":")" + std::string(24, '9') + R"(","righe":[])"), .ok = false},  // repeated key
  };
  // The text shown on a failure is cut to 300 bytes because some rows carry thousands.
  for (const Row& r : rows) EXPECT_EQ(accepted(r.text), r.ok) << r.text.substr(0, 300);
}

// Every field that names something, by the rule it takes: a block, an entity or a place that
// exists takes every name the tool takes besides those of the forms' rule it always took; a name
// the window makes keeps only its forms' rule (the forms say why they refuse one). A field that
// may name either (a connector or a part's entity, which the action makes when missing) is of
// the first kind here; the action refuses a new one by the forms' rule, with an answer.
TEST(Messaggi, NameFields) {
  struct Field {
    std::string_view azione;
    // More than one key is needed where fields depend on each other. For collega, `offre` must
    // equal `entita` or `altra`: the valid message offers Tank, so renaming `altra` alone would
    // break that rule and the refusal would say nothing about the name. `entita` can change alone
    // because `offre` still matches `altra`.
    std::vector<std::string> keys;  // given the same name together
    // The expected answer for the names that the tool takes and the forms refuse. True marks a
    // field with the wider rule, false one that accepts the forms' names alone.
    bool exists;
  };
  // One action can have fields of both kinds: in "parte", the place's name follows the forms'
  // rule, while the entity and the type follow the wider one. The `nome` of blocco_crea has no row
  // because it is not held to either rule: the table above accepts 64 spaces there.
  const Field fields[] = {
      {"nuova_entita", {"nome"}, false},
      {"csc_nuova", {"nome"}, false},
      {"togli_entita", {"entita"}, true},
      {"togli_csc", {"nome"}, true},
      {"pubblico", {"entita"}, true},
      {"pubblico", {"csc"}, true},
      {"togli_pubblico", {"entita"}, true},
      {"togli_pubblico", {"csc"}, true},
      {"connettore", {"entita"}, true},
      {"connettore", {"csc"}, true},
      {"connettore", {"offre"}, true},
      {"connettore", {"usa"}, true},
      {"parte", {"entita"}, true},
      {"parte", {"parte"}, false},
      {"parte", {"tipo"}, true},
      {"togli_parte", {"entita"}, true},
      {"togli_parte", {"parte"}, true},
      {"passa", {"entita"}, true},
      {"passa", {"csc"}, true},
      {"passa", {"parte"}, true},
      {"scollega_passaggio", {"entita"}, true},
      {"scollega_passaggio", {"csc"}, true},
      {"scollega_passaggio", {"parte"}, true},
      {"collega", {"entita"}, true},
      {"collega", {"altra", "offre"}, true},
      {"collega", {"csc"}, true},
      {"scollega_accoppiamento", {"entita"}, true},
      {"scollega_accoppiamento", {"csc"}, true},
      {"scollega_accoppiamento", {"offre"}, true},
      {"scollega_accoppiamento", {"usa"}, true},
      {"metti_dentro", {"entita"}, true},
      {"metti_dentro", {"dentro"}, true},
      {"metti_dentro", {"posto"}, false},
      {"sposta", {"da"}, true},
      {"sposta", {"posto"}, true},
      {"sposta", {"a"}, true},
      // The name a moved place has, or a new one: the action refuses a new one by the forms' rule.
      {"sposta", {"nuovo"}, true},
      {"sposta", {"posto", "nuovo"}, true},
      {"porta_fuori", {"entita"}, true},
      {"porta_fuori", {"parte"}, true},
      {"scheda_scopo", {"nome"}, true},
      {"scheda_aggiungi", {"nome"}, true},
      {"scheda_cambia", {"nome"}, true},
      {"scheda_togli", {"nome"}, true},
      {"casella_scrivi", {"nome"}, true},
      {"nuova_versione", {"nome"}, true},
      {"profilo_crea", {"nome"}, false},
      {"profilo_togli", {"nome"}, true},
      {"approva_righe", {"nome"}, true},
      {"approva_intero", {"nome"}, true},
      {"approva_blocco", {"csc"}, true},
      {"blocco_crea", {"csc"}, true},
      {"completa_avvia", {"nome"}, true},
      {"completa_riprendi", {"nome"}, true},
      {"completa_risposte", {"nome"}, true},
      {"completa_scrivi", {"nome"}, true},
      {"completa_chiudi", {"nome"}, true},
  };
  // Names the tool takes and the forms do not: letters of other alphabets, a leading
  // underscore, 100 letters, the longest name of a document here (225 bytes: NAME.csc and
  // its companions fit 255), and a block's inside another document, which has no such limit.
  const std::string names[] = {"Unit\xC3\xA0", "Citt\xC3\xA0", "Pressione_aria_" + E_GRAVE,
                               "_serbatoio", repeated(E_GRAVE, 100),
                               repeated(E_GRAVE, 112) + "a", std::string(300, 'b')};
  for (const Field& f : fields) {
    // Takes the action's message from `kValid`, which has one for each, so the fields not under
    // test already hold accepted values.
    const auto valid = std::find_if(kValid.begin(), kValid.end(), [&](const std::string& text) {
      return (*leggiMessaggio(text))["azione"] == f.azione;
    });
    // Stops the test when an action in the table has no message, because the iterator is
    // dereferenced below.
    ASSERT_NE(valid, kValid.end()) << f.azione;
    // Parses the message anew on each call, so that a name tried earlier does not remain in the
    // next attempt.
    auto with = [&](const std::string& name) {
      Json m = *leggiMessaggio(*valid);
      for (const std::string& key : f.keys) m[key] = name;
      return messaggioValido(m);
    };
    // A name that both rules accept. It shows that the message survives the replacement, so a
    // refusal in the next checks is due to the name.
    EXPECT_TRUE(with("Conto_2")) << f.azione << " " << f.keys[0];
    for (const std::string& name : names) EXPECT_EQ(with(name), f.exists) << f.azione << " " << f.keys[0] << " " << name;
    // Names that both rules refuse, so `exists` plays no part: a leading digit, a hyphen and the
    // empty name.
    for (const std::string& name : {std::string("2Conto"), std::string("a-b"), std::string()})
      EXPECT_FALSE(with(name)) << f.azione << " " << f.keys[0] << " " << name;
    // A name of the forms' rule always passes here: the action answers when it names nothing.
    EXPECT_TRUE(with("END")) << f.azione << " " << f.keys[0];
  }
}

// The reading itself, before any action's rules: the bound on the length, NUL bytes, the
// nesting bound, repeated keys however many keys come before, and the values as written.
TEST(Messaggi, ReadingTheText) {
  // 20 bytes long. The rows pad it with spaces, which JSON allows after a value, so the length
  // alone decides: 1048556 spaces reach exactly 1 MiB and are read, one more is refused.
  const std::string annulla = R"({"azione":"annulla"})";
  const std::size_t mib = std::size_t{1} << 20;
  // Wraps `inner` in n arrays. A value may lie inside at most 8 containers: nested(8, "1") is read
  // and nested(9, "1") is not. An empty array at the ninth level passes, since it lies inside 8
  // itself and holds nothing deeper; an object counts as a level just like an array.
  auto nested = [](int n, const std::string& inner) {
    return std::string(n, '[') + inner + std::string(n, ']');
  };
  // Left without its closing brace so that a row can either end the object or first add a key.
  std::string manyKeys = "{";
  // Gives the keys k0 to k49999, about 539,000 bytes in all and so well under the bound on the
  // length. The row that adds "k0" again repeats the very first key, which must still be
  // recognised after all the others.
  for (int i = 0; i < 50000; ++i) manyKeys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  struct Row {
    std::string text;
    // Whether the reader gives a value at all. Bare arrays and objects without an action count as
    // read; refusing them is the validation's work. A key may occur again in another object, at
    // any level, but not twice in the same one.
    bool read;
  };
  const Row rows[] = {
      {annulla + std::string(mib - annulla.size(), ' '), true},
      {annulla + std::string(mib - annulla.size() + 1, ' '), false},
      {annulla + std::string(1, '\0'), false},
      {std::string(1, '\0') + annulla, false},
      {"{\"azione\":\"ann\0ulla\"}", false},
      {R"({"azione":"a\u0000b"})", true},  // an escape, not a NUL byte
      {nested(8, "1"), true},
      {nested(9, "1"), false},
      {nested(9, ""), true},
      {nested(10, ""), false},
      {nested(7, R"({"a":1})"), true},
      {nested(8, R"({"a":1})"), false},
      {manyKeys + "}", true},
      {manyKeys + ",\"k0\":2}", false},
      {nested(3, R"({"a":[{"b":1,"c":{"b":2}}],"d":{"a":1},"b":{}})"), true},
      {nested(3, R"({"a":[{"b":1,"c":2,"b":3}]})"), false},
  };
  // Calls the reader and not `accepted`, because most of these texts would fail the validation
  // even when read correctly.
  for (const Row& r : rows)
    EXPECT_EQ(leggiMessaggio(r.text).has_value(), r.read) << r.text.substr(0, 80);

  // Keys out of alphabetical order, the largest unsigned 64-bit integer and an escaped letter: a
  // reader that sorted keys, rounded large numbers or kept escapes would give a different text
  // below.
  const std::optional<Json> m = leggiMessaggio(
      R"({"z":null,"a":[true,-3,18446744073709551615,1.5,"\u00e8"],"m":{"y":{},"x":[]}})");
  // The checks that follow dereference the result, so the test has to end here when there is none.
  ASSERT_TRUE(m);
  EXPECT_EQ(m->dump(),
            R"({"z":null,"a":[true,-3,18446744073709551615,1.5,"è"],"m":{"y":{},"x":[]}})");
  // The number is 2 to the power 64 minus 1: it fits an unsigned integer but not a signed one, and
  // as a floating-point value it would lose digits. The validation relies on kinds being kept
  // apart, since it accepts 1 as an answer's number and refuses 1.0.
  EXPECT_TRUE((*m)["a"][2].is_number_unsigned());
  EXPECT_TRUE((*m)["a"][1].is_number_integer());
  // Checks that no key is lost on the way: a result that merely exists could still be incomplete.
  EXPECT_EQ(leggiMessaggio(manyKeys + "}")->size(), 50000u);
  EXPECT_EQ(leggiMessaggio(manyKeys + "}")->back(), 1);
}

// Tried on messages built as objects. The text helper of the table test already contains a
// version, so adding another there would be refused as a repeated key before its length mattered.
TEST(Messaggi, VersionAndSentenceLimits) {
  auto nv = [](const std::string& versione, const std::string& frase) {
    Json m = {{"azione", "nuova_versione"}, {"tipo", "csc"}, {"nome", "Flow"},
              {"versione", versione},       {"frase", frase}, {"righe", Json::array()}};
    return messaggioValido(m);
  };
  // Both fields at their limit together, 24 and 800 bytes. The version is checked here for length
  // and not for form: 24 nines pass, although the test of versioneValida refuses a group of seven
  // digits. A valid message therefore does not guarantee a valid version.
  EXPECT_TRUE(nv(std::string(24, '9'), std::string(800, 'f')));
  EXPECT_FALSE(nv(std::string(25, '9'), ""));
  EXPECT_FALSE(nv("", std::string(801, 'f')));
}

TEST(Messaggi, TheValidationLeavesTheMessageAsItWas) {
  // Index 31 is the completa_risposte message, whose list of objects gives the validation
  // something nested to walk through. The index depends on the order of `kValid`: a message
  // inserted before it makes this test use another action.
  Json m = *leggiMessaggio(kValid[31]);
  // A deep copy taken before the call, so that a change made inside the nested answers would show
  // in the comparison as well.
  Json copy = m;
  EXPECT_TRUE(messaggioValido(m));
  EXPECT_EQ(m, copy);
  // Keys keep the page's order.
  EXPECT_EQ(m.begin().key(), "azione");
}

}  // namespace
