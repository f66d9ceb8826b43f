// The vorn program: the start-up steps, then the entry.
#include "main.h"
#include "sys.h"

int main(int argc, char** argv) {
  initUnits();
  int code = vornMain(Args(argv + 1, argv + argc));
  exitProcess(code);
}
