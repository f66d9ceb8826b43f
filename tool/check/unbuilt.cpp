// Statement handlers and block checks whose statements are not built yet. Each answers as
// for an unknown statement: not recognised, nothing recorded. A handler, once written in its
// own file, takes its definition out of here.
#include "check/handlers.h"

