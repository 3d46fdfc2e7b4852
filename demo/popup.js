// The popup greets its opener, the way a sign-in popup hands back its result, and closes.
"use strict";

const state = document.getElementById("popup-state");
if (window.opener) {
  window.opener.postMessage({ from: "popup", text: "Hello from the popup" }, location.origin);
  state.textContent = "Greeted the page that opened me. Closing…";
  setTimeout(() => window.close(), 1500);
} else {
  state.textContent = "Nobody opened me: there is no page to greet.";
}
