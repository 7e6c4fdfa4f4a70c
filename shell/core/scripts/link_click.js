// Hands qualifying link clicks to the desktop's default handler before the
// web view acts on them: a primary-button click on a link that asks for a new
// tab or window (target "_blank", or Control or Shift held) whose address is a
// web, mail or telephone address. Every other click takes its ordinary course.
(() => {
  const invoke = window.__HOST_INTERNALS__.invoke;
  const handedOver = new Set(["http:", "https:", "mailto:", "tel:"]);

  function linkOf(event) {
    // The composed path reaches into shadow roots, from the target outwards.
    for (const node of event.composedPath()) {
      if (typeof node.nodeName === "string" && node.nodeName.toUpperCase() === "A") return node;
    }
    return null;
  }

  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = linkOf(event);
    if (!link || !link.href) return;
    if (link.getAttribute("target") !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    // An address that does not parse throws here, before anything is cancelled.
    const url = new URL(link.href);
    if (!handedOver.has(url.protocol)) return;
    event.preventDefault();
    invoke("plugin:opener|open_url", { url: url.href });
  });
})();
