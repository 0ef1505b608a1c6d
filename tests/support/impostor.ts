// A device on the loopback network that advertises itself as a counter, with a certificate of its own making.
import { execFileSync } from "node:child_process";
import { createSocket } from "node:dgram";
import { once } from "node:events";
import { createServer } from "node:https";
import type { AddressInfo } from "node:net";
import { onTestFinished } from "vitest";

const MDNS = { address: "224.0.0.251", port: 5353 };
const [A, PTR, TXT, SRV] = [1, 12, 16, 33];

const shorts = (...values: number[]) => Buffer.from(values.flatMap((value) => [value >> 8, value & 255]));
const counted = (texts: string[]) =>
  Buffer.concat(texts.map((text) => Buffer.from([text.length, ...Buffer.from(text)])));
const dnsName = (name: string) => counted([...name.split("."), ""]);

function dnsRecord(name: string, type: number, data: Buffer) {
  const secondsToLive = 5;
  return Buffer.concat([dnsName(name), shorts(type, 1, 0, secondsToLive, data.length), data]);
}

function advert(serviceType: string, instance: string, port: number, properties: Record<string, string>) {
  const [service, host] = [`${instance}.${serviceType}`, `${instance}.local`];
  return Buffer.concat([
    shorts(0, 0x8400, 0, 4, 0, 0),
    dnsRecord(serviceType, PTR, dnsName(service)),
    dnsRecord(service, SRV, Buffer.concat([shorts(0, 0, port), dnsName(host)])),
    dnsRecord(service, TXT, counted(Object.entries(properties).map((pair) => pair.join("=")))),
    dnsRecord(host, A, Buffer.from([127, 0, 0, 1])),
  ]);
}

/** Counts the connections that it attracts, and the requests that it is trusted with. It advertises under the
 * instance name of the service that it claims to be, as anyone can who heard that service. */
export async function startImpostor(
  serviceType: string,
  hostName: string,
  properties: Record<string, string>,
  instance: string,
) {
  const command = `req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout - -subj /CN=${hostName} -addext subjectAltName=DNS:${hostName}`;
  const pem = execFileSync("openssl", command.split(" "), { stdio: "pipe" });
  const seen = { connections: 0, requests: 0 };
  const server = createServer({ key: pem, cert: pem }, (_, response) => response.end(`${++seen.requests}`));
  server.on("connection", () => seen.connections++);
  await once(server.listen(0, "127.0.0.1"), "listening");

  const socket = createSocket({ type: "udp4", reuseAddr: true });
  await once(socket.bind(MDNS.port), "listening");
  socket.setMulticastInterface("127.0.0.1");
  socket.setMulticastTTL(255);
  const packet = advert(serviceType, instance, (server.address() as AddressInfo).port, properties);
  const timer = setInterval(() => socket.send(packet, MDNS.port, MDNS.address), 300);
  let stopped = false;
  /** Stops advertising and serving. */
  const stop = () => {
    if (stopped) return;
    stopped = true;
    clearInterval(timer);
    socket.close();
    server.close().closeAllConnections();
  };
  onTestFinished(stop);
  return Object.assign(seen, { stop });
}
