// Tells the test what the page saw, at the address its query names: a server that stays up when
// the page's own stops.
function report(name, value) {
    const to = new URLSearchParams(location.search).get("report");
    return fetch(`${to}/report/${name}`, {method: "POST", mode: "no-cors", body: JSON.stringify(value)});
}
