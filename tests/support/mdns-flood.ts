// Made-up mDNS adverts, as anyone on the shop's network can send them: pointers of a service type to instance
// names that nothing answers for, and, when given properties, each with its port, properties and an address
// that is the sender's own.
import { execFile } from "node:child_process";
import { setTimeout as delay } from "node:timers/promises";
import { promisify } from "node:util";
import { onTestFinished } from "vitest";
import type { CounterOptions } from "./counter";

const FLOOD = `
  const dgram = require("node:dgram");
  const { networkInterfaces } = require("node:os");
  const { randomBytes } = require("node:crypto");
  const { service, count, ttl, prefix, properties, numbered, port, pauseMs } = JSON.parse(process.argv[1]);
  const shop = Object.values(networkInterfaces()).flat().find((address) => address.family === "IPv4" && !address.internal);
  const label = (text) => Buffer.concat([Buffer.from([Buffer.byteLength(text)]), Buffer.from(text)]);
  const name = (text) => Buffer.concat([...text.split(".").map(label), Buffer.from([0])]);
  const shorts = (...values) => Buffer.from(values.flatMap((value) => [value >> 8, value & 255]));
  const record = (owner, type, data) => {
    const fixed = Buffer.alloc(10);
    fixed.writeUInt16BE(type, 0);
    fixed.writeUInt16BE(1, 2); // IN
    fixed.writeUInt32BE(ttl, 4);
    fixed.writeUInt16BE(data.length, 8);
    return Buffer.concat([name(owner), fixed, data]);
  };
  const advert = () => {
    const node = String(randomBytes(4).readUInt32BE(0) + 1000);
    const instance = prefix + (numbered ? node : randomBytes(8).toString("hex"));
    const [full, host] = [instance + "." + service, instance + ".local"];
    const records = [record(service, 12, name(full))];
    if (!properties) return records;
    const claimed = numbered ? { ...properties, node } : properties;
    const texts = Object.entries(claimed).map(([key, value]) => label(key + "=" + value));
    return records.concat([
      record(full, 33, Buffer.concat([shorts(0, 0, port), name(host)])),
      record(full, 16, Buffer.concat(texts)),
      record(host, 1, Buffer.from(shop.address.split(".").map(Number))),
    ]);
  };
  const packets = [];
  for (let left = count, perPacket = properties ? 5 : 30; left > 0; left -= perPacket) {
    const answers = Array.from({ length: Math.min(perPacket, left) }, advert).flat();
    packets.push(Buffer.concat([shorts(0, 0x8400, 0, answers.length, 0, 0), ...answers])); // authoritative
  }
  const socket = dgram.createSocket({ type: "udp4", reuseAddr: true });
  socket.bind(5353, () => {
    socket.setMulticastInterface(shop.address);
    socket.setMulticastTTL(255);
    const next = () => {
      const packet = packets.shift();
      if (!packet) return socket.close();
      socket.send(packet, 5353, "224.0.0.251", (error) => {
        if (error) throw error;
        setTimeout(next, pauseMs);
      });
    };
    next();
  });`;

export interface Flood {
  count: number;
  /** The beginning of each made-up instance name. */
  prefix?: string;
  ttl?: number;
  /** Makes each a whole advert, of a port on the sending PC. */
  properties?: Record<string, string>;
  /** Names each by a made-up number after the prefix, which its property "node" repeats, as a counter of the
   * mesh names itself. */
  numbered?: boolean;
  port?: number;
  /** Between packets, of about five whole adverts or thirty pointers. */
  pauseMs?: number;
}

/** Sends the adverts of the service type from the PC, and returns once they are sent. */
export async function floodWithAdverts(
  pc: CounterOptions,
  serviceType: string,
  { count, prefix = "", ttl = 4500, properties, numbered = false, port = 9, pauseMs = 2 }: Flood,
) {
  const [program, ...args] = [...(pc.launcher ?? []), process.execPath, "-e", FLOOD];
  const options = { service: serviceType, count, ttl, prefix, properties, numbered, port, pauseMs };
  await promisify(execFile)(program, [...args, JSON.stringify(options)]);
}

/** Sends the adverts, then `renewed` new ones a second, until the returned stop is called. Returns once the
 * first are sent. */
export async function keepFlooding(
  pc: CounterOptions,
  serviceType: string,
  { renewed, ...flood }: Flood & { renewed: number },
  onFinished: (stop: () => Promise<void>) => void = onTestFinished,
) {
  await floodWithAdverts(pc, serviceType, flood);
  let stopped = false;
  let failure: unknown;
  const rounds = (async () => {
    while (!stopped) {
      await Promise.all([floodWithAdverts(pc, serviceType, { ...flood, count: renewed }), delay(1000)]);
    }
  })().catch((error) => {
    failure = error;
  });
  // A test that failed may have taken the PC away already.
  onFinished(() => {
    stopped = true;
    return rounds;
  });
  return async () => {
    stopped = true;
    await rounds;
    if (failure) throw failure;
  };
}
