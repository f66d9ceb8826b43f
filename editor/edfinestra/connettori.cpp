// Connectors and parts of an entity. A connection between two parts, a pass-through and a
// coupling exist only as the OFFERS and USES lines of the entities that fill the places, so
// every action here adds or removes such lines (or place lines) in one entity's file at a
// time. Every refusal is decided before the first write, on every file the action will write;
// a write that still fails after the first puts back what the earlier ones wrote.
#include "edazioni/aggiunte.h"
#include "edazioni/rimozioni.h"
#include "edazioni/riservate.h"
#include "edfinestra/finestra.h"
#include "edtesti.h"

namespace {

// True when the entity entry's list `key` ("offre" or "usa") names the connector.
bool ha(const Json& entita, std::string_view key, std::string_view csc) {
  for (const Json& n : arr(entita, key))
    if (n.is_string() && n.get_ref<const std::string&>() == csc) return true;
  return false;
}

// A pass-through: the entity that fills the place "parte" of "entita" gets, or loses, the line.
std::string passaggio(Finestra& f, const Json& m, bool aggiungi) {
  const std::string& entita = str(m, "entita");
  const std::string& posto = str(m, "parte");
  const std::optional<Json> j = f.entitaJ(entita);
  const Json* p = parteDi(j, posto);
  if (p == nullptr) return tx(Tx::partNotFound, {posto, entita});
  // Which entity fills the place is read in the container's file, which is not written; the
  // entity it names is relied on as drawn.
  if (std::string error = f.comeMostrati({str(*j, "file")}); !error.empty()) return error;
  if (std::string error = f.entityAsDrawn(str(*p, "entita")); !error.empty()) return error;
  return aggiungi ? f.mettiLato(str(*p, "entita"), str(m, "csc"), str(m, "lato"))
                  : f.togliLato(str(*p, "entita"), str(m, "csc"), str(m, "lato"));
}

// The two parts of "entita" that a coupling joins: the places "offre" and "usa" and the
// entities that fill them. `errore` is set when either is no part of the entity.
struct Coppia {
  std::string errore;
  std::string postoOffre, postoUsa;
  std::string offre, usa;
};

Coppia coppiaDi(const Finestra& f, const Json& m) {
  const std::string& entita = str(m, "entita");
  const std::optional<Json> j = f.entitaJ(entita);
  const Json* offre = parteDi(j, str(m, "offre"));
  const Json* usa = parteDi(j, str(m, "usa"));
  if (offre == nullptr || usa == nullptr) return {tx(Tx::partsOfEntity, {entita}), {}, {}, {}, {}};
  // Which entities fill the places is read in the container's file, which is not written; the
  // entities it names are relied on as drawn.
  if (std::string error = f.comeMostrati({str(*j, "file")}); !error.empty()) return {error, {}, {}, {}, {}};
  for (const Json* p : {offre, usa})
    if (std::string error = f.entityAsDrawn(str(*p, "entita")); !error.empty()) return {error, {}, {}, {}, {}};
  return {{}, str(*offre, "parte"), str(*usa, "parte"), str(*offre, "entita"), str(*usa, "entita")};
}

}  // namespace

Finestra::PreparedEdit Finestra::prepareSide(const std::string& entita, const std::string& csc,
                                             const std::string& lato) {
  const std::string file = fileDiEntita(entita);
  if (file.empty()) return PreparedEdit::refusal(tx(Tx::entityNotInFolder, {entita}));
  if (std::string error = citationRefusal(file, BlockType::csc, csc); !error.empty())
    return PreparedEdit::refusal(error);
  return prepareEdit(file, [&](std::string_view text, const Json& report) {
    return aggiungiPubblico(text, report, entita, csc, lato);
  });
}

std::string Finestra::mettiLato(const std::string& entita, const std::string& csc, const std::string& lato) {
  return writeEdit(prepareSide(entita, csc, lato));
}

Finestra::PreparedEdit Finestra::prepareRemoval(const std::string& entita, const std::string& csc,
                                                const std::string& lato) {
  const std::string file = fileDiEntita(entita);
  if (file.empty()) return PreparedEdit::refusal(tx(Tx::entityNotInFolder, {entita}));
  return prepareEdit(file, [&](std::string_view text, const Json& report) {
    return togliPubblico(text, report, entita, csc, lato);
  });
}

std::string Finestra::togliLato(const std::string& entita, const std::string& csc, const std::string& lato) {
  return writeEdit(prepareRemoval(entita, csc, lato));
}

std::string Finestra::azionePubblico(const Json& m) {
  const std::string& csc = str(m, "csc");
  // A connector's file once made stays: every refusal comes first.
  if (std::string error = cscRefusal(csc); !error.empty()) return error;
  const PreparedEdit edit = prepareSide(str(m, "entita"), csc, str(m, "lato"));
  if (!edit.error.empty()) return edit.error;
  if (std::string error = assicuraCsc(csc); !error.empty()) return error;
  if (std::string error = writeEdit(edit); !error.empty()) return rimettiScritti(error);
  return "";
}

std::string Finestra::azioneTogliPubblico(const Json& m) {
  return togliLato(str(m, "entita"), str(m, "csc"), str(m, "lato"));
}

