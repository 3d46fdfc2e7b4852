// A note editor. What is typed is reported; leaving with unsaved text asks (handler=ask), asks
// after half a second's work (handler=slow), never answers (handler=spin) or goes without a word
// (no handler). download=held keeps a download running, close=self has the page close its own
// window, opens=popups has each key pressed open a popup of this page with the next of the
// queries in popups (cycling), and as=name names the page's reports.
"use strict";
const query = new URLSearchParams(location.search);
const text = document.getElementById("text");
const named = query.get("as") || "main";

// Each report is numbered by when it is made and its count: the test keeps the last one made, in
// whatever order they arrive.
let reports = 0;
function report(name, value) {
    reports += 1;
    const number = performance.timeOrigin + performance.now() + "-" + reports;
    return fetch("/report/" + named + " " + name + "?" + number, {method: "POST", body: JSON.stringify(value)});
}

const handlers = {
    ask: event => {
        if (text.value) event.preventDefault();
    },
    slow: event => {
        const done = performance.now() + 500;
        while (performance.now() < done);
        handlers.ask(event);
    },
    spin: () => {
        for (;;) {}
    },
};
const dialogs = {
    alert: () => alert("Something to say"),
    permission: () => navigator.geolocation.getCurrentPosition(() => {}, () => {}),
    both: () => {
        dialogs.permission();
        dialogs.alert();
    },
};
if (handlers[query.get("handler")]) window.addEventListener("beforeunload", handlers[query.get("handler")]);
text.addEventListener("input", () => report("typed", text.value));
if (query.get("download") === "held") {
    const frame = document.createElement("iframe");
    frame.src = "/held";
    document.body.append(frame);
}
if (query.get("opens") === "popups") {
    let opened = 0;
    const popups = query.get("popups").split(",");
    text.addEventListener("keydown", event => {
        event.preventDefault();
        const popup = popups[opened % popups.length];
        opened += 1;
        window.open(`unsaved.html?as=popup${opened}&${popup}`, "", "width=400,height=300");
    });
}
if (query.get("close") === "self") {
    window.close();
    // Beacons, which go out even as the page closes under them: a fetch now may not.
    for (const [name, value] of [["ready", true], ["closed", window.closed]])
        navigator.sendBeacon("/report/" + named + " " + name, JSON.stringify(value));
}
text.focus();
report("ready", true).then(dialogs[query.get("dialog")]);
