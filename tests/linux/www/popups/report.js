// Sends `value` to the test, which waits for it under `name`.
"use strict";
function report(name, value) {
    return fetch("/report/" + name, {method: "POST", body: JSON.stringify(value)});
}
