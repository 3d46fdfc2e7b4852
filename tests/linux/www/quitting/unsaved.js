// A note editor: what is typed is reported, and leaving with unsaved text asks (handler=ask),
// never answers (handler=spin) or does not ask (no handler). download=held keeps a download
// running; close=self has the page close its own window.
"use strict";
const query = new URLSearchParams(location.search);
const text = document.getElementById("text");

function report(name, value) {
    return fetch("/report/" + name, {method: "POST", body: JSON.stringify(value)});
}

const handlers = {
    ask: event => {
        if (text.value) event.preventDefault();
    },
    spin: () => {
        for (;;) {}
    },
};
if (handlers[query.get("handler")]) window.addEventListener("beforeunload", handlers[query.get("handler")]);
text.addEventListener("input", () => report("typed", text.value));
if (query.get("download") === "held") {
    const frame = document.createElement("iframe");
    frame.src = "/held";
    document.body.append(frame);
}
if (query.get("close") === "self") {
    window.close();
    report("closed", window.closed).then(() => setTimeout(() => report("still closed", window.closed), 0));
}
text.focus();
report("ready", true);
