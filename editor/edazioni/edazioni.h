// The document edits: pure functions from a document's text and its check report to a
// new text. This header gathers what every edit, the workbench model and the window
// controller share.
#pragma once

#include "edazioni/aggiunte.h"       // new entity, public connector, part
#include "edazioni/blocchi.h"        // block lookups, the end of a block's heading
#include "edazioni/casella.h"        // the text box's replacement of a line range
#include "edazioni/composizione.h"   // an entity's connector lines, section line, variants
#include "edazioni/dichiarazioni.h"  // the declarations a card shows
#include "edazioni/esito.h"          // EditResult: the new text or the refusal
#include "edazioni/letture.h"        // declaration lines read back into a card
#include "edazioni/nuovaversione.h"  // a new version of an approved block
#include "edazioni/posti.h"          // place lines of a COMPOSED OF section
#include "edazioni/rapporto.h"       // tolerant and strict report readers
#include "edazioni/righe.h"          // the line model and the line edits
#include "edazioni/rimozioni.h"      // removal of public connectors and parts
#include "edazioni/riservate.h"      // the reserved words
#include "edazioni/scheda.h"         // the card's edits: purpose, declarations
#include "edazioni/tipi.h"           // CardFields, TextBoxRef
#include "edazioni/validazione.h"    // the card's checks
#include "edazioni/versioni.h"       // version numbers
