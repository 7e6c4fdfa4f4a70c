// The page side of the bridge: the global __HOST_INTERNALS__ with invoke and
// its callbacks. Injected at document start into the main frame, before the
// transport script and before any script of the page. The host appends the
// settings object as the argument of this function expression.
(function (settings) {
  'use strict';

  const define = Object.defineProperty;
  const getRandomValues = crypto.getRandomValues.bind(crypto);
  const setInterval = window.setInterval.bind(window);
  const clearInterval = window.clearInterval.bind(window);
  const PromiseConstructor = Promise;
  const warn = console.warn.bind(console);

  const internals = {};
  const callbacks = new Map();
  const waiting = [];
  let poll = null;

  function constant(target, name, value) {
    define(target, name, { value, writable: false, enumerable: true, configurable: false });
  }

  function freshId() {
    const ids = new Uint32Array(1);
    do {
      getRandomValues(ids);
    } while (callbacks.has(ids[0]));
    return ids[0];
  }

  function transformCallback(callback, once) {
    const id = freshId();
    callbacks.set(id, (data) => {
      if (once) callbacks.delete(id);
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      warn(`[bridge] No callback is registered under id ${id}. ` +
           'The app may have been reloaded while the host was running an asynchronous operation.');
    }
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return `${protocol}://localhost/${encodeURIComponent(filePath)}`;
  }

  // Calls made before the transport has defined `ipc` wait here and are
  // sent in order once it has.
  function sendWhenReady(message) {
    waiting.push(message);
    if (poll !== null) return;
    poll = setInterval(() => {
      if (!('ipc' in internals)) return;
      clearInterval(poll);
      poll = null;
      for (const queued of waiting.splice(0)) internals.ipc(queued);
    }, 50);
  }

  function invoke(cmd, payload = {}, options) {
    return new PromiseConstructor((resolve, reject) => {
      const callback = transformCallback((value) => {
        resolve(value);
        unregisterCallback(error);
      }, true);
      const error = transformCallback((value) => {
        reject(value);
        unregisterCallback(callback);
      }, true);
      const message = { cmd, callback, error, payload, options };
      if ('ipc' in internals) internals.ipc(message);
      else sendWhenReady(message);
    });
  }

  const labels = (label) => Object.freeze({ label });
  constant(internals, 'invoke', invoke);
  constant(internals, 'transformCallback', transformCallback);
  constant(internals, 'unregisterCallback', unregisterCallback);
  constant(internals, 'runCallback', runCallback);
  constant(internals, 'callbacks', callbacks);
  constant(internals, 'convertFileSrc', convertFileSrc);
  constant(internals, 'metadata', Object.freeze({
    currentWindow: labels(settings.windowLabel),
    currentWebview: labels(settings.webviewLabel),
  }));
  constant(internals, 'plugins', {});

  constant(window, '__HOST_INTERNALS__', internals);
  constant(window, 'isDesktopHost', true);
})
