// What every test page shares: reporting to the test server, the host's echoes and replies.
"use strict";

// Sends `value` to the test, which waits for it under `name`.
function report(name, value) {
    return fetch("/report/" + name, {method: "POST", body: JSON.stringify(value)});
}

// Runs the page's checks; an exception is reported too, so that no test waits in vain.
function run(name, checks) {
    checks().then(value => report(name, value), error => report(name, {error: `${error}\n${error && error.stack}`}));
}

// The data of the next echo the host sends.
function nextEcho() {
    return new Promise(resolve => {
        const listener = event => {
            window.chrome.webview.removeEventListener("message", listener);
            resolve(event.data);
        };
        window.chrome.webview.addEventListener("message", listener);
    });
}

// Records every call of the resolve function the host's reply for `id` calls.
function expectReply(id, calls) {
    window._rpc = window._rpc || {};
    return new Promise(resolve => {
        window._rpc[id] = {resolve: value => { calls.push([id, value]); resolve(value); }};
    });
}

// Where two texts first differ, for a readable failure.
function difference(expected, actual) {
    if (typeof actual !== "string") return {actualType: typeof actual};
    let at = 0;
    while (at < expected.length && expected.charCodeAt(at) === actual.charCodeAt(at)) ++at;
    return {expectedLength: expected.length, actualLength: actual.length, at,
            expectedUnit: expected.charCodeAt(at), actualUnit: actual.charCodeAt(at)};
}
