import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { isIP } from "node:net";
import { join } from "node:path";

function issue(folder: string, name: string, subject: string, options: string[]) {
  const key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", `${name}.key`];
  const certificate = ["-x509", "-days", "3650", "-subj", `/CN=${subject}`, "-out", `${name}.pem`];
  execFileSync("openssl", ["req", ...key, ...certificate, ...options], { cwd: folder, stdio: "pipe" });
}

/** A server certificate for the host, signed by an authority that is kept in the folder. */
export function makeCertificates(folder: string, host: string) {
  const caFile = join(folder, "authority.pem");
  if (!existsSync(caFile)) issue(folder, "authority", "Brimvale stand-in authority", []);
  issue(folder, "server", "Brimvale stand-in cloud", [
    ...["-CA", "authority.pem", "-CAkey", "authority.key"],
    ...["-addext", "basicConstraints=CA:FALSE"],
    ...["-addext", `subjectAltName=DNS:localhost,${isIP(host) ? "IP" : "DNS"}:${host}`],
  ]);
  return {
    caFile,
    key: readFileSync(join(folder, "server.key")),
    cert: readFileSync(join(folder, "server.pem")),
  };
}
