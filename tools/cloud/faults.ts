import { setTimeout as delay } from "node:timers/promises";
import { Reply } from "./router";
import type { Document } from "./state";

export interface LoggedRequest {
  method: string;
  /** Without the API's prefix and without the query. */
  path: string;
  query: URLSearchParams;
  body: Document;
  token?: string;
  /** Unset until the request is answered, and when it never is. */
  status?: number;
}

/** A text selects the paths that begin with it. */
export type PathFilter = string | RegExp;

export const matchesPath = (filter: PathFilter, path: string) =>
  typeof filter === "string" ? path.startsWith(filter) : filter.test(path);

export interface FaultPlan {
  /** Narrows the requests of the path further. */
  when?: (request: LoggedRequest) => boolean;
  /** Lets this many matching requests pass first. */
  skip?: number;
  /** How many requests it strikes: one, unless said otherwise (`Infinity` until it is cleared). */
  times?: number;
  delayMs?: number;
  /** Keeps the request waiting until the fault is cleared. */
  hang?: boolean;
  /** Answers with this status, body or HTML page instead of handling the request. */
  status?: number;
  body?: unknown;
  html?: string;
  headers?: Record<string, string>;
  /** Closes the connection without handling the request. */
  drop?: boolean;
  /** Handles the request, then closes the connection without answering. */
  loseReply?: boolean;
  /** Handles the request and answers with what this makes of the reply. */
  rewrite?: (reply: Document) => unknown;
}

/** Something that a test makes go wrong. */
export class Fault {
  hits = 0;
  private seen = 0;
  private active = true;
  private release = () => {};
  private readonly cleared = new Promise<void>((resolve) => {
    this.release = resolve;
  });

  constructor(
    private readonly path: PathFilter,
    private readonly plan: FaultPlan,
  ) {}

  clear() {
    this.active = false;
    this.release();
  }

  /** Counts the request, and says whether this fault strikes it. */
  strikes(request: LoggedRequest) {
    const { when, skip = 0, times = 1 } = this.plan;
    if (!this.active || !matchesPath(this.path, request.path) || (when && !when(request))) return false;
    if (++this.seen <= skip || this.hits >= times) return false;
    this.hits++;
    return true;
  }

  /** The reply to send in place of the handler's, or none to close the connection. */
  async apply(handle: () => Promise<Reply>): Promise<Reply | undefined> {
    const { delayMs, hang, status, body, html, headers, drop, loseReply, rewrite } = this.plan;
    if (delayMs) await delay(delayMs, undefined, { ref: false });
    if (hang) await this.cleared;
    if (drop) return undefined;
    if (html !== undefined)
      return new Reply(status ?? 502, Buffer.from(html), { "content-type": "text/html" });
    if (status !== undefined || body !== undefined) {
      return new Reply(status ?? 200, body === undefined ? { message: "Forced failure" } : body, headers);
    }
    const reply = await handle();
    if (loseReply) return undefined;
    return rewrite ? new Reply(reply.status, rewrite(structuredClone(reply.body as Document))) : reply;
  }
}
