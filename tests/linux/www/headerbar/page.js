"use strict";
// Reports each showing of the page (a load, or a return through the history) to the test: its
// title, how often this origin's pages have loaded in this tab, and its viewport. ?title=T: the
// page's title. ?keep: the page keeps every key to itself and reports it. The links lead to
// another page of this site, to one of the other origin (?other=ORIGIN, from the test), and to
// this site's page in a window of its own.
const query = new URLSearchParams(location.search);
function report(name, value) {
    return fetch("/report/" + name, {method: "POST", body: JSON.stringify(value)});
}
if (query.has("title")) document.title = query.get("title");
const other = query.get("other");
document.getElementById("next").href = "page.html?title=Next&other=" + encodeURIComponent(other);
if (other) document.getElementById("away").href = other + "/page.html?title=Away";
document.getElementById("popup").addEventListener("click", event => {
    event.preventDefault();
    open("page.html?title=Popup&other=" + encodeURIComponent(other), "_blank", "width=600,height=400");
});
addEventListener("pageshow", event => {
    const loads = Number(sessionStorage.getItem("loads") || 0) + (event.persisted ? 0 : 1);
    sessionStorage.setItem("loads", loads);
    report("shown", {title: document.title, origin: location.origin, loads, width: innerWidth, height: innerHeight,
                     ratio: devicePixelRatio});
});
addEventListener("resize", () => report("resize", {width: innerWidth, height: innerHeight}));
document.addEventListener("keydown", event => {
    if (query.has("keep")) event.preventDefault();
    report("key", event.key);
});
