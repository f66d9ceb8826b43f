// Pure name rules: names of entities and connectors, and portable file names.
#pragma once

#include <string>
#include <string_view>

/// True for 1 to 64 bytes: an ASCII letter, then ASCII letters, digits or '_'. The rule of the
/// names the window makes.
bool nomeValido(std::string_view name);

/// True for a name that can name something that exists: every name the tool takes
/// (`validName`), and every name of `nomeValido`, which the window always took.
bool nomeEsistente(std::string_view name);

/// True when the part before the first '.' (trailing spaces dropped, any case) is a
/// reserved device name of Windows: CON, PRN, AUX, NUL, COM1-9, LPT1-9. Kept so that
/// folders written here stay usable on Windows.
bool nomeDispositivoWindows(std::string_view name);

/// True when `name` can be a file name in a folder: not empty, no '/', ':' or '\',
/// not a device name.
bool nomeFileAccettabile(std::string_view name);
