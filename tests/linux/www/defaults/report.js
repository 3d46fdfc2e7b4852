// Tells the test server what the page saw.
function report(name, value) {
    return fetch("/report/" + name, {method: "POST", body: JSON.stringify(value)});
}
