// What the shop's replicated state held when a counter last compacted its log, where its log ends, and what it
// holds as committed.
import { gunzipSync } from "node:zlib";
import { clusterOf, leaderFirst, replicaFile, replicaValue, submitTo } from "../support/peers";
import type { Shop } from "./day";
import type { Desk } from "./desk";

function readVarint(bytes: Buffer, start: number): [number, number] {
  let [value, at, shift] = [0, start, 0];
  for (; bytes[at] & 0x80; at++, shift += 7) value += (bytes[at] & 0x7f) * 2 ** shift;
  return [value + bytes[at] * 2 ** shift, at + 1];
}

/** A protobuf message's numbers and byte strings by field number, up to a field of any other kind. */
function fieldsOf(message: Buffer) {
  const fields = new Map<number, number | Buffer>();
  for (let at = 0; at < message.length; ) {
    const [tag, next] = readVarint(message, at);
    let value: number | Buffer;
    if ((tag & 7) === 0) [value, at] = readVarint(message, next);
    else if ((tag & 7) === 2) {
      const [length, start] = readVarint(message, next);
      [value, at] = [message.subarray(start, start + length), start + length];
    } else break;
    fields.set(tag >> 3, value);
  }
  return fields;
}

const SNAPSHOT_DATA = 1;
const SNAPSHOT_METADATA = 2;

function storedSnapshot({ counter }: Desk) {
  const hex = replicaValue(counter, "SELECT hex(value) FROM replica_meta WHERE key='snapshot'");
  return typeof hex === "string" ? fieldsOf(Buffer.from(hex, "hex")) : undefined;
}

/** The sales in the outbox of the counter's last snapshot; none before its first compaction. */
export function salesInLastSnapshot(desk: Desk): number | undefined {
  const data = storedSnapshot(desk)?.get(SNAPSHOT_DATA);
  if (!(data instanceof Buffer) || data.length === 0) return undefined;
  return JSON.parse(gunzipSync(data).toString()).tables.coordinator_outbox.length;
}

/** A place in the shop's log. Logs are compared as the votes compare them: by term, then by index. */
export type LogPosition = [term: number, index: number];

export const reachesAsFar = ([term, index]: LogPosition, [otherTerm, otherIndex]: LogPosition) =>
  term > otherTerm || (term === otherTerm && index >= otherIndex);

/** The counter's last stored entry, or where its snapshot ends when it holds none after it. */
export function logEnd(desk: Desk): LogPosition {
  const hex = replicaValue(desk.counter, "SELECT hex(entry) FROM replica_entries ORDER BY idx DESC LIMIT 1");
  if (typeof hex === "string") {
    const entry = fieldsOf(Buffer.from(hex, "hex"));
    return [Number(entry.get(2) ?? 0), Number(entry.get(3) ?? 0)];
  }
  const metadata = storedSnapshot(desk)?.get(SNAPSHOT_METADATA);
  if (!(metadata instanceof Buffer)) return [0, 0];
  const snapshotEnd = fieldsOf(metadata);
  return [Number(snapshotEnd.get(3) ?? 0), Number(snapshotEnd.get(2) ?? 0)];
}

const HARD_STATE_COMMIT = 3;

/** The entries that the counter's log holds as committed, by index, as stored. */
export function committedEntries({ counter }: Desk) {
  const hard = replicaValue(counter, "SELECT hex(value) FROM replica_meta WHERE key='hard'");
  const commit =
    typeof hard === "string" ? Number(fieldsOf(Buffer.from(hard, "hex")).get(HARD_STATE_COMMIT) ?? 0) : 0;
  const rows = counter.home.query(
    `SELECT idx, hex(entry) AS entry FROM replica_entries WHERE idx<=${commit}`,
    replicaFile(counter),
  );
  return new Map(rows.map(({ idx, entry }) => [Number(idx), entry as string]));
}

const LOOKUPS_PER_READ = 200;

/**
 * What the leader's state holds of these receipts, read in parts of up to 200: one answer for each part, and
 * one for none.
 */
export async function readAtTheLeader({ cloud, desks }: Shop, receipts: string[]) {
  const cluster = clusterOf(cloud);
  const [{ counter: leader }] = await leaderFirst(
    desks.map(({ shift }) => shift),
    cluster,
  );
  const answers = [];
  for (let at = 0; at === 0 || at < receipts.length; at += LOOKUPS_PER_READ) {
    const part = receipts.slice(at, at + LOOKUPS_PER_READ);
    const { status, body } = await submitTo(leader, cluster, { read: true, stock: false, receipts: part });
    if (status !== 200) throw new Error(`The leader did not answer: ${JSON.stringify(body)}`);
    answers.push(body);
  }
  return answers;
}
