// The model's answer: its records, and the strict check that turns the program's output into
// them. The check judges only the shape (keys, types, counts, a few rules on choices, names and
// reasons, control characters) and stops at the first problem; whether an item fits the
// document is judged later, item by item.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// A question for the person, with 2 to 5 suggested answers (trimmed of blanks and tabs).
struct Question {
  std::string testo;
  std::vector<std::string> scelte;
};

/// A proposed contractual line; every field as the model wrote it.
struct Proposal {
  std::string tipo;
  std::string id;
  std::string dettaglia;  // the id it details; empty for a new base line
  std::string testo;
  std::string verifica;
  std::string verifica_testo;
};

/// A separate CSC the model reports; the tool never creates it.
struct SeparateCsc {
  std::string nome;
  std::string motivo;  // trimmed of blanks and tabs
};

/// A new wording for a line that still waits for approval; every field as written.
struct Replacement {
  std::string id;
  std::string testo;
  std::string verifica;
  std::string verifica_testo;
};

/// A proposed interface declaration of a CSC.
struct InterfaceLine {
  std::string riga;
  std::string motivo;  // trimmed of blanks and tabs
};

/// One validated answer, lists in the answer's order; `interfaccia` stays empty for an ENTITY.
struct RefineAnswer {
  std::vector<Question> domande;
  std::vector<Proposal> proposte;
  std::vector<SeparateCsc> nuove_csc;
  std::vector<Replacement> sostituzioni;
  std::vector<InterfaceLine> interfaccia;
};

/// The person's answer to one of the model's questions.
struct GivenAnswer {
  std::string domanda;   // the question as the model wrote it
  std::string risposta;  // the chosen choice, or the person's own text trimmed and cleaned
};

/// Checks the program's whole output as the answer for a CSC ("vorn-refine-5") or, with
/// `entity`, for an ENTITY ("vorn-refine-4"). Empty when valid, and the answer's items are then
/// appended to `answer`; otherwise the message of the first problem, `answer` untouched.
std::string checkResponse(std::string_view text, bool entity, RefineAnswer& answer);
/// Whether the text holds a control character (as display cleaning counts them).
bool hasCtl(std::string_view text);
/// The text without the blanks and tabs at both ends.
std::string trimWs(std::string_view text);
