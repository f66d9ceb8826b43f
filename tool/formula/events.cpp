// Events of the formula grammar: names, phases of capabilities, connector events and phases
// of an entity, groups and WITH filters.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formula/expr.h"
#include "testi.h"
#include "tokens.h"

namespace {

using Fields = std::vector<std::pair<std::string, TyPtr>>;

bool isPhaseWord(const Token& t) {
  if (t.kind != TokKind::Word) return false;
  for (std::string_view w : CycleWords)
    if (t.text == w) return true;
  return false;
}

// Answers the current token without moving past it; callers copy it and advance the cursor
// themselves. Anything but a name aborts the parse.
const Token& needName(Parser& p) {
  if (!has(p) || !isName(cur(p))) failFormula();
  return cur(p);
}

// phase "(" cap ")" or, with a connector, phase "(" c "." cap ")"; the phase word is current.
void parsePhase(Parser& p, std::string& name, Fields& fields) {
  mk(p, cur(p).text);
  // Skips the phase word and its "(", both already seen by parseEvent before it calls here.
  p.pos += 2;
  Token x = needName(p);
  atom(p, x);
  ++p.pos;
  name = x.text;
  // The word after the "." must stand on the line of `x`; otherwise `x` is looked up as a
  // capability by itself and the "." is left for needS to meet.
  if (atS(p, ".") && nxt(p, 1).kind == TokKind::Word && nxt(p, 1).line == x.line) {
    ++p.pos;
    Token cap = needName(p);
    ++p.pos;
    if (!p.env.inEntity) {
      err(p, x, Msg::connectorInCscMember, {x.text, cap.text});
    } else if (p.env.connectors.count(x.text)) {
      // The capability behind a connector is only recorded, not resolved here, so `fields` stays
      // empty and a WITH condition gets no parameters from it.
      p.connectorUses.push_back(ConnectorUse{x, cap, DeclKind::Capability});
    } else {
      err(p, x, Msg::guaranteeForeignConnector,
          {x.text, cap.text, p.env.blockName, x.text, p.env.blockName});
    }
  } else if (const Symbol* s = symFor(p, x.text); !s) {
    undeclared(p, x);
  } else if (s->kind != SymKind::Capability) {
    err(p, x, Msg::notACapability, {x.text});
  } else {
    fields = s->params;
  }
  needS(p, ")");
}

// name, or in an entity c "." e for an event of the component behind connector c.
void parseEventName(Parser& p, std::string& name, Fields& fields) {
  Token t = needName(p);
  atom(p, t);
  ++p.pos;
  name = t.text;
  const Symbol* s = symFor(p, t.text);
  // A declared symbol wins over a connector reading: the "." is taken only when the name has no
  // symbol. As with a phase, the member is recorded and brings no fields.
  if (!s && p.env.inEntity && atS(p, ".")) {
    ++p.pos;
    Token member = needName(p);
    p.connectorUses.push_back(ConnectorUse{t, member, DeclKind::Event});
    ++p.pos;
  } else if (s) {
    if (s->kind == SymKind::Event || s->kind == SymKind::DefinedEvent) {
      fields = s->params;
      // Only events made by a definition are noted as used; plain events are not.
      if (s->kind == SymKind::DefinedEvent) p.eventsUsed.insert(t.text);
    } else {
      err(p, t, Msg::notAnEvent, {t.text});
    }
  } else if (p.env.inEntity) {
    err(p, t, Msg::connectorMissing, {t.text});
  } else {
    undeclared(p, t);
  }
}

}  // namespace

TyPtr parseEvent(Parser& p, bool withAllowed) {
  Nesting level(p);
  std::string name;
  Fields fields;
  if (atS(p, "(")) {
    ++p.pos;
    // WITH is allowed inside parentheses even when the caller forbids it outside them. The inner
    // name and fields are carried up, so in "(e) WITH ..." the condition still sees the parameters
    // of e.
    TyPtr inner = parseEvent(p, true);
    needS(p, ")");
    name = inner->name;
    fields = inner->fields;
  } else if (!has(p)) {
    failFormula();
  } else if (isPhaseWord(cur(p)) && isS(nxt(p, 1), "(")) {
    parsePhase(p, name, fields);
  } else {
    parseEventName(p, name, fields);
  }
  if (withAllowed && atW(p, "WITH")) {
    mk(p, "WITH");
    ++p.pos;
    Scope params;  // the event's parameters may be named in its condition
    // A parameter without a type enters the scope as Unknown, so a lookup never yields a null
    // type.
    for (const auto& [fname, fty] : fields) params[fname] = fty ? fty : tyUnk();
    p.scopes.push_back(std::move(params));
    Typed cond = parseEspr(p);
    needBool(p, cond);
    // The parameters are visible in this condition only, so the scope goes as soon as it is read.
    p.scopes.pop_back();
  }
  // Built even after a reported fault, then with the name and no fields, so callers can go on
  // reading.
  auto record = std::make_shared<Ty>();
  record->kind = TyKind::Record;
  record->name = name;
  record->text = name;
  record->fields = std::move(fields);
  return record;
}
