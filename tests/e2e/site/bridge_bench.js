// Round trips through the bridge, timed in the page: `bridgeBench(kind, blocks,
// perBlock, warmUp)` returns, for each block of `perBlock` calls made one after
// the other, the mean duration of one call in milliseconds. The page's clock
// is coarsened to whole milliseconds, so single calls cannot be timed.
//   "invoke": download_dir through the injected global (whichever transport
//             this page uses);
//   "floor":  a bare fetch on the ipc scheme that the host answers at once,
//             without admitting a call (a GET is refused while decoding).
window.bridgeBench = async (kind, blocks, perBlock, warmUp) => {
  const once = kind === 'invoke'
    ? () => window.__HOST_INTERNALS__.invoke('download_dir')
    : () => fetch('ipc://localhost/floor').then((response) => response.text());
  for (let i = 0; i < warmUp; i++) await once();
  const durations = [];
  for (let block = 0; block < blocks; block++) {
    const start = performance.now();
    for (let i = 0; i < perBlock; i++) await once();
    durations.push((performance.now() - start) / perBlock);
  }
  return durations;
};

// Calls per second with `inFlight` calls outstanding at every moment, until
// `total` calls have been answered. Same kinds as above.
window.bridgeThroughput = async (kind, total, inFlight) => {
  const once = kind === 'invoke'
    ? () => window.__HOST_INTERNALS__.invoke('download_dir')
    : () => fetch('ipc://localhost/floor').then((response) => response.text());
  let started = 0;
  const worker = async () => {
    while (started < total) {
      started++;
      await once();
    }
  };
  const start = performance.now();
  await Promise.all(Array.from({ length: inFlight }, worker));
  return total / ((performance.now() - start) / 1000);
};
