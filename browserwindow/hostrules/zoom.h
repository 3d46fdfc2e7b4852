// The page zoom levels a browser steps through with Ctrl + plus and Ctrl + minus.
#pragma once

// The next level up from `level`, or the highest (300 %) where there is none.
double zoomedIn(double level);

// The next level down from `level`, or the lowest (30 %) where there is none.
double zoomedOut(double level);
