// A question to the user in a dialog modal to a window, in the style of the desktop's other
// applications (libadwaita's message dialog).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

struct Question {
    std::string title;    // the dialog window's title, where the desktop shows one
    std::string heading;  // the question itself
    std::string body;
    std::string cancel;  // Escape and closing the dialog answer it; Return too, without fields
    std::string accept;
    bool destructive = false;     // accepting ends or throws away something (drawn in red)
    GtkWidget* fields = nullptr;  // what the user fills in, under the body; Return in them accepts
};

// Shows `question` over `parent` and calls `answered` once, with true for `accept`. The dialog
// goes when answered; `dismissQuestion` takes it away unanswered.
GtkWidget* ask(GtkWindow* parent, const Question& question, std::function<void(bool accepted)> answered);
void dismissQuestion(GtkWidget* dialog);
