// Runs before the page's own scripts. Calls and replies cross as JSON text, which nothing rewrites.
(() => {
  const native = window.webkit.messageHandlers.brimvale;
  const events = new EventTarget();

  const shell = {
    /** Resolves with the command's value, or rejects with its plain error text. */
    async invoke(command, args = {}) {
      const reply = JSON.parse(await native.postMessage(JSON.stringify({ command, args })));
      return "error" in reply ? Promise.reject(reply.error) : reply.value;
    },

    /** Returns the function that stops listening. */
    listen(event, handler) {
      const listener = ({ detail }) => handler(detail);
      events.addEventListener(event, listener);
      return () => events.removeEventListener(event, listener);
    },

    /** Called by the native side. */
    deliver(event, payload) {
      events.dispatchEvent(new CustomEvent(event, { detail: payload }));
    },
  };

  Object.defineProperty(window, "__BRIMVALE_SHELL__", { value: Object.freeze(shell) });
})();
