// The demo: each card shows one thing the host does for the page, live. With ?tour in the
// address the page runs the first three by itself and reports what it saw to its server.
"use strict";

const $ = (id) => document.getElementById(id);
const webview = window.chrome && window.chrome.webview;
const inMirvane = Boolean(webview) && typeof window.external.invoke === "function";
const number = new Intl.NumberFormat("en");
const milliseconds = (ms) => `${ms < 100 ? ms.toFixed(ms < 10 ? 2 : 1) : number.format(Math.round(ms))} ms`;

function show(id, text, state = "done") {
  const result = $(id);
  result.textContent = text;
  result.dataset.state = state;
}

$("status").textContent = inMirvane ? "Connected to Mirvane" : "Not in Mirvane: open this page in Mirvane";
$("status").dataset.state = inMirvane ? "on" : "off";

// Echoes arrive for every message; each card waits for its own text.
const echoWaiters = new Map();
if (webview) {
  webview.addEventListener("message", (event) => {
    const waiter = echoWaiters.get(event.data);
    if (waiter) {
      echoWaiters.delete(event.data);
      waiter();
    }
  });
}

function sendAndAwaitEcho(text, timeout = 5000) {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const timer = setTimeout(() => {
      echoWaiters.delete(text);
      reject(new Error(`no echo within ${timeout} ms`));
    }, timeout);
    echoWaiters.set(text, () => {
      clearTimeout(timer);
      resolve(performance.now() - started);
    });
    window.external.invoke(text);
  });
}

// 1. A message: an object without "id" (a plain text would be logged as malformed, card 4).
async function sendMessage() {
  const text = $("message-text").value;
  const sent = JSON.stringify({ message: text });
  try {
    const ms = await sendAndAwaitEcho(sent);
    show("message-result", `Echo: “${JSON.parse(sent).message}” came back in ${milliseconds(ms)}.`);
    return text;
  } catch (error) {
    show("message-result", `No echo: ${error.message}`, "failed");
    throw error;
  }
}

// 2. One request and its reply.
async function sendRequest() {
  const started = performance.now();
  try {
    const reply = await call("demo.hello", ["from the demo"]);
    const ms = performance.now() - started;
    show("request-result", `Reply: ${JSON.stringify(reply)}, round trip ${milliseconds(ms)}.`);
    return { reply, roundTripMs: ms };
  } catch (error) {
    show("request-result", `No reply: ${error.message}`, "failed");
    throw error;
  }
}

// 3. A thousand requests at once.
async function sendBurst(count = 1000) {
  const progress = $("burst-progress");
  progress.value = 0;
  show("burst-result", "Sending…", "busy");
  const started = performance.now();
  try {
    const replies = await Promise.all(Array.from({ length: count }, (_, i) =>
      call("demo.burst", [i], 30000).then((reply) => {
        progress.value += 1;
        return reply;
      })));
    const ms = performance.now() - started;
    const rate = count / (ms / 1000);
    show("burst-result", `${number.format(count)} replies in ${milliseconds(ms)}: ${number.format(Math.round(rate))} a second.`);
    return { count: replies.filter((reply) => reply === null).length, ms, rate };
  } catch (error) {
    show("burst-result", `Burst failed: ${error.message}`, "failed");
    throw error;
  }
}

// 4. Malformed: "id" must be an integer. The echo comes back; the reply never does.
async function sendMalformed() {
  try {
    await sendAndAwaitEcho('{"id": "seven", "method": "demo.malformed"}');
    show("malformed-result", "Echoed; no reply. The host logged: invalid RPC message: \"id\" is not an integer — " +
      "see the terminal that started Mirvane, or build/run/mirvane.log after scripts/run.sh.");
  } catch (error) {
    show("malformed-result", `No echo: ${error.message}`, "failed");
  }
}

// 5. A popup that greets its opener and closes itself.
function openPopup() {
  const popup = window.open("popup.html", "mirvane-demo-popup", "width=420,height=320");
  show("popup-result", popup ? "Popup open, waiting for its greeting…" : "No popup: this Mirvane opens no new windows.",
    popup ? "busy" : "failed");
}
window.addEventListener("message", (event) => {
  if (event.origin === location.origin && event.data && event.data.from === "popup") {
    show("popup-result", `The popup said: “${event.data.text}”, then closed itself.`);
  }
});

// 7. Location: Mirvane asks the user first.
function askLocation() {
  show("location-result", "Waiting for your answer…", "busy");
  navigator.geolocation.getCurrentPosition(
    (position) => show("location-result",
      `You are near ${position.coords.latitude.toFixed(2)}, ${position.coords.longitude.toFixed(2)}.`),
    (error) => show("location-result", `No location: ${error.message || "denied"} (code ${error.code}).`, "failed"),
    { timeout: 60000 });
}

$("message-form").addEventListener("submit", (event) => {
  event.preventDefault();
  sendMessage().catch(() => {});
});
$("request-button").addEventListener("click", () => sendRequest().catch(() => {}));
$("burst-button").addEventListener("click", () => sendBurst().catch(() => {}));
$("malformed-button").addEventListener("click", sendMalformed);
$("popup-button").addEventListener("click", openPopup);
$("location-button").addEventListener("click", askLocation);

// The tour: message, request and burst, one after another, then the report to the server.
async function tour() {
  const banner = $("tour");
  banner.hidden = false;
  const report = { page: document.title, inMirvane };
  try {
    report.echo = await sendMessage();
    Object.assign(report, await sendRequest());
    report.burst = await sendBurst();
    banner.textContent = "Tour finished: message, request and burst all answered.";
  } catch (error) {
    report.error = error.message;
    banner.textContent = `Tour stopped: ${error.message}`;
    banner.dataset.state = "failed";
  }
  // Reported once the results are on screen, so that a screenshot taken on the report shows them.
  await new Promise((painted) => requestAnimationFrame(() => setTimeout(painted)));
  await fetch("tour", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(report) });
}

if (new URLSearchParams(location.search).has("tour")) tour();
