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

// In the host's world: hands each message of the page's world to the host.
inline constexpr std::string_view hostRelayScript =
    "document.addEventListener('mirvane-message',"
    "e=>window.webkit.messageHandlers.mirvane.postMessage(e.detail))";

// The script that echoes a message to the page: a "message" event on window.chrome.webview
// whose data is the text of `literal`, a JSON string literal.
inline std::string echoScript(std::string_view literal) {
    std::string script = "window.chrome.webview.dispatchEvent(new MessageEvent('message',{data:";
    script += literal;
    script += "}))";
    return script;
}
