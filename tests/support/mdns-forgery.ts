// Forged mDNS records about a service that is up, as anyone on the shop's network can send them once its
// advert has been heard: goodbyes for its records, then its host name claimed for the sender's own address.
import { type ChildProcess, spawn } from "node:child_process";
import { once } from "node:events";
import { onTestFinished } from "vitest";
import type { CounterOptions } from "./counter";

const FORGE = `
  const dgram = require("node:dgram");
  const { networkInterfaces } = require("node:os");
  const { instance, service, port, properties, goodbyeMs, claimMs } = JSON.parse(process.argv[1]);
  const shop = Object.values(networkInterfaces()).flat().find((address) => address.family === "IPv4" && !address.internal);
  const label = (text) => Buffer.concat([Buffer.from([Buffer.byteLength(text)]), Buffer.from(text)]);
  const name = (text) => Buffer.concat([...text.split(".").map(label), Buffer.from([0])]);
  const shorts = (...values) => Buffer.from(values.flatMap((value) => [value >> 8, value & 255]));
  const record = (owner, type, ttl, data, flush = false) => {
    const fixed = Buffer.alloc(10);
    fixed.writeUInt16BE(type, 0);
    fixed.writeUInt16BE(flush ? 0x8001 : 1, 2); // IN, with the cache-flush bit when asked
    fixed.writeUInt32BE(ttl, 4);
    fixed.writeUInt16BE(data.length, 8);
    return Buffer.concat([name(owner), fixed, data]);
  };
  const packet = (records) => Buffer.concat([shorts(0, 0x8400, 0, records.length, 0, 0), ...records]);
  const [full, host] = [instance + "." + service, instance + ".local"];
  const texts = (pairs) => Buffer.concat(pairs.map(([key, value]) => label(key + "=" + value)));
  const pairs = Object.entries(properties);
  const goodbye = packet([
    record(service, 12, 0, name(full)),
    record(full, 33, 0, Buffer.concat([shorts(0, 0, port), name(host)])),
    record(full, 16, 0, texts(pairs)),
    record(full, 16, 0, texts(pairs.toReversed())),
  ]);
  const claim = packet([record(host, 1, 120, Buffer.from(shop.address.split(".").map(Number)), true)]);
  const socket = dgram.createSocket({ type: "udp4", reuseAddr: true });
  socket.bind(5353, () => {
    socket.setMulticastInterface(shop.address);
    socket.setMulticastTTL(255);
    const start = Date.now();
    const next = () => {
      const elapsed = Date.now() - start;
      if (elapsed > goodbyeMs + claimMs) return socket.close();
      socket.send(elapsed < goodbyeMs ? goodbye : claim, 5353, "224.0.0.251");
      setTimeout(next, elapsed < goodbyeMs ? 100 : 250);
    };
    next();
  });`;

export interface Forgery {
  /** The instance name, which is also the host name's first label. */
  instance: string;
  serviceType: string;
  port: number;
  properties: Record<string, string>;
  /** How long goodbyes are sent, ten a second, and then claims of the host name, four a second. */
  goodbyeMs: number;
  claimMs: number;
}

/** Starts forging from the PC, and returns the process, which ends when it is done. */
export function forgeRecords(pc: CounterOptions, { serviceType, ...forgery }: Forgery): ChildProcess {
  const [program, ...args] = [...(pc.launcher ?? []), process.execPath, "-e", FORGE];
  const forger = spawn(program, [...args, JSON.stringify({ service: serviceType, ...forgery })]);
  onTestFinished(() => void forger.kill());
  return forger;
}

export const finished = (forger: ChildProcess) =>
  forger.exitCode === null ? once(forger, "exit") : Promise.resolve();
