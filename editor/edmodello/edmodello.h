// The workbench model: what the window controller asks of it.
#pragma once

#include "edmodello/banco.h"     // buildBanco
#include "edmodello/caricati.h"  // LoadedFile, BancoError
#include "edmodello/voci.h"      // intero: the preview of approving a whole connector
