// Mirvane: the web application in a window of its own.
#include "launcher/constants.h"
#include "launcher/launch.h"

int main(int argc, char** argv) { return launch(appAddress, argc, argv); }
