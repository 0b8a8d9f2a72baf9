// The page interface object: the page's only way to the native side. It is in place before any
// page script runs (the window injects it at document start; the dev host serves it first in
// index.html) and picks its transport:
//  - in the window, WebKit's script message handler "tarnik", whose reply is a JSON text
//    {"ok":true,"value":V} or {"ok":false,"error":E}; native events arrive as calls of _cb;
//  - otherwise the dev host: POST /__ipc with the token of the page's URL, and native events
//    over the /__events stream, fanned out here to the page's listeners of that event.
(function () {
  "use strict";
  if (window.__tarnik_ipc) return;

  var callbacks = new Map(); // callback id -> { fn, once }
  var nextCallbackId = 1;
  var listeners = new Map(); // event id -> { event, handler }: the page's subscriptions

  function registerCallback(fn, once) {
    var id = nextCallbackId++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // Called by the native side (or the event stream) with a registered id. An unknown id is a
  // callback the page already dropped: ignored.
  function _cb(id, data) {
    var c = callbacks.get(id);
    if (!c) return;
    if (c.once) callbacks.delete(id);
    c.fn(data);
  }

  function unregisterListener(event, eventId) {
    var l = listeners.get(eventId);
    if (!l || l.event !== event) return;
    listeners.delete(eventId);
    unregisterCallback(l.handler);
  }

  class Channel {
    constructor(onmessage) {
      var self = this;
      this.onmessage = onmessage || function () {};
      this.id = registerCallback(function (message) {
        self.onmessage(message);
      }, false);
    }
    toJSON() {
      return "__CHANNEL__:" + this.id;
    }
  }

  function settle(reply) {
    if (reply && reply.ok === true) return reply.value;
    throw reply ? reply.error : "IPC: empty reply";
  }

  // ---- transports ------------------------------------------------------------------------

  var native = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarnik;

  var TOKEN_KEY = "tarnik-devhost-token";
  var token = (function () {
    var t = null;
    try {
      t = new URLSearchParams(window.location.search).get("token");
    } catch (e) {}
    try {
      if (t) window.sessionStorage.setItem(TOKEN_KEY, t);
      else t = window.sessionStorage.getItem(TOKEN_KEY);
    } catch (e) {}
    return t || "";
  })();

  var eventsReady = null;
  // Opens the dev host's event stream once; resolves when it is connected (or has failed), so a
  // subscription made right after it does not miss the first event.
  function devhostEvents() {
    if (eventsReady) return eventsReady;
    eventsReady = new Promise(function (resolve) {
      var source = new EventSource("/__events?token=" + encodeURIComponent(token));
      source.onopen = function () {
        resolve();
      };
      source.onerror = function () {
        resolve();
      };
      source.onmessage = function (m) {
        var d;
        try {
          d = JSON.parse(m.data);
        } catch (e) {
          return;
        }
        listeners.forEach(function (l, eventId) {
          if (l.event !== d.event) return;
          try {
            _cb(l.handler, { event: d.event, id: eventId, payload: d.payload });
          } catch (err) {
            // One failing handler must not keep the event from the others.
            setTimeout(function () {
              throw err;
            });
          }
        });
      };
    });
    return eventsReady;
  }

  function send(cmd, args) {
    var body = JSON.stringify({ cmd: cmd, args: args });
    if (native) {
      return Promise.resolve(native.postMessage(body)).then(function (text) {
        return settle(JSON.parse(text));
      });
    }
    return fetch("/__ipc", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Tarnik-Token": token },
      body: body,
    }).then(function (res) {
      if (res.status !== 200) throw "IPC refused: HTTP " + res.status;
      return res.json().then(settle);
    });
  }

  function invoke(cmd, args) {
    if (args === undefined || args === null) args = {};
    if (cmd === "plugin:event|listen") {
      var ready = native ? Promise.resolve() : devhostEvents();
      return ready
        .then(function () {
          return send(cmd, args);
        })
        .then(function (eventId) {
          listeners.set(eventId, { event: args.event, handler: args.handler });
          return eventId;
        });
    }
    if (cmd === "plugin:event|unlisten" && args.event !== undefined) {
      unregisterListener(args.event, args.eventId);
    }
    return send(cmd, args);
  }

  Object.defineProperty(window, "__tarnik_ipc", {
    value: Object.freeze({
      invoke: invoke,
      registerCallback: registerCallback,
      unregisterCallback: unregisterCallback,
      unregisterListener: unregisterListener,
      Channel: Channel,
      _cb: _cb,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
