// The vorn program: its entry.
#include "main.h"
#include "sys.h"

int main(int argc, char** argv) {
  int code = vornMain(Args(argv + 1, argv + argc));
  exitProcess(code);
}
