/*
 * Keeps the find bar's position by counting alone: a new search sets it, each step moves it around
 * the capped total, and the text is worded from the two numbers.
 */
#include "browserwindow/hostrules/findcount.h"

#include "browserwindow/hostrules/words.h"

void FindCount::restart(unsigned matches) {
    // One past the limit stands for every larger count: 5000 matches are kept as 1001.
    total = matches > limit ? limit + 1 : matches;
    current = matches ? 1 : 0;
}

void FindCount::next() {
    // At 12 of 12, 12 % 12 + 1 gives 1; the guard prevents a division by zero.
    if (total) current = current % total + 1;
}

void FindCount::previous() {
    if (total) current = current > 1 ? current - 1 : total;
}

std::string FindCount::text() const {
    if (!total) return tr("No matches");
    if (total > limit)
        return fillFields(trPlural("More than {{count}} match", "More than {{count}} matches", limit),
                          {{"count", std::to_string(limit)}});
    // TRANSLATORS: the find bar's count: which match is selected, of how many.
    return fillFields(tr("{{current}} of {{total}}"),
                      {{"current", std::to_string(current)}, {"total", std::to_string(total)}});
}
