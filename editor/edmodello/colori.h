// Syntax colours of document lines, computed from a check report alone. The page colours
// text the person types with its own copy of the same scanner, without the two rules that
// need the whole folder (VERIFY context words, imported extension names).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "edazioni/rapporto.h"

enum class Classe : std::uint8_t {
  nessuna,  // plain text: blanks, names, brackets, non-ASCII bytes
  stringa,
  commento,
  ritirata,
  chiave,
  contesto,
  estensione,
  numero,
  segno,
};

/// The class's word in the model ("" for plain text).
std::string_view nomeClasse(Classe c);

/// One coloured piece of a line; the pieces of a line, joined, give the line back.
struct Segment {
  std::string testo;
  Classe classe = Classe::nessuna;
};

using RigaColorata = std::vector<Segment>;     // never empty
using ColoriDocumento = std::vector<RigaColorata>;  // line n at index n - 1

/// Lines (inclusive) that the VERIFY clause of one profile extension can reach.
struct ExtensionSpan {
  std::int64_t primo = 0;
  std::int64_t ultimo = 0;
};

/// The extension names that one block (lines da..a) imports from profiles.
struct VisibleExtensions {
  std::int64_t da = 0;
  std::int64_t a = 0;
  std::vector<std::string> nomi;
};

/// One PROFILE block of the folder: its name, version and extension names.
struct ProfileExtensions {
  std::string nome;
  std::string versione;
  std::vector<std::string> nomi;
};

/// The PROFILE blocks of one report that have a valid header and an "estensioni" list.
std::vector<ProfileExtensions> profiliDi(const Json& report);

/// The colours of one document, from its check report and what its blocks import.
ColoriDocumento coloraRighe(const Json& report,
                            const std::vector<VisibleExtensions>& visible);

/// Per block of the report: the extension names its resolved IMPORTs make visible.
std::vector<VisibleExtensions> esteseDi(const Json& report,
                                        const std::vector<ProfileExtensions>& profiles);

/// The last line the i-th extension of a PROFILE block reaches: the line before the next
/// extension, or before the block's END for the last one, unless its own end is later.
std::int64_t fineEstensione(const Json& block, const Json& extensions, std::size_t i);

/// The reach of every EXTENSION of the report's PROFILE blocks.
std::vector<ExtensionSpan> estensioniDi(const Json& report);

/// The line scanner over the lines' texts (line n at index n - 1).
ColoriDocumento coloraRigheSu(const std::vector<std::string_view>& lines,
                              const std::vector<ExtensionSpan>& spans,
                              const std::vector<VisibleExtensions>& visible);

/// True for an ASCII letter or '_'.
bool inizioParola(unsigned char c);
/// True for an ASCII letter, digit or '_'.
bool dentroParola(unsigned char c);

/// The line's segments as the model writes them: [[text, class], ...].
Json segmentiJson(const RigaColorata& riga);

/// True when some segment of the line has a class.
bool haColori(const RigaColorata& riga);
