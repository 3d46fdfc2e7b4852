// Signing in to a site that asks (HTTP authentication: Basic, Digest, NTLM...).
#pragma once

#include <webkit/webkit.h>

// When `view`'s page is asked for a user name and password, a dialog modal to its window asks
// the user for them: Sign In sends them (held for the session), Cancel goes on without, which
// shows the page the server sends with its refusal. One such dialog at a time per window, the
// others waiting their turn; the answer goes to those for the same site and realm too, and a
// Cancel holds for them a while (pagefloods.h): a page asking in a loop gets its refusal at once.
// Other requests (certificates, PINs) stay the engine's.
void askToSignIn(WebKitWebView* view);
