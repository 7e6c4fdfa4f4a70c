// The bridge's page scripts, run in a fresh JavaScript realm with a fake
// window: the parts of their behaviour that a page cannot see from outside
// (the queue before `ipc` exists, the payload encoding, the fallback
// marking, the key's secrecy) are checked here; the real web view runs the
// same files in the end-to-end suite.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';
import { readFileSync } from 'node:fs';

const scripts = new URL('../../shell/core/scripts/', import.meta.url);
const internalsSource = readFileSync(new URL('bridge_internals.js', scripts), 'utf8');
const transportSource = readFileSync(new URL('bridge_transport.js', scripts), 'utf8');
const KEY = 'c0ffee'.repeat(10) + 'beef';
const labels = JSON.stringify({ windowLabel: 'main', webviewLabel: 'main' });
const transportSettings = JSON.stringify({ invokeKey: KEY });

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function response(outcome, contentType, body) {
  const headers = new Map([['ipc-outcome', outcome], ['content-type', contentType]]);
  return {
    headers: { get: (name) => headers.get(name.toLowerCase()) ?? null },
    json: async () => JSON.parse(body),
    text: async () => body,
    arrayBuffer: async () => new Uint8Array(body).buffer,
  };
}

// A page with the bridge injected. `answer(request)` returns the fetch's
// promise; by default every call succeeds with null.
function makePage({ answer, transport = true } = {}) {
  const page = { requests: [], posted: [], warnings: [] };
  const context = {
    console: { warn: (...parts) => page.warnings.push(parts.join(' ')), error() {}, log() {} },
    crypto: globalThis.crypto,
    setInterval,
    clearInterval,
    setTimeout,
    Headers: globalThis.Headers,
    fetch: (url, init) => {
      const request = { url, method: init.method, headers: { ...init.headers }, body: init.body };
      page.requests.push(request);
      return (answer ?? (() => Promise.resolve(response('ok', 'application/json', 'null'))))(request);
    },
    webkit: { messageHandlers: { ipc: { postMessage: (text) => page.posted.push(JSON.parse(text)) } } },
  };
  context.window = context;
  vm.createContext(context);
  page.run = (source) => vm.runInContext(source, context);
  page.run(`${internalsSource}(${labels});`);
  page.addTransport = () => page.run(`${transportSource}(${transportSettings});`);
  if (transport) page.addTransport();
  page.internals = page.run('__HOST_INTERNALS__');
  page.settle = async (promise) => {
    try {
      return { ok: await promise };
    } catch (error) {
      return { error };
    }
  };
  return page;
}

test('every member of the global is a non-writable property, and the flags are set', () => {
  const page = makePage();
  for (const name of ['invoke', 'transformCallback', 'unregisterCallback', 'runCallback', 'callbacks',
    'convertFileSrc', 'ipc', 'postMessage', 'metadata', 'plugins']) {
    const descriptor = Object.getOwnPropertyDescriptor(page.internals, name);
    assert.ok(descriptor, name);
    assert.equal(descriptor.writable, false, name);
    assert.throws(() => page.run(`'use strict'; __HOST_INTERNALS__.${name} = 1;`), { name: 'TypeError' }, name);
  }
  assert.equal(page.run('isDesktopHost'), true);
  assert.throws(() => page.run(`'use strict'; isDesktopHost = false;`), { name: 'TypeError' });
  assert.throws(() => page.run(`'use strict'; window.__HOST_INTERNALS__ = {};`), { name: 'TypeError' });
  assert.equal(page.run('Object.isFrozen(ipc) && typeof ipc.postMessage'), 'function');
  assert.equal(page.internals.metadata.currentWindow.label, 'main');
  assert.equal(page.internals.metadata.currentWebview.label, 'main');
  assert.equal(page.internals.convertFileSrc('/tmp/a b.png'), 'asset://localhost/%2Ftmp%2Fa%20b.png');
  assert.equal(page.internals.convertFileSrc('x', 'stream'), 'stream://localhost/x');
});

test('a call travels on the ipc scheme and settles by the answer\'s marker', async () => {
  const answers = [
    response('ok', 'application/json', '"/home/u/Downloads"'),
    response('ok', 'application/json', 'null'),
    response('error', 'application/json', '"Command nope not allowed by ACL"'),
    response('error', 'text/plain; charset=utf-8', 'the request has no Origin header'),
    response('ok', 'application/octet-stream', [1, 2, 3]),
  ];
  const page = makePage({ answer: () => Promise.resolve(answers.shift()) });
  const results = [];
  for (const cmd of ['download_dir', 'open_download', 'nope', 'x', 'y']) {
    results.push(await page.settle(page.internals.invoke(cmd, { name: 'a.txt' })));
  }
  assert.deepEqual(results.slice(0, 4), [
    { ok: '/home/u/Downloads' },
    { ok: null },
    { error: 'Command nope not allowed by ACL' },
    { error: 'the request has no Origin header' },
  ]);
  assert.deepEqual([...new Uint8Array(results[4].ok)], [1, 2, 3]);

  const [first] = page.requests;
  assert.equal(first.url, 'ipc://localhost/download_dir');
  assert.equal(first.method, 'POST');
  assert.equal(first.headers['Content-Type'], 'application/json');
  assert.equal(first.headers['Ipc-Invoke-Key'], KEY);
  assert.match(first.headers['Ipc-Callback'], /^\d+$/);
  assert.notEqual(first.headers['Ipc-Callback'], first.headers['Ipc-Error']);
  assert.equal(first.body, '{"name":"a.txt"}');
  assert.equal(page.internals.callbacks.size, 0, 'both callbacks of every settled call are gone');
  assert.equal(page.requests.length, 5);
  assert.equal(page.posted.length, 0);
});

