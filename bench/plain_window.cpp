// The size yardstick: the bare window and nothing else, built with the release flags and the
// program's own resource script (icon, version block, manifest).
#include "barewindow.h"

int main() {
    showBareWindow();
    return runBareWindow();
}
