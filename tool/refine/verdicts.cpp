// Item verdicts: the reason table and the shared checks of a verbal text.
#include "refine/verdicts.h"

#include <array>

#include "refine/answer.h"
#include "refine/clean.h"
#include "testi.h"

namespace {

// Ties a reason to its JSON key and its catalogue message. The key views a string literal, so it
// stays valid for the whole run.
struct ReasonRow {
  Reason reason;
  std::string_view key;
  Msg msg;
};

// In the order of the reasons; the catalogue ids run 415 to 447, then 479.
constexpr std::array<ReasonRow, 34> kReasons = {{
    {Reason::testoVuoto, "testo_vuoto", Msg::reasonTextEmpty},
    {Reason::testoConVirgolette, "testo_con_virgolette", Msg::reasonTextQuotes},
    {Reason::testoSuPiuRighe, "testo_su_piu_righe", Msg::reasonTextMultiline},
    {Reason::testoTroppoLungo, "testo_troppo_lungo", Msg::reasonTextTooLong},
    {Reason::verificaNonValida, "verifica_non_valida", Msg::reasonVerifyInvalid},
    {Reason::verificaTestoVuoto, "verifica_testo_vuoto", Msg::reasonVerifyTextEmpty},
    {Reason::verificaTestoConVirgolette, "verifica_testo_con_virgolette",
     Msg::reasonVerifyTextQuotes},
    {Reason::verificaTestoSuPiuRighe, "verifica_testo_su_piu_righe",
     Msg::reasonVerifyTextMultiline},
    {Reason::verificaTestoTroppoLungo, "verifica_testo_troppo_lungo",
     Msg::reasonVerifyTextTooLong},
    {Reason::idNonValido, "id_non_valido", Msg::reasonIdInvalid},
    {Reason::sostituisceNonGaranziaEntita, "sostituisce_non_garanzia_entita",
     Msg::reasonReplacesNotEntityGuarantee},
    {Reason::sostituisceNonGaranziaCsc, "sostituisce_non_garanzia_csc",
     Msg::reasonReplacesNotCscLine},
    {Reason::sostituisceContratto, "sostituisce_contratto", Msg::reasonReplacesContract},
    {Reason::sostituisceNonVerbale, "sostituisce_non_verbale", Msg::reasonReplacesNotVerbal},
    {Reason::idGiaSostituito, "id_gia_sostituito", Msg::reasonIdReplaced},
    {Reason::rigaCompostaNonRiconosciuta, "riga_composta_non_riconosciuta",
     Msg::reasonComposedNotRecognised},
    {Reason::rigaUgualeAQuellaDiAdesso, "riga_uguale_a_quella_di_adesso",
     Msg::reasonLineUnchanged},
    {Reason::checkRifiutaRiga, "check_rifiuta_riga", Msg::reasonCheckRefuses},
    {Reason::rigaVuota, "riga_vuota", Msg::reasonLineEmpty},
    {Reason::rigaSuPiuRighe, "riga_su_piu_righe", Msg::reasonLineMultiline},
    {Reason::dichiarazioneNonAmmessa, "dichiarazione_non_ammessa",
     Msg::reasonDeclarationNotAdmitted},
    {Reason::rigaNonRiconosciuta, "riga_non_riconosciuta", Msg::reasonLineNotRecognised},
    {Reason::nomeGiaUsatoInterfaccia, "nome_gia_usato_interfaccia",
     Msg::reasonNameUsedByInterface},
    {Reason::tipoNonDichiarato, "tipo_non_dichiarato", Msg::reasonTypeUndeclared},
    {Reason::tipoAssumeInEntita, "tipo_assume_in_entita", Msg::reasonAssumeInEntity},
    {Reason::tipoNonValidoEntita, "tipo_non_valido_entita", Msg::reasonKindInvalidEntity},
    {Reason::tipoNonValido, "tipo_non_valido", Msg::reasonKindInvalid},
    {Reason::dettagliaNonGaranziaEntita, "dettaglia_non_garanzia_entita",
     Msg::reasonDetailsNotEntityGuarantee},
    {Reason::dettagliaNonGaranziaCsc, "dettaglia_non_garanzia_csc", Msg::reasonDetailsNotCscLine},
    {Reason::dettagliaTroppoInBasso, "dettaglia_troppo_in_basso", Msg::reasonDetailsTooDeep},
    {Reason::idGiaUsatoAllaRiga, "id_gia_usato_alla_riga", Msg::reasonIdUsedAtLine},
    {Reason::idGiaUsatoInterfaccia, "id_gia_usato_interfaccia", Msg::reasonIdUsedByInterface},
    {Reason::idGiaUsatoProposta, "id_gia_usato_proposta", Msg::reasonIdUsedByProposal},
    {Reason::rigaContratto, "riga_contratto", Msg::reasonContractLine},
}};

// Checks that the row at index i holds the reason whose value is i + 1: `testoVuoto` has value 1
// and sits at index 0, `rigaContratto` has value 34 and sits at index 33.
constexpr bool followsTheEnumeration() {
  for (std::size_t i = 0; i < kReasons.size(); ++i)
    if (static_cast<std::size_t>(kReasons[i].reason) != i + 1) return false;
  return true;
}
// `rowOf` indexes the table without searching, so a row out of order would give a reason another
// one's key and message; here it stops the build. A new reason needs its row at the matching
// position and a larger array size, since an unfilled row would hold `none` and fail too.
static_assert(followsTheEnumeration());

// The reason must not be `none`: its value is 0, and subtracting 1 would wrap to an index far past
// the table.
const ReasonRow& rowOf(Reason reason) {
  // The rows follow the enumeration, `none` left out.
  return kReasons[static_cast<std::size_t>(reason) - 1];
}

// Both limits are inclusive and compared with the count from `runes`, not with the byte length: a
// text of 1000 passes, and one of 1001 is refused with the argument "1001".
constexpr std::size_t kTextMax = 1000;
constexpr std::size_t kVerifyTextMax = 300;

bool holds(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

}  // namespace

ItemVerdict ragione(Reason reason, std::vector<std::string> args) {
  return {reason, std::move(args)};
}

// `none` has no row, so it is answered here before the table is touched.
std::string_view reasonKey(Reason reason) {
  return reason == Reason::none ? std::string_view() : rowOf(reason).key;
}

// Has no guard for `none`, so the caller must hold a refused verdict, as `ragioneTesto` makes sure
// of first.
Msg reasonMsg(Reason reason) { return rowOf(reason).msg; }

const std::vector<Reason>& allReasons() {
  // Built from the table on the first call and kept, so the returned reference stays valid and
  // later calls share the same list.
  static const std::vector<Reason> all = [] {
    std::vector<Reason> out;
    for (const ReasonRow& r : kReasons) out.push_back(r.reason);
    return out;
  }();
  return all;
}

// The message is looked up and filled in at each call, because the verdict itself stores only the
// reason and its arguments.
std::string ragioneTesto(const ItemVerdict& verdict) {
  if (verdict.passa()) return {};
  return testo(reasonMsg(verdict.reason), verdict.args);
}

// The order of the checks decides which reason is reported, since the first failure returns: a
// text with both a quote and a line break is refused for the quote. The text comes first, then the
// kind of verification, then the verification's own text.
ItemVerdict textReason(std::string_view testoIn, std::string_view verifica,
                       std::string_view verificaTesto) {
  // Trimming serves only this test, so a text of blanks counts as empty; the later checks and the
  // length count use the text as given, outer blanks included.
  if (trimWs(testoIn).empty()) return ragione(Reason::testoVuoto);
  if (holds(testoIn, '"')) return ragione(Reason::testoConVirgolette);
  if (holds(testoIn, '\n')) return ragione(Reason::testoSuPiuRighe);
  if (std::size_t n = runes(testoIn); n > kTextMax)
    return ragione(Reason::testoTroppoLungo, {std::to_string(n)});
  // The match is exact, case included: "judgement" is refused, and its `shown` form becomes the
  // argument.
  if (verifica != "JUDGEMENT" && verifica != "INSPECTION")
    return ragione(Reason::verificaNonValida, {shown(verifica)});
  if (trimWs(verificaTesto).empty()) return ragione(Reason::verificaTestoVuoto);
  if (holds(verificaTesto, '"')) return ragione(Reason::verificaTestoConVirgolette);
  if (holds(verificaTesto, '\n')) return ragione(Reason::verificaTestoSuPiuRighe);
  if (std::size_t n = runes(verificaTesto); n > kVerifyTextMax)
    return ragione(Reason::verificaTestoTroppoLungo, {std::to_string(n)});
  return {};
}
