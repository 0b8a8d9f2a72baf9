// Loopback stand-ins for the counter's devices, shared by the counter's end-to-end files.
import assert from "node:assert/strict";
import net from "node:net";
import { heldPort } from "./devhost.mjs";

// A loopback terminal that keeps each payment message and answers only when the test says so.
export async function heldTerminal() {
  const messages = [];
  const waiting = [];
  const server = net.createServer((socket) => {
    socket.on("error", () => undefined);
    socket.on("data", (d) => {
      messages.push(d.toString());
      waiting.push(socket);
    });
    // A payment the program gave up (at its reply bound) waits no more.
    socket.on("close", () => {
      const i = waiting.indexOf(socket);
      if (i >= 0) waiting.splice(i, 1);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.2", resolve));
  return {
    port: server.address().port,
    messages,
    // The amount of the message that arrived `n`-th (from 0).
    amount: (n) => Number(/\|(\d+\.\d{2})\|/.exec(messages[n])[1]),
    asked: () => waiting.length > 0,
    // Answers the oldest waiting payment; resolves once the program has closed the connection,
    // having read the answer.
    release(text) {
      const socket = waiting.shift();
      assert.ok(socket, "a payment waits for its answer");
      const closed = new Promise((resolve) => socket.once("close", resolve));
      socket.end(text);
      return closed;
    },
    close() {
      for (const s of waiting.splice(0)) s.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// A receipt printer on loopback that takes every slip.
export async function loopbackPrinter() {
  const slips = [];
  const server = net.createServer((socket) => {
    const chunks = [];
    socket.on("data", (d) => chunks.push(d));
    socket.on("end", () => slips.push(Buffer.concat(chunks)));
    socket.on("error", () => undefined);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.2", resolve));
  return { port: server.address().port, slips, close: () => new Promise((resolve) => server.close(resolve)) };
}

// The settings of a counter whose terminal and receipt printer are these loopback peers.
export function deviceSettings(terminal, printer) {
  return {
    pos_enabled: true,
    pos_ip: "127.0.0.2",
    pos_port: terminal.port,
    receipt_printer_mode: "ETHERNET",
    receipt_printer_port: `127.0.0.2:${printer.port}`,
    vat_included: true,
    default_vat_rate: 20,
  };
}

// A loopback port with nothing listening on it: every connection there is refused, for as long
// as the test runs.
export async function closedPort(host) {
  return (await heldPort(host)).port;
}