test('the command name is percent-encoded in the path and options.headers are copied', async () => {
  const page = makePage();
  await page.internals.invoke('plugin:app|version', undefined,
    { headers: { 'X-Trace': 7, 'ipc-invoke-key': 'forged', 'CONTENT-TYPE': 'text/plain' } });
  await page.internals.invoke('a/b c', {}, { headers: new Headers({ 'X-Other': 'y' }) });
  assert.equal(page.requests[0].url, 'ipc://localhost/plugin%3Aapp%7Cversion');
  assert.equal(page.requests[0].body, '{}', 'the default payload is an empty object');
  assert.equal(page.requests[0].headers['X-Trace'], '7');
  assert.equal(page.requests[0].headers['ipc-invoke-key'], undefined, 'a header of the transport is not copied');
  assert.equal(page.requests[0].headers['CONTENT-TYPE'], undefined);
  assert.equal(page.requests[1].url, 'ipc://localhost/a%2Fb%20c');
  assert.equal(page.requests[1].headers['x-other'], 'y');
});

test('payloads are raw bytes for buffers, views and arrays, JSON otherwise', async () => {
  const page = makePage();
  const rows = [
    ['new Uint8Array([1, 2, 255]).buffer', 'application/octet-stream', [1, 2, 255]],
    ['new Uint8Array([4, 5])', 'application/octet-stream', [4, 5]],
    ['new Uint16Array([258])', 'application/octet-stream', [2, 1]],
    ['new Uint8Array([9, 8, 7, 6]).subarray(1, 3)', 'application/octet-stream', [8, 7]],
    ['[1, 2, 3]', 'application/octet-stream', [1, 2, 3]],
    ['new Map([["a", 1], ["b", [2]]])', 'application/json', '{"a":1,"b":[2]}'],
    ['({ bytes: new Uint8Array([1, 2]), buffer: new Uint8Array([3]).buffer })', 'application/json',
      '{"bytes":[1,2],"buffer":[3]}'],
    ['({ at: { __HOST_TO_IPC_KEY__: () => "replaced" }, m: new Map([["k", "v"]]) })', 'application/json',
      '{"at":"replaced","m":{"k":"v"}}'],
    ['({ list: [1, 2] })', 'application/json', '{"list":[1,2]}'],
    ['"just text"', 'application/json', '"just text"'],
  ];
  for (const [payload, type] of rows) await page.run(`__HOST_INTERNALS__.invoke('c', ${payload})`);
  rows.forEach(([payload, type, expected], i) => {
    const request = page.requests[i];
    assert.equal(request.headers['Content-Type'], type, payload);
    if (type === 'application/json') assert.equal(request.body, expected, payload);
    else assert.deepEqual([...request.body], expected, payload);
  });
});

test('two calls in flight settle with their own answers, whatever the order', async () => {
  const pending = [];
  const page = makePage({ answer: (request) => new Promise((resolve) => pending.push({ request, resolve })) });
  const first = page.internals.invoke('first');
  const second = page.internals.invoke('second');
  await sleep(0);
  assert.equal(pending.length, 2);
  pending[1].resolve(response('ok', 'application/json', '"answer to second"'));
  pending[0].resolve(response('error', 'application/json', '"answer to first"'));
  assert.deepEqual(await page.settle(second), { ok: 'answer to second' });
  assert.deepEqual(await page.settle(first), { error: 'answer to first' });
});

test('when the scheme fails the call goes over the fallback, and so does every later call', async () => {
  const page = makePage({ answer: () => Promise.reject(new TypeError('Refused by Content-Security-Policy')) });
  const first = page.run('__HOST_INTERNALS__.invoke("open_download", new Uint8Array([1, 2, 3]))');
  await sleep(0);
  assert.equal(page.requests.length, 1);
  assert.equal(page.posted.length, 1);
  assert.match(page.warnings[0], /fallback/);
  const [message] = page.posted;
  assert.equal(message.cmd, 'open_download');
  assert.deepEqual(message.payload, [1, 2, 3], 'raw bytes travel as an array of numbers');
  assert.equal(message.options.customProtocolIpcBlocked, true);
  assert.equal(message.invokeKey, KEY);
  page.internals.runCallback(message.error, 'refused');
  assert.deepEqual(await page.settle(first), { error: 'refused' });

  const second = page.run(`__HOST_INTERNALS__.invoke('download_dir', new Map([['a', 1]]), { headers: { 'X-A': '1' } })`);
  await sleep(0);
  assert.equal(page.requests.length, 1, 'no second attempt on the scheme');
  assert.deepEqual(page.posted[1].payload, { a: 1 });
  assert.deepEqual(page.posted[1].options, { headers: { 'X-A': '1' }, customProtocolIpcBlocked: true });
  page.internals.runCallback(page.posted[1].callback, '/home/u/Downloads');
  assert.deepEqual(await page.settle(second), { ok: '/home/u/Downloads' });
});

