// Window placement arithmetic, kept free of Windows headers so it can be tested anywhere.
#pragma once

// Left (or top) edge that centres `size` on a screen `screen` long: half the difference,
// rounded towards minus infinity; negative when the window is larger than the screen.
constexpr int centredOrigin(int screen, unsigned size) {
    long long difference = static_cast<long long>(screen) - static_cast<long long>(size);
    long long half = difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
    return static_cast<int>(half);
}
