"use strict";
// Tells the test what the page does.
function report(name, value) {
    return fetch("/report/" + name, {method: "POST", body: JSON.stringify(value === undefined ? null : value)});
}
