// Runs the stand-in on its own, until it is told to end:
//   tsx tools/cloud/main.ts [--shop retail|dairy|clothing|pharmacy] [--state FOLDER] [--port N]
//                           [--products N] [--exports FILE] [--log]
import { renameSync, writeFileSync } from "node:fs";
import { parseArgs } from "node:util";
import { Cloud } from "./cloud";
import { isShopKind, SHOP_KINDS } from "./samples/shops";

const { values: options } = parseArgs({
  options: {
    shop: { type: "string", default: "retail" },
    state: { type: "string" },
    port: { type: "string", default: "0" },
    products: { type: "string", default: "0" },
    exports: { type: "string" },
    log: { type: "boolean", default: false },
  },
});

if (!isShopKind(options.shop)) {
  console.error(`There is no sample shop "${options.shop}". Choose one of: ${SHOP_KINDS.join(", ")}.`);
  process.exit(2);
}

const cloud = await Cloud.start({
  shop: options.shop,
  stateFolder: options.state,
  port: Number(options.port),
  generatedProducts: Number(options.products),
  onAnswered: ({ method, path, status }) => options.log && console.log(`${status} ${method} ${path}`),
});

console.log(`Stand-in cloud of ${cloud.state.store.name}: ${cloud.baseUrl}`);
console.log(`Certificate authority: ${cloud.caFile}`);
console.log("Sample sign-ins:");
for (const { email, password, displayName, membershipKind } of cloud.state.users) {
  console.log(`  ${email.padEnd(24)}${password.padEnd(16)}${displayName} (${membershipKind.toLowerCase()})`);
}

// The file appears whole once the cloud listens, so that a script can wait for it and then source it.
const exportsFile = options.exports;
if (exportsFile) {
  const assign = (name: string, value: string) => `export ${name}='${value.replaceAll("'", "'\\''")}'\n`;
  const lines =
    assign("BRIMVALE_API_BASE_URL", cloud.baseUrl) +
    assign("SSL_CERT_FILE", cloud.caFile) +
    assign("BRIMVALE_NETWORK", "loopback");
  writeFileSync(`${exportsFile}.part`, lines);
  renameSync(`${exportsFile}.part`, exportsFile);
}

for (const signal of ["SIGINT", "SIGTERM"]) {
  process.once(signal, () => cloud.stop().then(() => process.exit(0)));
}
