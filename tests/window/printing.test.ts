import { execFileSync, spawn } from "node:child_process";
import { renameSync } from "node:fs";
import { join } from "node:path";
import { expect, onTestFinished, test } from "vitest";
import { waitFor } from "../support";
import { builtProgram } from "../support/home";
import { openShop, type Till } from "../support/window";

const output = (program: string, ...args: string[]) =>
  execFileSync(program, args, { stdio: "pipe" }).toString();

/** Nothing prints under the driver, so the program is started without it and followed through its database. */
async function startUndriven(till: Till) {
  await till.kill();
  const env = { ...till.environment, GTK_PRINT_BACKENDS: "file" };
  const program = spawn(builtProgram("brimvale-pos"), {
    env,
    cwd: till.home.path,
    detached: true,
    stdio: "ignore",
  });
  onTestFinished(() => void process.kill(-(program.pid as number), "SIGKILL"));
}

/** Presses the keys, as often as it takes, until the screen is shown. */
async function reach(till: Till, screen: string, ...keys: string[]) {
  const isShown = () =>
    till.home.value("SELECT payload_json->>'activeScreen' FROM runtime_state WHERE key='current'") === screen;
  await waitFor(screen, () => {
    till.press(...keys);
    return waitFor(screen, isShown, 4000);
  });
}

/** The id of the shown window of that name, or "" while there is none. */
function shownWindow(till: Till, name: string) {
  try {
    return till.display.xdotool("search", "--onlyvisible", "--name", name);
  } catch {
    return "";
  }
}

async function printToFile(till: Till, key: string, name: string) {
  const printDialog = () => shownWindow(till, "^Print$");
  const printed = join(till.home.path, "output.pdf");
  till.press(key);
  const dialog = await waitFor("the print dialog", printDialog, 30_000);
  await waitFor("the printed file", () => {
    // The first row of the list of printers is "Print to File". A dialog that has gone takes no click:
    // it would land on the screen beneath.
    if (printDialog() === dialog) {
      till.display.xdotool("mousemove", "--window", dialog, "90", "86", "click", "1");
      till.press("alt+p");
    }
    return waitFor("the printed file", () => output("pdfinfo", printed), 3000);
  });
  // As a person does, the next key waits until the dialog has gone and the till has the keyboard again.
  await waitFor("the till to have the keyboard again", () => {
    const focused = till.display.xdotool("getwindowfocus", "getwindowname");
    return !printDialog() && focused === "Brimvale POS";
  });

  const file = join(till.home.path, name);
  renameSync(printed, file);
  return { file, info: output("pdfinfo", file), text: output("pdftotext", "-layout", file, "-") };
}

test("a receipt prints alone on 80 mm with its fiscal code, and again as a marked reprint", async () => {
  const { cloud, till, cashier } = await openShop(
    {},
    { env: { BRIMVALE_POS_FISCAL_ENVIRONMENT: "SANDBOX" } },
  );
  await cashier.scan({ "MILK-1L": 2, "ECLAIR-1": 1 });
  await cashier.payCash(1000);
  await cashier.syncUntil("Online - Synced");
  const [{ saleId }] = (await till.invoke("pos_list_local_sales")).value;
  const reference = await waitFor("the invoice's acceptance", async () => {
    const { value } = await till.invoke("pos_fiscal_status", { localSaleId: saleId });
    return value.sources[0].status.documents[0].fiscalReference;
  });
  await till.click("Sign out");
  await cashier.signIn(cloud.users.cashier, { remember: true });
  await reach(till, "sales-history", "alt+3");

  await startUndriven(till);
  await reach(till, "counter", "Return");
  await reach(till, "sales-history", "alt+3");
  await reach(till, "sale-detail", "Return");
  await reach(till, "receipt", "ctrl+p");
  const first = await printToFile(till, "p", "first.pdf");
  const second = await printToFile(till, "p", "second.pdf");

  expect(first.info).toMatch(/Pages:\s+1\n/);
  expect(first.info).toMatch(/Page size:\s+22[67][.\d]* x/);
  expect(first.text).toMatch(/^\s*Gulberg General Store[\s\S]*Grand Total\s+Rs 755\.50/);
  expect(first.text).not.toMatch(/REPRINT|Receipt actions|Sign out/);
  expect(second.text).toMatch(/^\s*REPRINT #2/);
  output("pdftoppm", "-r", "200", "-png", "-singlefile", first.file, first.file);
  expect(output("zbarimg", "--quiet", "--raw", `${first.file}.png`).trim()).toBe(reference);

  await reach(till, "close-register", "alt+5");
  expect((await printToFile(till, "ctrl+p", "report.pdf")).text).toMatch(
    /X-Report[\s\S]*Expected cash\s+Rs 5,755\.50/,
  );
});
