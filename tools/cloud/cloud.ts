// A stateful local stand-in for the merchant's cloud. A development tool: nothing of it is in the program.
import { once } from "node:events";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import type { IncomingMessage, ServerResponse } from "node:http";
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { buffer } from "node:stream/consumers";
import { makeCertificates } from "./certificates";
import { Fault, type FaultPlan, type LoggedRequest, matchesPath, type PathFilter } from "./faults";
import { API_PREFIX, findRoute, Reply } from "./router";
import { routes } from "./routes";
import { type ShopKind, sampleShop } from "./samples/shops";
import type { CloudState, Document } from "./state";

export interface CloudOptions {
  shop?: ShopKind;
  /** How many generated products to add to the shop's own. */
  generatedProducts?: number;
  /** Keeps the state and the certificate authority here, from one start to the next. */
  stateFolder?: string;
  host?: string;
  port?: number;
  onAnswered?: (request: LoggedRequest) => void;
}

export class Cloud {
  readonly state: CloudState;
  readonly caFile: string;
  /** Every request so far, oldest first. */
  readonly requests: LoggedRequest[] = [];
  origin = "";
  private readonly folder: string;
  private readonly server: Server;
  private readonly faults: Fault[] = [];
  private reachable = true;

  private constructor(private readonly options: CloudOptions & { host: string }) {
    this.folder = options.stateFolder ?? mkdtempSync(join(tmpdir(), "brimvale-cloud-"));
    mkdirSync(this.folder, { recursive: true, mode: 0o700 });
    this.state = existsSync(this.stateFile)
      ? JSON.parse(readFileSync(this.stateFile, "utf8"))
      : sampleShop(options.shop ?? "retail", options.generatedProducts ?? 0);
    const { caFile, key, cert } = makeCertificates(this.folder, options.host);
    this.caFile = caFile;
    this.server = createServer({ key, cert, keepAliveTimeout: 600_000 }, (request, response) => {
      this.serve(request, response).catch(() => response.destroy());
    });
    this.server.on("connection", (socket) => this.reachable || socket.destroy());
  }

  static async start(options: CloudOptions = {}) {
    const host = options.host ?? "127.0.0.1";
    const cloud = new Cloud({ ...options, host });
    await once(cloud.server.listen(options.port ?? 0, host), "listening");
    cloud.origin = `https://${host}:${(cloud.server.address() as AddressInfo).port}`;
    return cloud;
  }

  get baseUrl() {
    return this.origin + API_PREFIX;
  }

  /** The sample sign-ins. The first cashier has the "orders" permission; the second has no module at all. */
  get users() {
    const [owner, cashier, secondCashier] = this.state.users;
    return { owner, cashier, secondCashier };
  }

  /** The product with this SKU. */
  product(sku: string) {
    const product = Object.values(this.state.products).find((candidate) => candidate.sku === sku);
    if (!product) throw new Error(`The shop has no product ${sku}`);
    return product;
  }

  requestsTo(path: PathFilter) {
    return this.requests.filter((request) => matchesPath(path, request.path));
  }

  /** Makes requests of a path go wrong: `cloud.fault("/merchant/pos/bootstrap", { status: 500 })`. */
  fault(path: PathFilter, plan: FaultPlan) {
    const fault = new Fault(path, plan);
    this.faults.push(fault);
    return fault;
  }

  clearFaults() {
    for (const fault of this.faults) fault.clear();
  }

  /** Makes every access token stale; refresh tokens stay good. */
  expireTokens() {
    this.state.accessTokens = {};
  }

  /** Turns every connection away. The port stays taken, so that `goOnline` cannot fail. */
  goOffline() {
    this.reachable = false;
    this.server.closeAllConnections();
  }

  goOnline() {
    this.reachable = true;
  }

  async stop() {
    this.goOffline();
    await new Promise((resolve) => this.server.close(resolve));
    if (!this.options.stateFolder) rmSync(this.folder, { recursive: true, force: true });
  }

  private get stateFile() {
    return join(this.folder, "state.json");
  }

  private save() {
    if (!this.options.stateFolder) return;
    writeFileSync(`${this.stateFile}.part`, JSON.stringify(this.state));
    renameSync(`${this.stateFile}.part`, this.stateFile);
  }

  private async serve(incoming: IncomingMessage, response: ServerResponse) {
    const url = new URL(this.origin + incoming.url);
    const rawBody = await buffer(incoming);
    const body = parseBody(incoming, rawBody);
    const request: LoggedRequest = {
      method: incoming.method ?? "GET",
      path: url.pathname.replace(API_PREFIX, ""),
      query: url.searchParams,
      body: body ?? {},
      token: incoming.headers.authorization?.replace("Bearer ", ""),
    };
    this.requests.push(request);

    const handle = () =>
      replyOf(async () => {
        if (!body) return new Reply(400, { message: "The body is not a JSON object" });
        const { handle, params } = findRoute(routes, request.method, url.pathname);
        const { query } = request;
        return handle({ state: this.state, params, query, headers: incoming.headers, body, rawBody });
      });
    const fault = this.faults.find((candidate) => candidate.strikes(request));
    const reply = await (fault ? fault.apply(handle) : handle());
    if (request.method !== "GET") this.save();
    if (!reply || !this.reachable) return void response.destroy();

    request.status = reply.status;
    response.writeHead(reply.status, { "content-type": "application/json", ...reply.headers });
    response.end(Buffer.isBuffer(reply.body) ? reply.body : JSON.stringify(reply.body ?? null));
    this.options.onAnswered?.(request);
  }
}

function parseBody(request: IncomingMessage, bytes: Buffer): Document | undefined {
  if (bytes.length === 0 || !request.headers["content-type"]?.startsWith("application/json")) return {};
  try {
    const value = JSON.parse(bytes.toString());
    return typeof value === "object" ? (value ?? {}) : undefined;
  } catch {
    return undefined;
  }
}

async function replyOf(handle: () => Promise<unknown>) {
  try {
    const result = await handle();
    return result instanceof Reply ? result : new Reply(200, result);
  } catch (error) {
    if (error instanceof Reply) return error;
    console.error(error);
    return new Reply(500, { message: "Internal server error" });
  }
}
