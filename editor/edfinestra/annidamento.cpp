// Nesting: an entity is inside another exactly when a place line of the container names it.
// Putting in, taking out and moving change only the containers' place lines; the nested
// entity's own file is never touched.
#include <algorithm>

#include "edazioni/aggiunte.h"
#include "edazioni/riservate.h"
#include "edazioni/rimozioni.h"
#include "edfinestra/finestra.h"
#include "edlinea.h"
#include "edtesti.h"

namespace {

// True when `cercato` is `da` or is reached from it through the places of `model`, at any
// depth; the files of the entities the walk looked into are added to `letti`.
bool raggiunge(const Json& model, const std::string& da, const std::string& cercato, std::vector<std::string>& letti) {
  std::vector<std::string> pila{da};
  std::vector<std::string> visti;
  while (!pila.empty()) {
    const std::string nome = std::move(pila.back());
    pila.pop_back();
    if (nome == cercato) return true;
    if (std::find(visti.begin(), visti.end(), nome) != visti.end()) continue;
    visti.push_back(nome);
    for (const Json& e : arr(model, "entita"))
      if (str(e, "nome") == nome) {
        letti.push_back(str(e, "file"));
        for (const Json& p : arr(e, "parti")) pila.push_back(str(p, "entita"));
      }
  }
  return false;
}

}  // namespace

std::string Finestra::circleRefusal(const std::string& contenitore, const std::string& parte) const {
  // Walked as drawn too: a document that has lost a place since is one the answer rests on.
  std::vector<std::string> letti;
  raggiunge(modelloMostrato(), parte, contenitore, letti);
  const bool circolare = raggiunge(buildBanco(titoloCartella, caricati), parte, contenitore, letti);
  if (std::string error = comeMostrati(letti); !error.empty()) return error;
  return circolare ? tx(Tx::insideCircular, {contenitore, parte}) : "";
}

std::string Finestra::controlliInterno(const std::optional<Json>& contenitoreJ, const std::string& posto,
                                       const std::string& entita, const std::string& contenitore,
                                       const std::string& tenuto) const {
  // A place's name as the tool took it, kept: no rule of the forms' to meet.
  if (posto != tenuto) {
    if (!nomeValido(posto)) return tx(Tx::nameInvalid, {posto});
    if (riservata(posto)) return tx(Tx::nameKeyword, {posto});
  }
  if (!contenitoreJ) return tx(Tx::entityNotInFolder, {contenitore});
  if (entita == contenitore) return tx(Tx::insideItself, {entita});
  if (std::string error = circleRefusal(contenitore, entita); !error.empty()) return error;
  if (parteDi(contenitoreJ, posto) != nullptr) return tx(Tx::placeExists, {contenitore, posto});
  return citationRefusal(fileDiEntita(contenitore), BlockType::entity, entita);
}

std::string Finestra::scriviPosto(const std::string& contenitore, const std::string& posto, const std::string& entita,
                                  const std::string& molteplicita) {
  return modificaEntita(contenitore, [&](std::string_view text, const Json& report) {
    return aggiungiParte(text, report, contenitore, posto, entita, molteplicita);
  });
}

std::string Finestra::azioneMettiDentro(const Json& m) {
  const std::string& entita = str(m, "entita");
  const std::string& dentro = str(m, "dentro");
  const std::string& posto = str(m, "posto");
  if (fileDiEntita(entita).empty()) return tx(Tx::entityNotInFolder, {entita});
  if (std::string error = controlliInterno(entitaJ(dentro), posto, entita, dentro); !error.empty()) return error;
  if (std::string error = scriviPosto(dentro, posto, entita, ""); !error.empty()) return error;
  daSelezionare = dentro;
  action.dentroDopo = true;
  return "";
}

std::string Finestra::azioneSposta(const Json& m) {
  const std::string& da = str(m, "da");
  const std::string& posto = str(m, "posto");
  const std::string& a = str(m, "a");
  const std::string& nuovo = str(m, "nuovo");
  const std::optional<Json> jDa = entitaJ(da);
  const Json* parte = parteDi(jDa, posto);
  if (parte == nullptr) return tx(Tx::placeNotFound, {posto, da});
  const std::string& entita = str(*parte, "entita");
  if (a == da) return tx(Tx::alreadyInside, {posto, da});
  if (flag(*jDa, "approvata")) return tx(Tx::placeApprovedLines, {da, posto});
  // The source is written last: a change there must not be found after the first write, nor
  // a file the person may not write.
  if (std::string error = comeMostrati({str(*jDa, "file")}); !error.empty()) return error;
  planWrite(str(*jDa, "file"));
  if (std::string error = controlliInterno(entitaJ(a), nuovo, entita, a, posto); !error.empty()) return error;
  if (std::string error = scriviPosto(a, nuovo, entita, str(*parte, "molteplicita")); !error.empty()) return error;
  // The source may lie in the destination's file: its removal must see the first write.
  std::string error = rileggi();
  if (error.empty())
    error = modificaEntita(da, [&](std::string_view text, const Json& report) {
      return togliParte(text, report, da, posto);
    });
  // Half a move is no move: the destination's file is put back.
  if (!error.empty()) return rimettiScritti(error);
  daSelezionare = a;
  action.dentroDopo = true;
  return "";
}

std::string Finestra::azionePortaFuori(const Json& m) {
  const std::string& entita = str(m, "entita");
  const std::string& posto = str(m, "parte");
  const std::optional<Json> j = entitaJ(entita);
  const Json* parte = parteDi(j, posto);
  if (parte == nullptr) return tx(Tx::placeNotFound, {posto, entita});
  // Whether the entity it held is in the folder is judged before the write.
  const std::string tenuta = str(*parte, "entita");
  const bool daMostrare = entitaJ(tenuta).has_value();
  std::string error = modificaEntita(entita, [&](std::string_view text, const Json& report) {
    return togliParte(text, report, entita, posto);
  });
  if (!error.empty()) return error;
  if (daMostrare) daSelezionare = tenuta;
  return "";
}
