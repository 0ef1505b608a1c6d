// A maker's side of the self-update: a key, builds of any version, and the host that serves them.
import { execFileSync, execSync } from "node:child_process";
import { once } from "node:events";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer as createProxy, type IncomingMessage, type ServerResponse } from "node:http";
import { createServer } from "node:https";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { onTestFinished } from "vitest";
import { makeCertificates } from "../../tools/cloud/certificates";
import { type Build, writeRelease } from "../../tools/release/package";
import { buildIn, settingsSource } from "../../tools/release/settings";
import { builtProgram, type CloudAddress } from "./home";

const BUILD_FOLDER = builtProgram(".");

export class Maker {
  readonly folder = mkdtempSync(join(tmpdir(), "brimvale-maker-"));
  /** Sends an installer; a test replaces it to cut a download short. */
  sendInstaller = (bytes: Buffer, response: ServerResponse) => void response.end(bytes);
  private readonly key = { secretFile: join(this.folder, "secret"), publicFile: join(this.folder, "public") };

  constructor() {
    onTestFinished(() => rmSync(this.folder, { recursive: true }));
    execFileSync("minisign", ["-G", "-W", "-s", this.key.secretFile, "-p", this.key.publicFile]);
  }

  /** Publishes that version, and gives the path of its installer. */
  publish(version: string) {
    return writeRelease(this.relink(version), this.key, this.folder).installer;
  }

  /** Withdraws the last release, as the maker does: by deleting its manifest from the update host. */
  withdraw() {
    rmSync(join(this.folder, "update.json"));
  }

  /**
   * Starts the update host, and gives the environment in which a counter finds it. The program only ever
   * asks its own host on port 443, so it is led here the way a shop's network would: through a proxy.
   */
  async serve(cloud: CloudAddress) {
    const { caFile, key, cert } = makeCertificates(this.folder, buildIn(BUILD_FOLDER).updateHost);
    const host = createServer({ key, cert }, (request, response) => this.answer(request, response));
    const proxy = createProxy().on("connect", (_request, socket) => {
      socket.write("HTTP/1.1 200 OK\r\n\r\n");
      host.emit("connection", socket);
    });
    await once(proxy.listen(0, "127.0.0.1"), "listening");
    onTestFinished(() => void proxy.close());
    return {
      https_proxy: `http://127.0.0.1:${(proxy.address() as AddressInfo).port}`,
      no_proxy: "127.0.0.1",
      SSL_CERT_FILE: this.write("roots.pem", `${readFileSync(caFile)}${readFileSync(cloud.caFile)}`),
    };
  }

  private answer({ url = "" }: IncomingMessage, response: ServerResponse) {
    const file = join(this.folder, basename(url));
    if (!existsSync(file)) return void response.writeHead(404).end();
    const bytes = readFileSync(file);
    response.setHeader("content-length", bytes.length);
    if (url.endsWith(".run")) this.sendInstaller(bytes, response);
    else response.end(bytes);
  }

  private relink(version: string): Build {
    const publicKey = readFileSync(this.key.publicFile, "base64");
    const program = relinkedProgram(this.folder, { kVersion: version, kUpdatePublicKey: publicKey });
    return { ...buildIn(BUILD_FOLDER), program, version };
  }

  private write(name: string, text: string) {
    writeFileSync(join(this.folder, name), text);
    return join(this.folder, name);
  }
}

/**
 * Repeats the build's last step with other settings, which take the place of the library's own, and gives the
 * program, made in `folder`.
 */
export function relinkedProgram(folder: string, settings: Record<string, string>) {
  let source = settingsSource(BUILD_FOLDER);
  for (const [name, value] of Object.entries(settings))
    source = source.replace(new RegExp(`(${name} = )".*"`), `$1"${value}"`);
  const program = mkdtempSync(join(folder, "program-"));
  writeFileSync(join(program, "settings.cpp"), source);
  const link = execSync("ninja -t commands -s brimvale-pos", { cwd: BUILD_FOLDER }).toString();
  const own = `-std=c++20 -I../src "${join(program, "settings.cpp")}" -o "${join(program, "brimvale-pos")}"`;
  execSync(link.replace("-o brimvale-pos", own), { cwd: BUILD_FOLDER });
  return join(program, "brimvale-pos");
}
