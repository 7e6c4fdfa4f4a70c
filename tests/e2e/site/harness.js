// Lets the end-to-end tests see and drive this page: it reports to the fixture
// service and runs the snippets that a test queues for it.
(() => {
  const client = crypto.randomUUID();
  const post = (path, data) =>
    fetch(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(data) });
  const report = (kind, data = {}) => post("/report", { kind, client, href: location.href, ...data });
  window.fixtureReport = report;
  report("script");

  async function serveCommands() {
    for (;;) {
      try {
        const response = await fetch(`/control/next?client=${client}&wait=10`);
        if (response.status !== 200) continue;
        const command = await response.json();
        let value = null;
        let error = null;
        try {
          value = await (0, eval)(command.code);
        } catch (failure) {
          error = String((failure && failure.stack) || failure);
        }
        await post("/control/result", { id: command.id, value: value === undefined ? null : value, error });
      } catch {
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
    }
  }

  window.addEventListener("load", () => {
    report("loaded", { title: document.title, cookie: document.cookie, desktopHost: window.isDesktopHost === true });
    serveCommands();
  });
})();
