// REDUCES TO texts of extensions, and statements that use a DECLARATION extension.
#include "formula/reduction.h"

#include <algorithm>
#include <set>

#include "formula/expr.h"
#include "formula/props.h"
#include "testi.h"
#include "tokens.h"

namespace {

// The text only applies the one recorded form to the parameters, each named exactly once.
bool isPlain(const Parser& p, const std::vector<ExtParam>& params) {
  // Needs one recorded form and at least one parameter, so an extension without parameters does
  // not count as plain.
  if (p.shape.size() != 1 || params.empty()) return false;
  std::set<std::string> wanted, named;
  for (const ExtParam& x : params) wanted.insert(x.name);
  for (const Token& t : p.atoms) {
    if (t.kind != TokKind::Word || !wanted.count(t.text)) return false;
    if (!named.insert(t.text).second) return false;  // named twice
  }
  // Every name in named is a wanted one by now, so the sets differ only if a parameter was left
  // out. With parameters a and b, the atoms "b a" pass, "a a" fails in the loop and "a" alone
  // fails here.
  return named == wanted;
}

// scope-reduction := scope | name-of-a-SCOPE-extension ... ":" ; the ":" is supplied.
bool readScopeReduction(Parser& p) {
  // A false result has consumed nothing, so the cursor is still on the first token when the
  // extension name is tried.
  if (parseScope(p)) return true;
  if (!has(p) || !isName(cur(p))) return false;
  auto it = p.env.extensions.find(cur(p).text);
  if (it == p.env.extensions.end() || it->second.kind != ExtKind::Scope) return false;
  Token name = cur(p);
  ++p.pos;
  TyPtr ignored;
  extUse(p, name, ignored);
  needS(p, ":");
  return true;
}

}  // namespace

bool readReduction(const ExtensionTable& extensions, ExtKind kind, std::optional<BlockKind> level,
                   const std::vector<ExtParam>& params, TokenSpan reducesTo, std::string& shape,
                   bool& plain) {
  // Both outputs are reset before the first return, so a rejected text leaves no shape from an
  // earlier call.
  shape.clear();
  plain = false;
  if (reducesTo.empty()) return false;
  auto env = newEnv();
  env->extensions = extensions;
  env->level = level;
  env->inAssume = true;  // REQUIRES may stand in a reduction

  std::vector<Token> toks(reducesTo.begin(), reducesTo.end());
  if (kind == ExtKind::Scope) {  // a scope needs its ":", which the text leaves out
    Token colon;
    colon.kind = TokKind::Symbol;
    colon.text = ":";
    colon.line = colon.endLine = toks.back().line;
    // Places the colon right after the last token: a last token of 4 bytes at column 10 puts it at
    // column 14.
    colon.column = toks.back().column + static_cast<int>(toks.back().text.size());
    toks.push_back(colon);
  }
  Parser p(*env, std::move(toks));
  p.recording = true;
  Scope bound;
  for (const ExtParam& x : params) {
    // An Unknown type passes needBool, needNum and needDur, so a parameter may stand wherever the
    // text puts it.
    bound[x.name] = tyUnk();
    if (x.category == ParamCategory::Property) p.propParams.insert(x.name);
  }
  p.scopes.push_back(std::move(bound));

  try {
    if (kind == ExtKind::Scope) {
      if (!readScopeReduction(p)) return false;
    } else if (kind == ExtKind::Function) {
      parseEspr(p);
    } else {
      parseProperty(p);
    }
  } catch (const Fail&) {
    return false;
  }
  // Tokens left over mean that the text is more than one whole scope, expression or property.
  if (p.pos != p.toks.size()) return false;
  // Undeclared names are the PROFILE checks' business; malformed forms are not.
  for (const FormulaDiag& d : p.diags)
    if (d.code == ErrCode::E26 || d.code == ErrCode::E27 || d.code == ErrCode::E37) return false;
  // isPlain requires exactly one recorded form, which is what makes front() valid below.
  if (isPlain(p, params)) {
    plain = true;
    shape = p.shape.front();
  }
  return true;
}

DeclUse declUse(Env& env, TokenSpan tokens) {
  DeclUse r;
  if (tokens.empty() || tokens[0].kind != TokKind::Word) return r;
  auto it = env.extensions.find(tokens[0].text);
  if (it == env.extensions.end()) return r;
  if (env.symbols.count(tokens[0].text)) return r;  // a declared name of the block comes first
  const ExtensionDef& ext = it->second;
  const Token& name = tokens[0];

  if (ext.kind == ExtKind::Pattern || ext.kind == ExtKind::Scope || ext.kind == ExtKind::Function) {
    r.isExt = true;
    r.diags.push_back(diagAt(name, Msg::extKindMisplaced, {ext.name, extKindWord(*ext.kind)}));
    return r;
  }
  // An extension whose kind is not set also leaves here, with isExt false and nothing reported.
  if (ext.kind != ExtKind::Declaration) return r;

  r.isExt = true;
  Parser p(env, tokens, ViewTokens{});
  // extUse expects the cursor just past the extension's name, as in readScopeReduction.
  p.pos = 1;
  p.declaring = true;
  p.scopes.emplace_back();
  bool aborted = false;
  try {
    TyPtr ignored;
    extUse(p, name, ignored);
  } catch (const Fail&) {
    aborted = true;
  }
  // An aborted reading is reported whatever was found before it. Leftover tokens are reported only
  // if there is no other finding, so one fault does not give two messages.
  if (aborted || (p.pos < p.toks.size() && p.diags.empty())) errForm(p, name, ext.formText);
  r.diags = std::move(p.diags);
  // Only an E37 with form set withholds the declaration. After other findings the name still
  // counts as declared, so later uses of it can be recognised.
  bool broken = std::any_of(r.diags.begin(), r.diags.end(),
                            [](const FormulaDiag& d) { return d.code == ErrCode::E37 && d.form; });
  if (!broken && !p.declName.text.empty()) {
    r.declares = true;
    r.declName = p.declName;
  }
  return r;
}
