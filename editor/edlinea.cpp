/*
 * Judges names byte by byte in ASCII: names the window may make, names that may already exist, and
 * portable file names, whose check ends with the Windows device names.
 */
#include "edlinea.h"

#include "namerule.h"

namespace {

bool asciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool nomeValido(std::string_view name) {
  if (name.empty() || name.size() > 64 || !asciiLetter(name[0])) return false;
  for (char c : name)
    if (!asciiLetter(c) && !asciiDigit(c) && c != '_') return false;
  return true;
}

bool nomeEsistente(std::string_view name) { return nomeValido(name) || validName(name); }

bool nomeDispositivoWindows(std::string_view name) {
  // With no '.', find gives npos and substr keeps the whole name; "aux .txt" becomes "aux ", then
  // "aux", and matches AUX.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string up(base);
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL") return true;
  // The size is tested first so that up[3] exists; COM0 and COM10 do not match.
  return up.size() == 4 && (up.starts_with("COM") || up.starts_with("LPT")) && up[3] >= '1' &&
         up[3] <= '9';
}

bool nomeFileAccettabile(std::string_view name) {
  if (name.empty() || name.find_first_of("/:\\") != std::string_view::npos) return false;
  return !nomeDispositivoWindows(name);
}
