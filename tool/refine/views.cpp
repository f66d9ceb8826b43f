/*
 * Turns a model answer and the verdicts on its items into JSON texts: questions, proposals with
 * replacements, and interface lines. Apart from questions, which carry no verdict, an item starts
 * with the same head, saying whether it passed and why not, followed by members that depend on the
 * outcome. Valid items give their own values and the lines worked out from them, while refused
 * ones give the model's texts passed through `shown`. Items and verdicts are paired by position,
 * so each verdict list must be at least as long as its item list and in the same order.
 */
#include "refine/views.h"

#include <string_view>
#include <vector>

#include "prog.h"
#include "refine/clean.h"
#include "refine/insert.h"
#include "refine/round.h"
#include "refine/subst.h"
#include "refine/verdicts.h"

namespace {

// Numbers count from 1 and come back already encoded as a JSON string: letter 'p' with index 0
// gives "p1".
std::string itemNumber(char letter, std::size_t index) {
  return jstr(std::string(1, letter) + std::to_string(index + 1));
}

// "n" and the four members that say whether the item passed and why not.
std::vector<JsonPair> verdictHead(char letter, std::size_t index, const ItemVerdict& v) {
  // Both outcomes give the same five keys in the same order, so a reader of the JSON finds them
  // whether or not the item passed; a valid item has null for the reason and its key, and an empty
  // argument list.
  if (v.passa())
    return {{"n", itemNumber(letter, index)},
            {"valida", "true"},
            {"ragione", "null"},
            {"ragione_chiave", "null"},
            {"ragione_argomenti", "[]"}};
  return {{"n", itemNumber(letter, index)},
          {"valida", "false"},
          {"ragione", jstr(ragioneTesto(v))},
          {"ragione_chiave", jstr(reasonKey(v.reason))},
          {"ragione_argomenti", jstrList(v.args)}};
}

// The first line of the block's contract line that `id` names (the last such line wins).
std::string detailedLine(const RefineSetup& setup, std::string_view id) {
  std::string found = "null";
  for (const ContractLine& c : setup.result.contractLines)
    if (c.block == setup.block && c.id == id) found = jnum(c.firstLine);
  return found;
}

std::string proposalJson(const RefineSetup& setup, std::size_t k, const Proposal& p,
                         const ItemVerdict& v) {
  std::vector<JsonPair> m = verdictHead('p', k, v);
  if (v.passa()) {
    // The pair of lines is composed only for a proposal that passed; a refused one gets an empty
    // "righe" and its separate texts instead.
    const auto [first, second] = composedPair(p);
    m.insert(m.end(), {{"tipo", jstr(p.tipo)},
                       {"id", jstr(p.id)},
                       {"dettaglia", jstr(p.dettaglia)},
                       {"riga_dettagliata", detailedLine(setup, p.dettaglia)},
                       {"righe", jstrList({first, second})}});
  } else {
    // The id goes through `shown` for display, but the line lookup uses it as the model wrote it,
    // since a cleaned or cut id might no longer match.
    m.insert(m.end(), {{"tipo", jstr(shown(p.tipo))},
                       {"id", jstr(shown(p.id))},
                       {"dettaglia", jstr(shown(p.dettaglia))},
                       {"riga_dettagliata", detailedLine(setup, p.dettaglia)},
                       {"righe", "[]"},
                       {"testo", jstr(shown(p.testo))},
                       {"verifica", jstr(shown(p.verifica))},
                       {"verifica_testo", jstr(shown(p.verifica_testo))}});
  }
  return jobj(m);
}

std::string replacementJson(const RefineSetup& setup, std::size_t k, const Replacement& r,
                            const ItemVerdict& v) {
  std::vector<JsonPair> m = verdictHead('s', k, v);
  if (v.passa()) {
    // The current lines and their replacement are worked out only after the verdict has passed;
    // the refused branch keeps the same keys with null or empty lists and never calls `viewOf`.
    const ReplacementView view = viewOf(setup.source, setup.result, setup.block, r);
    m.insert(m.end(), {{"id", jstr(r.id)},
                       {"riga", jnum(view.riga)},
                       {"adesso", jstrList(view.adesso)},
                       {"diventa", jstrList({view.first, view.second})},
                       {"dettagli", jstrList(view.dettagli)}});
  } else {
    m.insert(m.end(), {{"id", jstr(shown(r.id))},
                       {"riga", "null"},
                       {"adesso", "[]"},
                       {"diventa", "[]"},
                       {"dettagli", "[]"},
                       {"testo", jstr(shown(r.testo))},
                       {"verifica", jstr(shown(r.verifica))},
                       {"verifica_testo", jstr(shown(r.verifica_testo))}});
  }
  return jobj(m);
}

}  // namespace

std::string questionsJson(const RefineAnswer& answer) {
  std::vector<std::string> items;
  for (std::size_t k = 0; k < answer.domande.size(); ++k) {
    const Question& q = answer.domande[k];
    // A question's number is a plain JSON number from 1, without the letter that other items
    // carry.
    items.push_back(jobj({{"n", jnum(static_cast<std::int64_t>(k) + 1)},
                          {"testo", jstr(q.testo)},
                          {"scelte", jstrList(q.scelte)}}));
  }
  return jarrInline(items);
}

std::pair<std::string, std::string> proposalsJson(const RefineSetup& setup,
                                                  const RefineAnswer& answer,
                                                  const Verdicts& verdicts) {
  // The two lists are numbered separately, so p1 and s1 can both exist, and the pair returns
  // proposals first.
  std::vector<std::string> proposals, replacements;
  for (std::size_t k = 0; k < answer.proposte.size(); ++k)
    proposals.push_back(proposalJson(setup, k, answer.proposte[k], verdicts.proposte[k]));
  for (std::size_t k = 0; k < answer.sostituzioni.size(); ++k)
    replacements.push_back(
        replacementJson(setup, k, answer.sostituzioni[k], verdicts.sostituzioni[k]));
  return {jarrInline(proposals), jarrInline(replacements)};
}

std::string ifaceJson(const RefineAnswer& answer, const Verdicts& verdicts) {
  std::vector<std::string> items;
  for (std::size_t k = 0; k < answer.interfaccia.size(); ++k) {
    const InterfaceLine& il = answer.interfaccia[k];
    const ItemVerdict& v = verdicts.interfaccia[k];
    std::vector<JsonPair> m = verdictHead('i', k, v);
    // An accepted line is shown without its outer whitespace, while its motive is passed on
    // unchanged.
    if (v.passa())
      m.insert(m.end(), {{"riga", jstr(trimWs(il.riga))}, {"motivo", jstr(il.motivo)}});
    else
      m.insert(m.end(), {{"riga", jstr(shown(il.riga))}, {"motivo", jstr(shown(il.motivo))}});
    items.push_back(jobj(m));
  }
  return jarrInline(items);
}
