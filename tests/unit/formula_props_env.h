// Helpers for the property and extension tests, beside the environment builder of
// formula_test_env.h: extension definitions written compactly, and expected diagnostics
// placed on the token they stand at.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "formula/formula.h"
#include "lex.h"
#include "testi.h"

namespace props_env {

inline std::vector<Token> lexed(const std::string& text) { return lex(text).tokens; }

/// A written type expression, read as a document would.
inline TyPtr writtenType(const std::string& text) {
  std::vector<Token> ts = lexed(text);
  std::size_t pos = 0;
  std::vector<Token> refs;
  TyPtr t = readTy(ts, pos, refs);
  return t && pos == ts.size() ? t : nullptr;
}

/// Parameters written "x: Expression, n: Integer": a category word, or a type.
inline std::vector<ExtParam> extParams(const std::string& text) {
  std::vector<ExtParam> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t comma = text.find(',', i);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(i, comma - i);
    std::size_t colon = item.find(':');
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(' '));
      s.erase(s.find_last_not_of(' ') + 1);
      return s;
    };
    ExtParam p;
    p.name = trim(item.substr(0, colon));
    std::string what = trim(item.substr(colon + 1));
    p.category = paramCategoryOf(what);
    if (p.category) {
      if (p.category == ParamCategory::Duration) p.ty = tyDur();
    } else {
      p.ty = writtenType(what);
    }
    out.push_back(p);
    i = comma + 1;
  }
  return out;
}

inline ExtensionDef extension(const std::string& name, const std::string& kind,
                              const std::string& level, const std::string& params,
                              const std::string& form, bool reduced = true,
                              TyPtr result = nullptr) {
  ExtensionDef e;
  e.name = name;
  e.kind = extKindOf(kind);
  e.level = blockKindOf(level);
  e.params = extParams(params);
  e.formText = form;
  e.form = lexed(form);
  e.reduced = reduced;
  e.result = std::move(result);
  return e;
}

/// A diagnostic as one line: "E24 1:7 name not declared: x", with " [form]" for a FORM
/// mismatch.
inline std::string shown(const FormulaDiag& d) {
  return std::string(errorCodeWord(d.code)) + " " + std::to_string(d.line) + ":" +
         std::to_string(d.col) + " " + d.msg + (d.form ? " [form]" : "");
}

inline std::vector<std::string> shown(const std::vector<FormulaDiag>& ds) {
  std::vector<std::string> out;
  for (const FormulaDiag& d : ds) out.push_back(shown(d));
  return out;
}

/// An expected diagnostic: code, the token it stands at (its text, and which occurrence of
/// that text), catalogue id and arguments.
struct Want {
  const char* code;
  const char* at;
  Msg id;
  std::vector<std::string> args;
  bool form = false;
  int nth = 1;
};

/// The expected diagnostics shown as `shown` shows the real ones, placed on `tokens`.
inline std::vector<std::string> shown(const std::vector<Want>& ws,
                                      const std::vector<Token>& tokens) {
  std::vector<std::string> out;
  for (const Want& w : ws) {
    std::string place = "?:?";
    int seen = 0;
    for (const Token& t : tokens)
      if (t.text == w.at && ++seen == w.nth) {
        place = std::to_string(t.line) + ":" + std::to_string(t.column);
        break;
      }
    out.push_back(std::string(w.code) + " " + place + " " + testo(w.id, w.args) +
                  (w.form ? " [form]" : ""));
  }
  return out;
}

}  // namespace props_env
