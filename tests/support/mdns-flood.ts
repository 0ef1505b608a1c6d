// Made-up mDNS adverts, as anyone on the shop's network can send them: pointers of a service type to instance
// names that nothing answers for.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import type { CounterOptions } from "./counter";

const FLOOD = `
  const dgram = require("node:dgram");
  const { networkInterfaces } = require("node:os");
  const { randomBytes } = require("node:crypto");
  const [service, count, ttl, prefix] = process.argv.slice(1);
  const label = (text) => Buffer.concat([Buffer.from([text.length]), Buffer.from(text)]);
  const serviceName = Buffer.concat([...service.split(".").map(label), Buffer.from([0])]);
  const answer = (first) => {
    const instance = Buffer.concat([label(prefix + randomBytes(8).toString("hex")), Buffer.from([0xc0, 12])]);
    const fixed = Buffer.alloc(10);
    fixed.writeUInt16BE(12, 0); // PTR
    fixed.writeUInt16BE(1, 2); // IN
    fixed.writeUInt32BE(Number(ttl), 4);
    fixed.writeUInt16BE(instance.length, 8);
    return Buffer.concat([first ? serviceName : Buffer.from([0xc0, 12]), fixed, instance]);
  };
  const packets = [];
  for (let left = Number(count); left > 0; left -= 40) {
    const answers = Array.from({ length: Math.min(40, left) }, (_, index) => answer(index === 0));
    const header = Buffer.alloc(12);
    header.writeUInt16BE(0x8400, 2); // an authoritative answer
    header.writeUInt16BE(answers.length, 6);
    packets.push(Buffer.concat([header, ...answers]));
  }
  const socket = dgram.createSocket({ type: "udp4", reuseAddr: true });
  const shop = Object.values(networkInterfaces()).flat().find((address) => address.family === "IPv4" && !address.internal);
  socket.bind(5353, () => {
    socket.setMulticastInterface(shop.address);
    socket.setMulticastTTL(255);
    const next = () => {
      const packet = packets.shift();
      if (!packet) return socket.close();
      socket.send(packet, 5353, "224.0.0.251", (error) => {
        if (error) throw error;
        setTimeout(next, 2);
      });
    };
    next();
  });`;

/** Sends `count` adverts of the service type from the PC, under names that begin with the prefix, and returns
 * once they are sent. */
export async function floodWithAdverts(
  pc: CounterOptions,
  serviceType: string,
  { count, prefix = "", ttl = 4500 }: { count: number; prefix?: string; ttl?: number },
) {
  const [program, ...args] = [...(pc.launcher ?? []), process.execPath, "-e", FLOOD];
  await promisify(execFile)(program, [...args, serviceType, `${count}`, `${ttl}`, prefix]);
}
