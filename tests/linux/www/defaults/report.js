// Tells the test server what the page saw.
// One report after another, so that the test sees them in the order the page made them.
let reported = Promise.resolve();
function report(name, value) {
    const body = JSON.stringify(value);
    reported = reported.catch(() => {}).then(() => fetch("/report/" + name, {method: "POST", body}));
    return reported;
}
