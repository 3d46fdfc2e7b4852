// Exports as web applications make them: the data made in the page, saved through a link with a
// download attribute. Each export also hands the server the bytes it made, under its own key,
// for the test to compare with the file saved. ?run=NAME,... says which: all at once, or with ?on=click one per
// click of the user's. ?every=MS&times=N saves a file of its own every MS milliseconds, N times,
// by itself.
"use strict";

function save(name, address) {
    const link = document.createElement("a");
    link.download = name;
    link.href = address;
    document.body.append(link);
    link.click();
    link.remove();
}

// Saved at once, within the user's gesture where there is one; the bytes go to the server beside.
function export_(key, name, blob, address) {
    save(name, address || URL.createObjectURL(blob));
    fetch("/made/" + key, {method: "POST", body: blob});
}

// A zip archive of stored (uncompressed) files, as a backup is made in the page.
function zip(files) {
    const table = Array.from({length: 256}, (_, n) => {
        for (let k = 0; k < 8; k++) n = n & 1 ? 0xEDB88320 ^ (n >>> 1) : n >>> 1;
        return n >>> 0;
    });
    const crc = bytes => ~bytes.reduce((c, b) => table[(c ^ b) & 0xFF] ^ (c >>> 8), ~0) >>> 0;
    const parts = [], directory = [];
    let offset = 0;
    const header = (signature, fields) => {
        const view = new DataView(new ArrayBuffer(fields.reduce((size, [width]) => size + width, 4)));
        view.setUint32(0, signature, true);
        let at = 4;
        for (const [width, value] of fields) {
            width === 2 ? view.setUint16(at, value, true) : view.setUint32(at, value, true);
            at += width;
        }
        return new Uint8Array(view.buffer);
    };
    for (const [name, text] of files) {
        const path = new TextEncoder().encode(name), data = new TextEncoder().encode(text);
        const common = [[2, 0], [2, 0], [2, 0], [2, 0], [4, crc(data)], [4, data.length], [4, data.length],
                        [2, path.length], [2, 0]];
        const local = header(0x04034B50, [[2, 20], ...common]);
        directory.push(header(0x02014B50, [[2, 20], [2, 20], ...common, [2, 0], [2, 0], [2, 0], [4, 0],
                                           [4, offset]]), path);
        parts.push(local, path, data);
        offset += local.length + path.length + data.length;
    }
    const size = directory.reduce((total, part) => total + part.length, 0);
    const end = header(0x06054B50, [[2, 0], [2, 0], [2, files.length], [2, files.length], [4, size], [4, offset],
                                    [2, 0]]);
    return new Blob([...parts, ...directory, end], {type: "application/zip"});
}

const exports = {
    drawing() {
        const canvas = document.getElementById("drawing");
        const context = canvas.getContext("2d");
        context.fillStyle = "#e0a020";
        context.fillRect(10, 10, 220, 100);
        context.fillStyle = "#203060";
        context.fillText("Mirvane", 20, 60);
        canvas.toBlob(blob => export_("drawing", "drawing.png", blob), "image/png");
    },
    flows() {
        const json = JSON.stringify([{id: "n1", type: "inject", wires: [["n2"]]}, {id: "n2", type: "debug"}]);
        export_("flows", "flows.json", new Blob([json]), "data:application/json," + encodeURIComponent(json));
    },
    backup() {
        const files = [["budget.json", '{"accounts":[]}'], ["notes/read me.txt", "ünïcödé\n"]];
        export_("backup", "backup.zip", zip(files));
    },
    // No name from the page: one from the type, else the program's own.
    unnamed() {
        export_("unnamed", "", new Blob(["a,b\n1,2\n"], {type: "text/csv"}));
    },
    untyped() {
        export_("untyped", "", new Blob([new Uint8Array([0, 1, 2, 255])]));
    },
};

const query = new URLSearchParams(location.search);
const names = (query.get("run") || "").split(",").filter(Boolean);
// The links' own clicks bubble up to the page too: only the user's count.
if (query.get("on") === "click")
    document.body.addEventListener("click", event => event.isTrusted && names.length && exports[names.shift()]());
else
    names.forEach(name => exports[name]());

let saved = 0;
const times = Number(query.get("times") || 0);
if (times) {
    const timer = setInterval(() => {
        save(`file ${++saved}.txt`, "data:text/plain," + saved);
        if (saved === times) {
            clearInterval(timer);
            fetch("/done");
        }
    }, Number(query.get("every")));
}
