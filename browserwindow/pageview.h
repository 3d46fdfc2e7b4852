// What every edition's page view does alike, whatever engine is below it: keyboard focus asked
// for before the engine's view exists, the page side of the bridge, each message's way through
// the handler and back as its echo, and reloading a page whose render process ended.
#pragma once

#include "browserwindow/browserwindow.h"
#include "support/ratelimit.h"

#include <string_view>

class PageView : public EmbeddedView {
public:
    // Moves keyboard focus into the page now, or once the engine's view exists.
    void focus() final;

protected:
    explicit PageView(MessageHandler messageHandler) : messageHandler(std::move(messageHandler)) {}

    // The engine's view exists (again): focus asked for meanwhile moves in, and the page side of
    // the bridge is added to every document it creates from now on.
    void viewCreated();

    // A page message: the handler gets its text, then the page gets the message back through
    // `echo`, as it was posted (`posted`, in the engine's own form, which keeps what the text
    // cannot, such as lone surrogates), or as the empty text `empty` when it was not a string
    // (`posted` null).
    template <typename Posted, typename Echo>
    void received(const std::string& text, Posted posted, Posted empty, Echo echo) {
        if (messageHandler) messageHandler(text);
        echo(posted ? posted : empty);
    }

    // The page's render process ended, as `how` says ("crashed"): true when the page is to be
    // reloaded, at most `reloadsPerMinute` times a minute. Logs either way.
    bool reloadAfterRenderProcessEnded(std::string_view how);

    // Whether the engine's view exists, and moving focus into it when it does.
    virtual bool viewExists() const = 0;
    virtual void focusView() = 0;

    bool focusPending = false;

private:
    static constexpr std::size_t reloadsPerMinute = 3;
    MessageHandler messageHandler;
    RateLimit reloads{reloadsPerMinute, std::chrono::minutes(1)};
};
