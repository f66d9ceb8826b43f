// The verdict on one item of the model's answer (a proposal, a replacement or an interface
// line): valid, or refused for a reason with its arguments. A refusal is data: its text comes
// from the catalogue only when it is shown, in the language current then.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msg.h"

/// Why an item is refused; each reason has a key of its own (lower-case Italian words joined
/// by "_", written into the editor's JSON) and a catalogue message.
enum class Reason : std::uint8_t {
  none,  // the item is valid
  testoVuoto,
  testoConVirgolette,
  testoSuPiuRighe,
  testoTroppoLungo,
  verificaNonValida,
  verificaTestoVuoto,
  verificaTestoConVirgolette,
  verificaTestoSuPiuRighe,
  verificaTestoTroppoLungo,
  idNonValido,
  sostituisceNonGaranziaEntita,
  sostituisceNonGaranziaCsc,
  sostituisceContratto,
  sostituisceNonVerbale,
  idGiaSostituito,
  rigaCompostaNonRiconosciuta,
  rigaUgualeAQuellaDiAdesso,
  checkRifiutaRiga,
  rigaVuota,
  rigaSuPiuRighe,
  dichiarazioneNonAmmessa,
  rigaNonRiconosciuta,
  nomeGiaUsatoInterfaccia,
  tipoNonDichiarato,
  tipoAssumeInEntita,
  tipoNonValidoEntita,
  tipoNonValido,
  dettagliaNonGaranziaEntita,
  dettagliaNonGaranziaCsc,
  dettagliaTroppoInBasso,
  idGiaUsatoAllaRiga,
  idGiaUsatoInterfaccia,
  idGiaUsatoProposta,
  // Refine never makes contract: only ratify approves lines.
  rigaContratto,
};

/// The verdict on one item. Numbers among the arguments are decimal texts; texts from the
/// model's answer are cleaned and cut with `shown`.
struct ItemVerdict {
  Reason reason = Reason::none;
  std::vector<std::string> args;

  /// Whether the item is valid.
  bool passa() const { return reason == Reason::none; }
};

/// A verdict from a reason and its arguments.
ItemVerdict ragione(Reason reason, std::vector<std::string> args = {});
/// The reason's key ("testo_vuoto", ...); empty for a valid item.
std::string_view reasonKey(Reason reason);
/// The catalogue message that shows the reason.
Msg reasonMsg(Reason reason);
/// Every reason but `none`, in the table's order.
const std::vector<Reason>& allReasons();
/// The text of the verdict's reason in the current catalogue language; empty when valid.
std::string ragioneTesto(const ItemVerdict& verdict);

/// The checks of a verbal text and its verification that proposals and replacements share:
/// valid, or the first failing one of the nine text reasons.
ItemVerdict textReason(std::string_view testo, std::string_view verifica,
                       std::string_view verificaTesto);
