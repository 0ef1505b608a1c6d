// What the shop's replicated state held when a counter last compacted its log.
import { gunzipSync } from "node:zlib";
import { replicaValue } from "../support/peers";
import type { Desk } from "./desk";

function readVarint(bytes: Buffer, start: number): [number, number] {
  let [value, at, shift] = [0, start, 0];
  for (; bytes[at] & 0x80; at++, shift += 7) value += (bytes[at] & 0x7f) * 2 ** shift;
  return [value + bytes[at] * 2 ** shift, at + 1];
}

/** The snapshot's data: the first field of the consensus library's snapshot message. */
function snapshotData(message: Buffer) {
  for (let at = 0; at < message.length; ) {
    const [tag, next] = readVarint(message, at);
    if ((tag & 7) !== 2) return undefined;
    const [length, start] = readVarint(message, next);
    if (tag >> 3 === 1) return message.subarray(start, start + length);
    at = start + length;
  }
  return undefined;
}

/** The sales in the outbox of the counter's last snapshot; none before its first compaction. */
export function salesInLastSnapshot({ counter }: Desk): number | undefined {
  const hex = replicaValue(counter, "SELECT hex(value) FROM replica_meta WHERE key='snapshot'");
  const data = typeof hex === "string" ? snapshotData(Buffer.from(hex, "hex")) : undefined;
  if (!data?.length) return undefined;
  return JSON.parse(gunzipSync(data).toString()).tables.coordinator_outbox.length;
}
