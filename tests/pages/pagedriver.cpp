// The program's own launch sequence on the page named on the command line: the page tests
// drive exactly what the program runs, on pages of their own. The page is the driver's own
// argument; the toolkit sees a command line without it, as the program's.
#include "launcher/launch.h"

int main(int argc, char** argv) { return argc == 2 ? launch(argv[1], 1, argv) : 2; }
