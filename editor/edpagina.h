// The editor's page, carried inside the program (built from editor/page).
#pragma once

#include <string_view>

/// The HTML document with its style sheet; its language marker "/*LINGUA*/" is still in place.
std::string_view paginaHtml();

/// The page script, its text catalogue first; evaluated once the document is ready.
std::string_view paginaScript();

/// The bridge script, injected into every document before its own scripts.
std::string_view paginaPonte();
