// The refine steps that run beside the window: "completa_avvia", "completa_riprendi" and
// "completa_risposte". Until the refine panel is wired to the tool, a step is dropped like a
// message the window cannot take.
#include "edfinestra/finestra.h"

void Finestra::passoRefine(const Json&) {}
