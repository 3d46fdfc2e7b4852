// The page side of the host as WebView2 offers it, rebuilt for WebKitGTK: the page's
// window.chrome.webview, and the relay that alone can reach the host.
#pragma once

#include <string>
#include <string_view>

// The script world only the host's own scripts run in. The host's message channel exists in
// that world alone, and its relay is added to top-level documents only, so no frame can
// reach the host on its own.
inline constexpr const char* hostWorld = "mirvane";
inline constexpr const char* messageChannel = "mirvane";

// In the page's world, before the page's scripts: window.chrome.webview with postMessage,
// addEventListener and removeEventListener. A string is posted as a JSON string literal,
// which keeps lone surrogates that the engine's UTF-8 conversion would lose; anything else
// as null, a message without text.
inline constexpr std::string_view pageShimScript =
    "(()=>{const webview=new EventTarget();"
    "webview.postMessage=m=>document.dispatchEvent(new CustomEvent('mirvane-message',"
    "{detail:typeof m==='string'?JSON.stringify(m):null}));"
    "window.chrome=window.chrome||{};window.chrome.webview=webview})()";

// In the host's world: hands each message of the page's world to the host, once the host has
// switched the relay on in this document; until then it holds them, in order. Every view gets
// the relay (related views share their opener's scripts), so the host switches it on in the
// main view's documents alone: a popup's messages never leave its page.
inline constexpr std::string_view hostRelayScript =
    "(()=>{const held=[];const relay=m=>window.webkit.messageHandlers.mirvane.postMessage(m);"
    "document.addEventListener('mirvane-message',e=>globalThis.relayOn?relay(e.detail):held.push(e.detail));"
    "globalThis.flushRelay=()=>held.splice(0).forEach(relay)})()";

// In the host's world, after a document of the main view has been committed: the relay on. It
// may run before the relay script in that document, or after.
inline constexpr std::string_view relayOnScript = "globalThis.relayOn=true;globalThis.flushRelay?.()";

// The script that echoes a message to the page: a "message" event on window.chrome.webview
// whose data is the text of `literal`, a JSON string literal.
inline std::string echoScript(std::string_view literal) {
    std::string script = "window.chrome.webview.dispatchEvent(new MessageEvent('message',{data:";
    script += literal;
    script += "}))";
    return script;
}
