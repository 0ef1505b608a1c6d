// A stranger on the shop's network with many addresses, who holds a server's connections from each of them.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { onTestFinished } from "vitest";

export const STRANGER_KINDS = ["hello", "refused", "endless"] as const;
export type StrangerKind = (typeof STRANGER_KINDS)[number];

// One connection from each of many addresses, each opened again once it is closed, that holds the server in one
// of three ways: a TLS client's first flight and then silence, one request without a credential and then
// silence, or a pairing request whose body never ends.
const FROM_EACH_ADDRESS = `
  const net = require("node:net");
  const tls = require("node:tls");
  const [address, port, kind, ...locals] = process.argv.slice(1);
  const catcher = net.createServer((socket) => socket.once("data", (hello) => { catcher.close(); socket.destroy(); start(hello); }));
  catcher.listen(0, "127.0.0.1", () => {
    tls.connect({ host: "127.0.0.1", port: catcher.address().port, rejectUnauthorized: false }).on("error", () => {});
  });
  const requests = {
    refused: "POST /sale HTTP/1.1\\r\\nHost: c\\r\\nContent-Length: 2\\r\\n\\r\\n{}",
    endless: "POST /pair HTTP/1.1\\r\\nHost: c\\r\\nContent-Length: 200000\\r\\n\\r\\n{",
  };
  let opened = 0;
  const start = (hello) => {
    const open = (localAddress) => {
      opened++;
      const socket = kind === "hello"
        ? net.connect({ host: address, port: Number(port), localAddress }, () => socket.write(hello))
        : tls.connect({ host: address, port: Number(port), localAddress, rejectUnauthorized: false }, () => socket.write(requests[kind]));
      socket.resume().on("error", () => {}).on("close", () => setTimeout(() => open(localAddress), 5));
    };
    for (const local of locals) open(local);
    setInterval(() => console.log(opened), 250);
  };`;

/** Starts the stranger at the PC of `launcher`, against the server at `address` and `port`. */
export function holdFromEachAddress(
  launcher: string[],
  addresses: string[],
  kind: StrangerKind,
  address: string,
  port: number,
  onFinished: (stop: () => Promise<void>) => void = onTestFinished,
) {
  const [program, ...args] = [...launcher, process.execPath];
  const stranger = spawn(program, [...args, "-e", FROM_EACH_ADDRESS, address, `${port}`, kind, ...addresses]);
  let opened = 0;
  stranger.stdout?.on("data", (text: Buffer) => {
    opened = Number(`${text}`.trim().split("\n").pop());
  });
  const stop = async () => {
    if (stranger.exitCode === null && stranger.kill()) await once(stranger, "exit");
  };
  onFinished(stop);
  return { opened: () => opened, stop };
}
