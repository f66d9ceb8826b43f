/*
 * Takes the editor from its command line to its window. avviaEditor parses the arguments, settles
 * the language, asks for a folder if none was given, remembers it and hands over to apriFinestra.
 * The shared lingua is set before the first message is composed, so even start errors come out in
 * a chosen language.
 */
#include "edavvio.h"

#include <cstdio>

#include "edfile.h"
#include "edfinestra.h"
#include "edlinea.h"
#include "edricordi.h"
#include "sys.h"

EditorOptions leggiArgomenti(const std::vector<std::string>& params) {
  EditorOptions o;
  std::size_t i = 0;
  if (params.empty()) {
    o.needsChooser = o.ok = true;
    return o;
  }
  // --lang counts only as the very first argument; anywhere else it is a bad option.
  if (params[0] == "--lang") {
    // A lone --lang returns before ok is set, so the caller prints the usage text.
    if (params.size() < 2) return o;
    if (params[1] != "it" && params[1] != "en") {
      o.badLang = true;
      o.badLangValue = params[1];
      return o;
    }
    o.lang = params[1];
    i = 2;
  }
  bool sawDir = false;
  bool sawName = false;
  for (; i < params.size(); ++i) {
    const std::string& a = params[i];
    if (a == "--dir") {
      // Refuses a second --dir, and one with no argument after it.
      if (sawDir || i + 1 == params.size()) return o;
      sawDir = true;
      o.dir = params[++i];  // taken as the folder even when it begins with "-"
    } else if (a.starts_with("-") || sawName || !nomeEsistente(a)) {
      return o;
    } else {
      sawName = true;
      o.name = a;
    }
  }
  if (sawDir && o.dir.empty()) return o;
  // A name alone does not settle the folder, so the chooser is still needed.
  o.needsChooser = !sawDir;
  o.ok = true;
  return o;
}

Lang sceltaLingua(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
  // Empty or unknown values are passed over: "", "fr", "it", "en" gives Italian.
  for (std::string_view v : {a, b, c, d}) {
    if (v == "it") return Lang::Italian;
    if (v == "en") return Lang::English;
  }
  return Lang::English;
}

std::string linguaSistema() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string v = envVar(name);
    if (v.empty()) continue;
    // Cuts the locale at its first separator: "it_IT.UTF-8" gives "it", while "C" gives "en". The
    // first variable that is set decides, so LC_ALL=C wins over an Italian LANG.
    return v.substr(0, v.find_first_of("_.@")) == "it" ? "it" : "en";
  }
  return "en";
}

std::string cartellaProgramma() {
  const std::string path = programPath();
  if (path.empty()) return ".";
  auto slash = path.rfind('/');
  // A program directly under the root keeps "/", where the plain cut would give an empty text.
  return slash == 0 ? "/" : path.substr(0, slash);
}

void segnalaErrore(Piattaforma& p, std::string_view text) {
  // A program started from a desktop launcher may have no standard error: ignore failures.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  constexpr std::string_view blanks = " \t\n\v\f\r";
  auto a = text.find_first_not_of(blanks);
  auto b = text.find_last_not_of(blanks);
  std::string_view trimmed = a == std::string_view::npos ? std::string_view() : text.substr(a, b - a + 1);
  p.mostraErrore(tx(Tx::startFailedCaption), trimmed);
}

int avviaEditor(const std::vector<std::string>& args, Piattaforma& p) {
  EditorOptions options = leggiArgomenti(args);
  std::string vornLang = envVar("VORN_LANG");
  std::string sistema = linguaSistema();
  // The language of the command-line errors leaves --lang out: it may be the wrong word.
  Lang senzaOpzione = sceltaLingua("", leggiLinguaRicordata(), vornLang, sistema);
  // Must come before the usage check: a bad language also returns without setting ok, and would
  // otherwise get the general message.
  if (options.badLang) {
    lingua = senzaOpzione;
    segnalaErrore(p, tx(Tx::badLang, {options.badLangValue}) + "\n");
    return 2;
  }
  if (!options.ok) {
    lingua = senzaOpzione;
    segnalaErrore(p, tx(Tx::usage) + "\n");
    return 2;
  }
  std::string ricordata = options.lang.empty() ? leggiLinguaRicordata() : std::string();
  // The option wins, then the remembered language, then VORN_LANG, then the system's, which is
  // always "it" or "en".
  lingua = sceltaLingua(options.lang, ricordata, vornLang, sistema);

  EditorOptions copy = options;
  if (copy.needsChooser) {
    SceltaCartella scelta = p.scegliCartella(tx(Tx::chooserTitle), tx(Tx::chooserCancel),
                                             tx(Tx::chooserChoose), leggiCartellaRicordata());
    if (!scelta.ok) {
      segnalaErrore(p, tx(Tx::noDisplay) + "\n");
      return 2;
    }
    // Cancelling is a normal end, not a start error.
    if (scelta.folder.empty()) return 0;
    copy.dir = scelta.folder;
  }
  // A folder that does not exist is not remembered: the window reports it.
  if (eCartella(copy.dir)) ricordaCartella(copy.dir);
  return apriFinestra(copy, p);
}
