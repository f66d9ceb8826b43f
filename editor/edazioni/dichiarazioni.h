// The declarations of a block that its card can show as forms.
#pragma once

#include <vector>

#include "edazioni/rapporto.h"
#include "edazioni/tipi.h"

/// The block's purpose, promises, assumptions, events and states that read back into a
/// card, plus every approved promise or assumption (marked `contratto`, its fields left
/// empty); sorted by first line, ties in the order purpose, "garanzie", "dichiarazioni".
/// `block` is an element of the report's "blocchi".
std::vector<CardFields> dichiarazioniNote(const Json& report, const Json& block);

/// The block's "garanzie" elements approved with a decision of their own, in report order.
std::vector<const Json*> righeApprovateSue(const Json& block);
