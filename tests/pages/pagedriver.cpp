// The program's own launch sequence on the page named on the command line: the page tests
// drive exactly what the program runs, on pages of their own.
#include "launcher/launch.h"

int main(int argc, char** argv) { return argc == 2 ? launch(argv[1]) : 2; }
