// Sends `value` to the test, which waits for it under `name`.
"use strict";
function report(name, value) {
    return fetch("/report/" + name, {method: "POST", body: JSON.stringify(value)});
}

// Asks for the page's location; resolves with what the page was told: "denied", "position" or
// "no position" (allowed, but nothing on this machine knows where it is).
function askForLocation() {
    return new Promise(resolve => navigator.geolocation.getCurrentPosition(
        () => resolve("position"),
        error => resolve(error.code === error.PERMISSION_DENIED ? "denied" : "no position")));
}

// Asks for the microphone; resolves with "denied", "stream", or the name of another error.
function askForMicrophone() {
    return navigator.mediaDevices.getUserMedia({audio: true}).then(
        () => "stream", error => error.name === "NotAllowedError" ? "denied" : error.name);
}
