// The window controller: everything between the page and the tool. It owns the state of the
// open folder (stato.h), reaches the window only through the host (edfin.h) and the tool
// only through synchronous runs and the one asynchronous run.
//
// One concern per file of editor/edfinestra/, each a group of member functions declared
// here: avvio.cpp (start-up and the host's callbacks), scansione.cpp (the folder's reports),
// disegno.cpp (what the page is shown). Page messages and their actions come as further
// groups and files of their own; every one of them runs on the UI thread, one at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edfin.h"
#include "edfinestra/cartella.h"
#include "edfinestra/stato.h"
#include "edproc.h"

class Finestra : public StatoFinestra {
 public:
  /// `corsa` is the window's one asynchronous tool run; its end reaches the UI thread
  /// through `host`.
  Finestra(Host& h, AsyncRun& c) : host(h), corsa(c) {}
  Finestra(const Finestra&) = delete;
  Finestra& operator=(const Finestra&) = delete;

  // Start-up and the host's callbacks (avvio.cpp).

  /// Opens the window on the options' folder, selecting the options' entity at the first
  /// draw, and returns once it has closed: "" then, else the start error's text.
  std::string apriFinestra(const EditorOptions& options);
  /// The page is ready: the first time, draws the folder.
  void allaCaricata();
  /// Re-activation after a deactivation re-checks the folder when its signature changed.
  void alCambioFuoco(bool active);
  /// The window has closed: stops the asynchronous run, waiting for it a bounded time.
  void allaChiusa();

  // The folder's reports (scansione.cpp).

  /// Runs the tool with "--lang" and the language in front of `args`, to its end.
  RunResult eseguiVorn(const std::vector<std::string>& args, std::string_view input);
  /// The report of one document from the cache, or from a check run when `digest` (taken
  /// at the start of the caller's work) finds none; on failure nothing and `error` set.
  std::optional<Json> leggiFile(const std::string& name, const std::string& digest, std::string& error);
  /// The reports of the whole folder in name order; on failure none and `error` set.
  std::vector<LoadedFile> scansiona(std::string& error);
  /// Re-scans and, on success, replaces `caricati`; the scan's error text or "".
  std::string rileggi();
  /// The first loaded file declaring the ENTITY (or CSC) `name` with a valid header, or "".
  std::string fileDiEntita(std::string_view name) const;
  std::string fileDiCsc(std::string_view name) const;
  /// The open folder's digest in the current language.
  std::string digestCartella() const;

  // What the page is shown (disegno.cpp).

  /// The outcome of the last action as the next draw tells it to the page.
  Json esitoJson(bool ok, const std::string& testo) const;
  /// Sends the model text with its outcome to the page.
  void disegna(const std::string& modello, const Json& esito);
  /// Re-scans and redraws; without an outcome an unchanged model only gets the time of the
  /// check, and a failed scan only a warning.
  void rinfresca(const std::optional<Json>& esito = std::nullopt);

 protected:
  /// Queues a script in the page; its answer is not waited for and not read.
  void valuta(const std::string& script) { host.valuta(script, "", nullptr); }
  /// The model of `caricati` as compact text; false, with the reason shown as a warning,
  /// when a report cannot be made into a model.
  bool testoModello(std::string& text);

  Host& host;
  AsyncRun& corsa;
};

/// `text` as a JSON string literal for a script: quotes, backslashes, control characters
/// and the two JavaScript line separators escaped; bytes that are not UTF-8 become U+FFFD.
std::string letterale(std::string_view text);

/// The script "fn(" + each argument as a literal, joined by ", " + ");".
std::string chiamata(std::string_view fn, std::initializer_list<std::string_view> args);

/// The local time now as "HH:mm:ss".
std::string oraTesto();

/// `text` without the line feeds at its end.
std::string senzaAcapiFinali(std::string_view text);
