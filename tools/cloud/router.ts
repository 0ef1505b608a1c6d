import type { IncomingHttpHeaders } from "node:http";
import type { CloudState, Document, User } from "./state";

export const API_PREFIX = "/api/v1";

export interface PublicRequest {
  state: CloudState;
  /** The values of the path's `:name` segments. */
  params: Record<string, string>;
  query: URLSearchParams;
  headers: IncomingHttpHeaders;
  /** The JSON body; empty when the request has none. */
  body: Document;
  rawBody: Buffer;
}

export interface Request extends PublicRequest {
  user: User;
}

/** An answer other than "200 with this JSON value". A Buffer body is sent as it is. */
export class Reply {
  constructor(
    readonly status: number,
    readonly body: unknown,
    readonly headers: Record<string, string> = {},
  ) {}
}

/** Ends the request with a failing status. Check before writing: nothing is rolled back. */
export function refuse(status: number, message: string, members: Document = {}): never {
  throw new Reply(status, { message, ...members });
}

export interface Route {
  method: string;
  /** The whole path, from the origin's root. */
  path: string;
  handle: (request: PublicRequest) => unknown;
}

/** An endpoint of the API that anyone may call. */
export function publicRoute(method: string, path: string, handle: Route["handle"]): Route {
  return { method, path: API_PREFIX + path, handle };
}

/** An endpoint of the API that needs a live access token. */
export function route(method: string, path: string, handle: (request: Request) => unknown): Route {
  return publicRoute(method, path, (request) => handle({ ...request, user: bearerOf(request) }));
}

function bearerOf({ state, headers }: PublicRequest): User {
  const token = headers.authorization?.match(/^Bearer (.+)$/)?.[1] ?? "";
  const user = state.users.find(({ id }) => id === state.accessTokens[token]);
  return user ?? refuse(401, "Access token is invalid or expired");
}

function matchPath(pattern: string, path: string) {
  const expected = pattern.split("/");
  const given = path.split("/");
  if (expected.length !== given.length) return undefined;
  const params: Record<string, string> = {};
  for (const [index, segment] of expected.entries()) {
    if (segment.startsWith(":")) params[segment.slice(1)] = decodeURIComponent(given[index]);
    else if (segment !== given[index]) return undefined;
  }
  return params;
}

/** The first route that takes the request, with the values of its path segments. */
export function findRoute(routes: Route[], method: string, path: string) {
  for (const candidate of routes) {
    const params = candidate.method === method && matchPath(candidate.path, path);
    if (params) return { handle: candidate.handle, params };
  }
  return refuse(404, `Cannot ${method} ${path}`);
}
