// The page side of the bridge: the scripts the program produces, run in a
// stand-in for the page's window. MIRVANE_PRINT_SCRIPTS names the native tool
// that prints them (tests/bridge/print_scripts.cpp).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import vm from 'node:vm';

const tool = process.env.MIRVANE_PRINT_SCRIPTS;
assert.ok(tool, 'MIRVANE_PRINT_SCRIPTS must name the bridge_print_scripts tool');

// Ids as the page would have sent them; past 2^53 the page's numbers round, on
// its side and in the reply alike.
const ids = ['0', '7', '-3', '9007199254740993', '9223372036854775807', '-9223372036854775808'];
const { startup, replies } = JSON.parse(execFileSync(tool, ids, { encoding: 'utf8' }));

// A fresh page: window is the global object, and postMessage only records.
function newPage() {
  const page = vm.createContext({});
  vm.runInContext(
    `globalThis.window = globalThis;
     window.posted = [];
     window.resolved = [];
     window.chrome = { webview: { postMessage: (...args) => { window.posted.push(args); } } };`,
    page,
  );
  return page;
}

const run = (page, script) => vm.runInContext(script, page);
const posted = (page) => JSON.parse(run(page, 'JSON.stringify(window.posted)'));
const resolved = (page) => JSON.parse(run(page, 'JSON.stringify(window.resolved)'));
const pending = (page) => JSON.parse(run(page, 'JSON.stringify(Object.keys(window._rpc))'));

test('invoke posts the text it is given, unchanged', () => {
  const page = newPage();
  run(page, startup);
  const texts = ['{"id":1,"method":"open","params":[]}', '', 'a"b\\c\n\u2028é😀', 'x'.repeat(1 << 20)];
  for (const text of texts) {
    page.text = text;
    assert.equal(run(page, 'window.external.invoke(text)'), undefined);
  }
  assert.deepEqual(posted(page), texts.map((text) => [text]));
});

test('a reply resolves the pending request with null and clears it', () => {
  for (const id of ids) {
    const page = newPage();
    // The page's own bookkeeping, keyed by the number it sent.
    run(page, `window._rpc = {};
               window._rpc[${id}] = { resolve: (...args) => { window.resolved.push(args); } };
               window._rpc[12345] = { resolve: () => { throw new Error('wrong request resolved'); } };`);
    run(page, replies[id]);
    assert.deepEqual(resolved(page), [[null]], `id ${id}`);
    assert.equal(run(page, `window._rpc[${id}]`), undefined, `id ${id}`);
    assert.equal(run(page, `typeof window._rpc[12345].resolve`), 'function', `id ${id}`);
    assert.deepEqual(posted(page), []);
  }
});

test('a reply for a request the page does not have throws in the page and changes nothing', () => {
  const page = newPage();
  run(page, `window._rpc = {};
             window._rpc[1] = { resolve: (...args) => { window.resolved.push(args); } };`);
  assert.throws(() => run(page, replies['7']), { name: 'TypeError' });
  assert.deepEqual(pending(page), ['1']);
  assert.deepEqual(resolved(page), []);
  assert.deepEqual(posted(page), []);

  const bare = newPage();
  assert.throws(() => run(bare, replies['7']), { name: 'TypeError' });
  assert.equal(run(bare, 'typeof window._rpc'), 'undefined');
});

test('the tool prints what the program produces', () => {
  assert.equal(startup.length, 64);
  assert.deepEqual(Object.keys(replies).sort(), [...ids].sort());
  assert.equal(replies['-3'], 'window._rpc[-3].resolve(null); window._rpc[-3] = undefined');
});