std::string Finestra::azioneConnettore(const Json& m) {
  const std::string& csc = str(m, "csc");
  const Coppia c = coppiaDi(*this, m);
  if (!c.errore.empty()) return c.errore;
  if (c.postoOffre == c.postoUsa) return tx(Tx::partsMustDiffer);
  if (std::string error = cscRefusal(csc); !error.empty()) return error;
  // Both lines are tried on the files as they are; adding one never refuses the other.
  const PreparedEdit offers = prepareSide(c.offre, csc, "OFFERS");
  if (!offers.error.empty()) return offers.error;
  if (std::string error = prepareSide(c.usa, csc, "USES").error; !error.empty()) return error;
  if (std::string error = assicuraCsc(csc); !error.empty()) return error;
  if (std::string error = writeEdit(offers); !error.empty()) return rimettiScritti(error);
  // The user's file may be the provider's: its second write must see the first.
  if (std::string error = rileggi(); !error.empty()) return rimettiScritti(error);
  if (std::string error = mettiLato(c.usa, csc, "USES"); !error.empty()) return rimettiScritti(error);
  return "";
}

std::string Finestra::azioneParte(const Json& m) {
  const std::string& entita = str(m, "entita");
  const std::string& posto = str(m, "parte");
  const std::string& tipo = str(m, "tipo");
  const std::string& scopo = str(m, "scopo");
  if (tipo == entita) return tx(Tx::partOfItself, {entita});
  if (riservata(posto)) return tx(Tx::nameKeyword, {posto});
  const std::string file = fileDiEntita(entita);
  if (file.empty()) return tx(Tx::entityNotInFolder, {entita});
  const bool nuova = !scopo.empty();
  if (nuova) {
    if (std::string error = entityRefusal(tipo, scopo); !error.empty()) return error;
  } else {
    if (fileDiEntita(tipo).empty()) return tx(Tx::noEntityInFolder, {tipo});
    // A part whose entity already holds the container, at any depth, would close a circle.
    if (std::string error = circleRefusal(entita, tipo); !error.empty()) return error;
    if (std::string error = citationRefusal(file, BlockType::entity, tipo); !error.empty()) return error;
  }
  // The new entity's file stays whatever follows: every refusal comes before it.
  const PreparedEdit edit = prepareEdit(file, [&](std::string_view text, const Json& report) {
    return aggiungiParte(text, report, entita, posto, tipo, "");
  });
  if (!edit.error.empty()) return edit.error;
  if (nuova)
    if (std::string error = creaEntita(tipo, scopo); !error.empty()) return error;
  if (std::string error = writeEdit(edit); !error.empty()) return rimettiScritti(error);
  return "";
}

std::string Finestra::azioneTogliParte(const Json& m) {
  const std::string& entita = str(m, "entita");
  const std::string& posto = str(m, "parte");
  return modificaEntita(entita, [&](std::string_view text, const Json& report) {
    return togliParte(text, report, entita, posto);
  });
}

std::string Finestra::azionePassa(const Json& m) { return passaggio(*this, m, true); }

std::string Finestra::azioneScollegaPassaggio(const Json& m) { return passaggio(*this, m, false); }

std::string Finestra::azioneCollega(const Json& m) {
  const std::string& entita = str(m, "entita");
  const std::string& altra = str(m, "altra");
  const std::string& csc = str(m, "csc");
  const std::string& offre = str(m, "offre");
  if (altra == entita) return tx(Tx::entitiesMustDiffer);
  const std::string& usa = offre == entita ? altra : entita;
  const std::optional<Json> jOffre = entitaJ(offre);
  const std::optional<Json> jUsa = entitaJ(usa);
  if (!jOffre) return tx(Tx::entityNotInFolder, {offre});
  if (!jUsa) return tx(Tx::entityNotInFolder, {usa});
  // Decided on the folder as it was before any write, on both files: one of them may be left
  // unwritten because it has its line already.
  if (std::string error = comeMostrati({str(*jOffre, "file"), str(*jUsa, "file")}); !error.empty()) return error;
  const bool giaOffre = ha(*jOffre, "offre", csc);
  const bool giaUsa = ha(*jUsa, "usa", csc);
  if (giaOffre && giaUsa) return tx(Tx::alreadyCoupled, {offre, usa, csc});
  if (ha(*jUsa, "offre", csc)) return tx(Tx::bothProvide, {usa, csc});
  if (ha(*jOffre, "usa", csc)) return tx(Tx::bothUse, {offre, csc});
  if (std::string error = cscRefusal(csc); !error.empty()) return error;
  // The lines to add, tried before the connector's file may be made.
  PreparedEdit offers, uses;
  if (!giaOffre) offers = prepareSide(offre, csc, "OFFERS");
  if (!offers.error.empty()) return offers.error;
  if (!giaUsa) uses = prepareSide(usa, csc, "USES");
  if (!uses.error.empty()) return uses.error;
  if (std::string error = assicuraCsc(csc); !error.empty()) return error;
  std::string error;
  if (giaOffre) {
    error = writeEdit(uses);
  } else {
    error = writeEdit(offers);
    // The user's file may be the provider's: its line is worked out again on the first write.
    if (error.empty() && !giaUsa) error = rileggi();
    if (error.empty() && !giaUsa) error = mettiLato(usa, csc, "USES");
  }
  return error.empty() ? "" : rimettiScritti(error);
}

std::string Finestra::azioneScollegaAccoppiamento(const Json& m) {
  const std::string& csc = str(m, "csc");
  const Coppia c = coppiaDi(*this, m);
  if (!c.errore.empty()) return c.errore;
  // Both removals are tried on the files as they are, so that both files join the plan and
  // every refusal comes before the first write.
  const PreparedEdit offers = prepareRemoval(c.offre, csc, "OFFERS");
  if (!offers.error.empty()) return offers.error;
  if (std::string error = prepareRemoval(c.usa, csc, "USES").error; !error.empty()) return error;
  std::string error = writeEdit(offers);
  // The user's file may be the provider's: its removal must see the first write.
  if (error.empty()) error = rileggi();
  if (error.empty()) error = togliLato(c.usa, csc, "USES");
  return error.empty() ? "" : rimettiScritti(error);
}
