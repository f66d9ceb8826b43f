// CSC entries: a connector's own status and the entities of the folder that provide and
// use it.
#pragma once

#include "edazioni/rapporto.h"
#include "edmodello/entita.h"

/// Appends to `entry` (the head of a CSC entry) the members from "stato" to "approvata";
/// "blocchi" comes last, once every BINDING and VERIFICATION entry is known. Throws
/// ReportError when the block's "garanzie" is not an array of objects.
void completaCsc(Json& entry, const Json& block, const IndiceEntita& indice);
