// The transport of the bridge: sends each call to the host as a request on
// the "ipc" scheme, or over the web view's script-message handler "ipc" once
// the scheme has failed on this page. Injected at document start into the
// main frame, right after the internals script. The host appends the
// settings object as the argument of this function expression.
//
// The invoke key lives only in this closure. Everything that touches it was
// captured before any page script ran, and the objects that carry it have no
// prototype, so a page cannot read it through a patched global, a getter on
// Object.prototype or a toJSON hook.
(function (settings) {
  'use strict';

  const internals = window.__HOST_INTERNALS__;
  const invokeKey = settings.invokeKey;
  const define = Object.defineProperty;
  const freeze = Object.freeze;
  const create = Object.create;
  const stringify = JSON.stringify;
  const fetch = window.fetch.bind(window);
  const isView = ArrayBuffer.isView;
  const isArray = Array.isArray;
  const from = Array.from;
  const fromEntries = Object.fromEntries;
  const encode = encodeURIComponent;
  const warn = console.warn.bind(console);
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  const postToHandler = handler ? handler.postMessage.bind(handler) : () => {
    throw new Error('the ipc message handler is not available');
  };

  let schemeFailed = false;

  function constant(target, name, value) {
    define(target, name, { value, writable: false, enumerable: true, configurable: false });
  }

  function bytesOf(value) {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return new Uint8Array(value);
  }

  // Map becomes an object, byte containers become arrays of numbers, and an
  // object with __HOST_TO_IPC_KEY__ is replaced by what that member returns.
  function toWire(_key, value) {
    // Primitives (the key among them) never meet instanceof, which would run
    // a page's Symbol.hasInstance hook.
    if (value === null || typeof value !== 'object') return value;
    if (value instanceof Map) return fromEntries(value);
    if (value instanceof Uint8Array || value instanceof ArrayBuffer) return from(bytesOf(value));
    if (typeof value.__HOST_TO_IPC_KEY__ === 'function') {
      return value.__HOST_TO_IPC_KEY__();
    }
    return value;
  }

  function isRawBytes(payload) {
    return payload instanceof ArrayBuffer || isView(payload) || isArray(payload);
  }

  // The page's own headers go first; one that names a header of the
  // transport is left out, so that it cannot garble the call.
  const reserved = ['content-type', 'ipc-callback', 'ipc-error', 'ipc-invoke-key'];
  function copyHeaders(target, headers) {
    if (!headers) return;
    const copy = (name, value) => {
      if (!reserved.includes(String(name).toLowerCase())) target[name] = String(value);
    };
    if (headers instanceof Headers) headers.forEach((value, name) => copy(name, value));
    else for (const [name, value] of isArray(headers) ? headers : Object.entries(headers)) copy(name, value);
  }

  function sendOverFallback(message) {
    const envelope = create(null);
    envelope.cmd = message.cmd;
    envelope.callback = message.callback;
    envelope.error = message.error;
    envelope.payload = isRawBytes(message.payload) ? from(bytesOf(message.payload)) : message.payload;
    envelope.options = Object.assign({}, message.options, { customProtocolIpcBlocked: schemeFailed });
    envelope.invokeKey = invokeKey;
    // The envelope itself goes past the replacer untouched: no page code may
    // see the object that holds the key.
    postToHandler(stringify(envelope, (key, value) => (value === envelope ? value : toWire(key, value))));
  }

  function readAnswer(response) {
    const type = response.headers.get('Content-Type') || '';
    if (type.startsWith('application/json')) return response.json();
    if (type.startsWith('text/plain')) return response.text();
    return response.arrayBuffer();
  }

  function sendOverScheme(message) {
    const raw = isRawBytes(message.payload);
    const headers = create(null);
    copyHeaders(headers, message.options && message.options.headers);
    headers['Content-Type'] = raw ? 'application/octet-stream' : 'application/json';
    headers['Ipc-Callback'] = String(message.callback);
    headers['Ipc-Error'] = String(message.error);
    headers['Ipc-Invoke-Key'] = invokeKey;
    const init = create(null);
    init.method = 'POST';
    init.body = raw ? bytesOf(message.payload) : stringify(message.payload, toWire);
    init.headers = headers;
    fetch(`ipc://localhost/${encode(message.cmd)}`, init).then(
      (response) => {
        const id = response.headers.get('Ipc-Outcome') === 'ok' ? message.callback : message.error;
        readAnswer(response).then(
          (value) => internals.runCallback(id, value),
          (failure) => internals.runCallback(message.error, String(failure)));
      },
      (failure) => {
        warn(`[bridge] The ipc scheme failed (${failure}); this page uses the fallback channel from now on.`);
        schemeFailed = true;
        sendOverFallback(message);
      });
  }

  function postMessage(message) {
    if (schemeFailed) sendOverFallback(message);
    else sendOverScheme(message);
  }

  constant(internals, 'postMessage', postMessage);
  // Direct mode: the call goes straight to the transport.
  constant(internals, 'ipc', (message) => internals.postMessage(message));
  constant(window, 'ipc', freeze({ postMessage: (text) => postToHandler(String(text)) }));
  // The page's print function goes to the web view's print command, which is
  // judged like any other call.
  constant(window, 'print', () => internals.invoke('plugin:webview|print'));
})