test('calls made before ipc exists wait for it and are then sent in order', async () => {
  const page = makePage({ transport: false });
  const calls = ['a', 'b', 'c'].map((cmd) => page.internals.invoke(cmd));
  await sleep(120);
  assert.equal(page.requests.length, 0);
  const definedAt = performance.now();
  page.addTransport();
  while (page.requests.length < 3 && performance.now() - definedAt < 1000) await sleep(5);
  const waited = performance.now() - definedAt;
  assert.deepEqual(page.requests.map((request) => request.url),
    ['ipc://localhost/a', 'ipc://localhost/b', 'ipc://localhost/c']);
  assert.ok(waited < 100, `sent ${waited} ms after ipc appeared`);
  await Promise.all(calls);
  // Once ipc exists a call goes out at once.
  page.internals.invoke('d');
  assert.equal(page.requests.length, 4);
});

test('an answer for an unknown callback only warns, naming the id', () => {
  const page = makePage();
  page.internals.runCallback(12345, 'late');
  assert.match(page.warnings[0], /12345/);
  assert.match(page.warnings[0], /reloaded/);
  const id = page.internals.transformCallback(() => {}, true);
  page.internals.runCallback(id, 1);
  assert.equal(page.internals.callbacks.has(id), false, 'a once callback removes itself');
  const kept = page.internals.transformCallback(() => {});
  page.internals.runCallback(kept, 1);
  assert.equal(page.internals.callbacks.has(kept), true);
  page.internals.unregisterCallback(kept);
  assert.equal(page.internals.callbacks.has(kept), false);
});

test('window.print becomes a call of the print command', async () => {
  const page = makePage({ answer: () => Promise.resolve(
    response('error', 'application/json', '"Command plugin:webview|print not allowed by ACL"')) });
  assert.deepEqual(await page.settle(page.run('window.print()')),
    { error: 'Command plugin:webview|print not allowed by ACL' });
  assert.equal(page.requests[0].url, 'ipc://localhost/plugin%3Awebview%7Cprint');
});

// A page's own scripts run after the bridge's. Whatever globals they patch,
// none of their code may ever see the key.
test('the invoke key is out of reach of page code', async () => {
  let fail = false;
  const page = makePage({ answer: () => (fail ? Promise.reject(new TypeError('blocked'))
    : Promise.resolve(response('ok', 'application/json', 'null'))) });
  page.run(`
    globalThis.seen = [];
    const realStringify = JSON.stringify;
    let looking = false;
    const look = (value) => {
      if (looking) return;
      looking = true;
      try { seen.push(typeof value === 'string' ? value : realStringify(value) ?? String(value)); } catch (e) {} finally { looking = false; }
    };
    for (const name of ['headers', 'body', 'method', 'signal', 'mode', 'credentials', 'referrer', 'Ipc-Invoke-Key', 'invokeKey']) {
      Object.defineProperty(Object.prototype, name, { get() { look(this); return undefined; }, set(v) { look(v); }, configurable: true });
    }
    Object.defineProperty(Object.prototype, 'toJSON', { value: function () { look(this); return this; }, configurable: true, writable: true });
    Object.defineProperty(Map, Symbol.hasInstance, { value: (v) => { look(v); return false; } });
    Object.defineProperty(Uint8Array, Symbol.hasInstance, { value: (v) => { look(v); return false; } });
    JSON.stringify = (...args) => { look(args[0]); return realStringify(...args); };
    window.fetch = (...args) => { look(args); return new Promise(() => {}); };
    window.webkit.messageHandlers.ipc.postMessage = (text) => look(text);
    Object.assign = new Proxy(Object.assign, { apply(target, self, args) { args.forEach(look); return Reflect.apply(target, self, args); } });
    String.prototype.concat = function (...args) { look(this); return ''.concat.call(this, ...args); };
  `);
  await page.internals.invoke('download_dir', { name: 'x' }, { headers: { 'X-A': '1' } });
  fail = true;
  page.run(`__HOST_INTERNALS__.invoke('download_dir', new Map([['a', 1]]))`);
  await sleep(0);
  assert.equal(page.requests[0].headers['Ipc-Invoke-Key'], KEY, 'the real transport got the key');
  assert.equal(page.posted.at(-1).invokeKey, KEY, 'the real fallback got the key');
  const seen = page.run('seen');
  assert.ok(seen.length > 0, 'the patches did run');
  const leaks = [...seen].filter((text) => String(text).includes(KEY));
  assert.deepEqual(leaks, []);
  assert.equal(JSON.stringify(page.internals).includes(KEY), false);
});
