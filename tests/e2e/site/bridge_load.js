// Load on the bridge, driven from the page: calls through __HOST_INTERNALS__.invoke,
// whichever transport this page uses, each checked for settling exactly once with
// its own answer.
//
// Every answer that the host delivers goes through runCallback, which looks the
// answer's callback id up in the callbacks map. Counting those look-ups for the
// call that holds the id counts the answers themselves, a second answer to a
// call that has already settled included (its promise cannot show that: it
// ignores the second one). Ids are random and a settled call's ids may be drawn
// again by a later call; each look-up counts for the call that took the id last.
//
//   bridgeLoad.round({ sequential, batches, batchSize, deadlineMs, expected })
//       `sequential` calls, each awaited before the next, then `batches` times
//       `batchSize` calls sent at once and awaited together; resolves with the
//       tally once every call has settled or the deadline has passed.
//   bridgeLoad.start({ batchSize, deadlineMs, expected }) / bridgeLoad.stop()
//       batches of calls in flight, one after the other, until stopped (or
//       until a batch has not settled within the deadline); stop
//       resolves with the tally. Meanwhile each key press, resize, focus and blur
//       of the page's window is reported ("load-input") with the number of calls
//       in flight at that moment; the first finished batch is reported too
//       ("load-running").
// `expected` is { path: the Downloads folder's path, missing: the start of the
// error text for a file that is not there }.
(() => {
  const internals = window.__HOST_INTERNALS__;
  const callbacks = internals.callbacks;
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  // How long to go on listening for a second answer once every call has settled.
  const graceMs = 500;

  const owners = new Map();  // callback id -> the call that took it last
  let stray = 0;             // answers to ids that no call took
  let registered = [];       // callback ids in the order invoke registered them
  callbacks.get = function (id) {
    const call = owners.get(id);
    if (call) call.delivered++;
    else stray++;
    return mapGet.call(this, id);
  };
  callbacks.set = function (id, callback) {
    registered.push(id);
    return mapSet.call(this, id, callback);
  };
  if (!Object.hasOwn(callbacks, 'get') || !Object.hasOwn(callbacks, 'set'))
    throw new Error('the callbacks map cannot be watched; the load could not count answers');

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // In a batch, one call in ten asks for a file that is not there: its error
  // names the file, so an answer that reached the wrong call would show.
  function callFor(index, expected, mixed) {
    if (!mixed || index % 10 !== 9) return { command: 'download_dir', payload: undefined, want: { ok: expected.path } };
    const name = `load-missing-${index}`;
    return { command: 'open_download', payload: { name }, want: { error: `${expected.missing}${name}` } };
  }

  class Tally {
    constructor() {
      this.calls = [];
      this.inFlight = 0;
      this.settled = 0;
    }

    send(index, expected, mixed) {
      const { command, payload, want } = callFor(index, expected, mixed);
      const first = registered.length;
      const promise = internals.invoke(command, payload);
      const call = { ids: registered.slice(first), want, outcomes: 0, delivered: 0, got: null };
      for (const id of call.ids) owners.set(id, call);
      this.calls.push(call);
      this.inFlight++;
      const settle = (got) => {
        call.outcomes++;
        call.got = got;
        this.inFlight--;
        this.settled++;
      };
      return promise.then((value) => settle({ ok: value }), (error) => settle({ error }));
    }

    // What went wrong, with a few examples of each fault.
    summary(elapsedMs) {
      const examples = (list) => list.slice(0, 3).map(
        (call) => ({ want: call.want, got: call.got, ids: call.ids, delivered: call.delivered }));
      const pending = [];
      const twice = [];
      const wrong = [];
      const uncounted = [];
      for (const call of this.calls) {
        if (call.outcomes === 0) pending.push(call);
        else if (call.outcomes > 1 || call.delivered > 1) twice.push(call);
        else if (call.delivered === 0) uncounted.push(call);
        else if (JSON.stringify(call.got) !== JSON.stringify(call.want)) wrong.push(call);
      }
      return {
        calls: this.calls.length,
        elapsedMs,
        badIds: this.calls.filter((call) => call.ids.length !== 2).length,
        pending: pending.length,
        settledTwice: twice.length,
        wrongValue: wrong.length,
        strayAnswers: stray,
        // Settled without an answer through runCallback: the count above would miss answers.
        uncounted: uncounted.length,
        examples: { pending: examples(pending), settledTwice: examples(twice), wrongValue: examples(wrong),
          uncounted: examples(uncounted) },
      };
    }
  }

  // Forgets the bookkeeping of finished calls, so that rounds do not add up in the page.
  function reset() {
    owners.clear();
    stray = 0;
    registered = [];
  }

  function deadline(ms) {
    let timer;
    const expired = new Promise((resolve) => { timer = setTimeout(() => resolve('expired'), ms); });
    return { expired, cancel: () => clearTimeout(timer) };
  }

  async function batch(tally, size, first, expected, expired) {
    const calls = [];
    for (let i = 0; i < size; i++) calls.push(tally.send(first + i, expected, true));
    return Promise.race([Promise.all(calls), expired]);
  }

  async function round({ sequential, batches, batchSize, deadlineMs, expected }) {
    reset();
    const tally = new Tally();
    const limit = deadline(deadlineMs);
    const start = performance.now();
    let index = 0;
    let timedOut = false;
    for (; index < sequential && !timedOut; index++)
      timedOut = (await Promise.race([tally.send(index, expected, false), limit.expired])) === 'expired';
    const sequentialMs = performance.now() - start;
    const batchMs = [];
    for (let b = 0; b < batches && !timedOut; b++) {
      const batchStart = performance.now();
      timedOut = (await batch(tally, batchSize, index, expected, limit.expired)) === 'expired';
      index += batchSize;
      batchMs.push(performance.now() - batchStart);
    }
    limit.cancel();
    await sleep(graceMs);
    const summary = tally.summary(performance.now() - start - graceMs);
    reset();
    return { ...summary, timedOut, sequentialMs, batchMs };
  }

  let running = null;

  function start({ batchSize, deadlineMs, expected }) {
    reset();
    const tally = new Tally();
    const state = { stop: false, tally, batches: 0, timedOut: false };
    // What the page sees of the user's input, with the load's state at that moment.
    const listener = (event) => fixtureReport('load-input', {
      event: event.type, key: event.key || null, inFlight: tally.inFlight, settled: tally.settled,
      batches: state.batches,
    });
    const events = ['keydown', 'resize', 'focus', 'blur'];
    for (const type of events) window.addEventListener(type, listener);
    const start = performance.now();
    state.done = (async () => {
      while (!state.stop) {
        const limit = deadline(deadlineMs);
        state.timedOut = (await batch(tally, batchSize, state.batches * batchSize, expected, limit.expired))
          === 'expired';
        limit.cancel();
        if (state.timedOut) break;
        state.batches++;
        // Only the first: a report per batch would queue the input reports behind it.
        if (state.batches === 1) fixtureReport('load-running', { settled: tally.settled });
      }
      for (const type of events) window.removeEventListener(type, listener);
      await sleep(graceMs);
      const summary = tally.summary(performance.now() - start - graceMs);
      reset();
      return { ...summary, timedOut: state.timedOut, batches: state.batches };
    })();
    running = state;
    return true;
  }

  function stop() {
    const state = running;
    running = null;
    state.stop = true;
    return state.done;
  }

  window.bridgeLoad = { round, start, stop };
})();
