// Mirvane: the web application in a window of its own.
#include "launcher/constants.h"
#include "launcher/launch.h"

int main() { return launch(appAddress); }
