#include "browserwindow/hostrules/findcount.h"

void FindCount::restart(unsigned matches) {
    total = matches > limit ? limit + 1 : matches;
    current = matches ? 1 : 0;
}

void FindCount::next() {
    if (total) current = current % total + 1;
}

void FindCount::previous() {
    if (total) current = current > 1 ? current - 1 : total;
}

std::string FindCount::text() const {
    if (!total) return "No matches";
    if (total > limit) return "More than " + std::to_string(limit) + " matches";
    return std::to_string(current) + " of " + std::to_string(total);
}
