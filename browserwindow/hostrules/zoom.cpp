#include "browserwindow/hostrules/zoom.h"

#include <algorithm>
#include <iterator>

namespace {

// Those of the common browsers; a level between two (set by other means) steps to the nearer
// one in the direction asked.
constexpr double levels[] = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// Levels come back from the engine as doubles; this keeps 1.1 from stepping to 1.1.
constexpr double tolerance = 0.001;

}  // namespace

double zoomedIn(double level) {
    auto next = std::upper_bound(std::begin(levels), std::end(levels), level + tolerance);
    return next == std::end(levels) ? levels[std::size(levels) - 1] : *next;
}

double zoomedOut(double level) {
    auto next = std::lower_bound(std::begin(levels), std::end(levels), level - tolerance);
    return next == std::begin(levels) ? levels[0] : *std::prev(next);
}
