// The page side of the bridge's end-to-end suite. It runs in a page of the
// fixture inside the real application, calls the host through the injected
// global and reports every outcome to the fixture, which judges them.
(() => {
  const internals = window.__HOST_INTERNALS__;
  const settle = async (promise) => {
    try {
      return { ok: await promise };
    } catch (error) {
      return { error: typeof error === 'string' ? error : `not a string: ${String(error)}` };
    }
  };
  const pendingAfter = (promise, ms) =>
    Promise.race([promise.then((value) => ({ answered: value }), (error) => ({ answered: String(error) })),
      new Promise((resolve) => setTimeout(() => resolve('pending'), ms))]);

  // Calls made from the first script of the page, before it has even parsed
  // its body: each must settle with its own answer.
  const early = internals ? [1, 2, 3, 4, 5].map((n) => settle(internals.invoke('open_download', { name: n }))) : [];
  const settledInOrder = [];
  early.forEach((call, index) => call.then(() => settledInOrder.push(index)));

  const violations = [];
  document.addEventListener('securitypolicyviolation', (event) => violations.push(event.blockedURI));

  async function wrongKeyOverTheScheme() {
    try {
      const call = fetch('ipc://localhost/download_dir', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'Ipc-Callback': '1', 'Ipc-Error': '2',
          'Ipc-Invoke-Key': 'wrong-key-from-page-over-scheme' },
        body: '{}',
      });
      return await pendingAfter(call, 1500);
    } catch (error) {
      return `failed: ${error}`;
    }
  }

  async function wrongKeyOverTheFallback() {
    const answer = new Promise((resolve, reject) => {
      const ok = internals.transformCallback(resolve, true);
      const error = internals.transformCallback(reject, true);
      window.ipc.postMessage(JSON.stringify({ cmd: 'download_dir', callback: ok, error, payload: {}, options: {},
        invokeKey: 'wrong-key-from-page-over-fallback' }));
    });
    return pendingAfter(answer, 1500);
  }

  async function run() {
    const outcome = {};
    outcome.globals = {
      isDesktopHost: window.isDesktopHost,
      invoke: typeof internals?.invoke,
      invokeWritable: Object.getOwnPropertyDescriptor(internals ?? {}, 'invoke')?.writable,
      ipcFrozen: Object.isFrozen(window.ipc),
      windowLabel: internals?.metadata?.currentWindow?.label,
    };
    const inner = document.getElementById('inner').contentWindow;
    outcome.iframe = { internals: typeof inner.__HOST_INTERNALS__, isDesktopHost: typeof inner.isDesktopHost };

    const call = (name, ...args) => settle(internals.invoke(name, ...args));
    outcome.early = await Promise.all(early);
    outcome.earlyOrder = settledInOrder;
    outcome.downloadDir = await call('download_dir');
    outcome.downloadDirPayloads = [await call('download_dir', {}), await call('download_dir', 5),
      await call('download_dir', { name: 'x' })];
    outcome.openWithoutPayload = await call('open_download');
    outcome.argumentTypes = {
      integer: await call('reveal_download', { name: 5 }),
      float: await call('open_download', { name: 1.5 }),
      null: await call('open_download', { name: null }),
      boolean: await call('open_download', { name: false }),
      array: await call('open_download', { name: ['a'] }),
      object: await call('open_download', { name: { a: 1 } }),
    };
    outcome.extraMembers = await call('open_download', { name: 'нет такого.txt', other: 1, Name: 2 });
    outcome.rawBytes = {
      uint8: await call('open_download', new Uint8Array([1, 2, 3])),
      buffer: await call('open_download', new Uint8Array([4]).buffer),
      array: await call('open_download', [5, 6]),
    };
    outcome.inFlight = await Promise.all([call('download_dir'), call('reveal_download', { name: 7 })]);
    outcome.unknown = await call('nope');
    outcome.otherCase = await call('Download_dir');
    outcome.pluginOutsideTheSet = await call('plugin:fs|read_file');
    outcome.pluginInTheSet = await call('plugin:app|version');
    outcome.print = await settle(window.print());
    outcome.wrongKeyScheme = await wrongKeyOverTheScheme();
    outcome.wrongKeyFallback = await wrongKeyOverTheFallback();
    outcome.afterWrongKeys = await call('download_dir');
    outcome.violations = violations.filter((uri) => String(uri).startsWith('ipc'));
    return outcome;
  }

  window.addEventListener('load', () => {
    if (!internals) {
      window.fixtureReport('bridge-suite', { crash: 'no __HOST_INTERNALS__ in this page' });
      return;
    }
    run().then((outcome) => window.fixtureReport('bridge-suite', { outcome }),
      (error) => window.fixtureReport('bridge-suite', { crash: String(error?.stack ?? error) }));
  });
})();
