import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { setTimeout as delay } from "node:timers/promises";
import { Display, type ScreenSize } from "./display";
import { builtProgram, type CloudAddress, Home } from "./home";
import { keySteps, type Stroke } from "./typist";
import { answerBy, waitFor } from "./wait";
import { WebDriver } from "./webdriver";

export interface TillOptions {
  screen?: ScreenSize;
  env?: Record<string, string>;
  /** An installed program and its home folder, in place of the built one and a fresh folder. */
  program?: string;
  home?: Home;
}

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
/** Ends a text given to `fill` with a press of Enter. */
export const WEBDRIVER_ENTER = "\uE007";
/** How long a failure waits for the window's text to add to its message. */
const EXPLAIN_MS = 5_000;
/** A person's keys, slower than any scanner's. */
const BY_HAND_MS = 120;

/** Runs in the page: puts the text in place of the field's own, through the browser's editing, as a paste does. */
const REPLACE_TEXT = `
  const [field, text] = arguments;
  field.focus();
  field.select();
  document.execCommand(text ? "insertText" : "delete", false, text);`;

/** Runs in the page: the visible, enabled control with this label, looked for in the topmost dialog first. */
const FIND_CONTROL = `
  const [selector, label] = arguments;
  const squeeze = (text) => (text ?? "").replace(/\\s+/g, " ").trim().toLowerCase();
  const names = (control) =>
    [control.getAttribute("aria-label"), control.labels?.[0]?.textContent, control.placeholder, control.textContent]
      .map(squeeze);
  const dialogs = [...document.querySelectorAll("dialog[open], [role=dialog], [role=alertdialog]")];
  const controls = [...(dialogs.at(-1) ?? document).querySelectorAll(selector)]
    .filter((control) => control.getClientRects().length > 0 && !control.disabled);
  const wanted = squeeze(label);
  for (const matches of [(name) => name === wanted, (name) => name.startsWith(wanted), (name) => name.includes(wanted)]) {
    const control = controls.find((candidate) => names(candidate).some(matches));
    if (control) return control;
  }
  return null;`;

/** The real program in its real window, in a fresh home folder on a screen of its own. */
export class Till {
  readonly home: Home;
  private screen?: Display;
  private driver?: WebDriver;
  private disposed = false;

  constructor(
    public cloud: CloudAddress,
    public options: TillOptions = {},
  ) {
    this.home = options.home ?? new Home();
  }

  get display() {
    if (!this.screen) throw new Error("The till has not been started");
    return this.screen;
  }

  /** The environment in which the program runs. */
  get environment(): NodeJS.ProcessEnv {
    const headlessDesktop = {
      NO_AT_BRIDGE: "1",
      GSETTINGS_BACKEND: "memory",
      WEBKIT_DISABLE_COMPOSITING_MODE: "1",
      // With no system bus here, WebKit's network process would still try one from a worker thread while its
      // main thread sets up its HTTP session, and this GLib can deadlock the two over registering a type.
      // WebKit then kills the network process after some seconds, and the driver loses its session.
      DBUS_SYSTEM_BUS_ADDRESS: "disabled:",
    };
    const own = { DISPLAY: this.display.name, GDK_BACKEND: "x11", DBUS_SESSION_BUS_ADDRESS: "disabled:" };
    return { ...this.home.environment(this.cloud), ...headlessDesktop, ...own, ...this.options.env };
  }

  async start() {
    this.screen ??= await Display.start(this.options.screen ?? { width: 1600, height: 900 });
    await this.endIfDisposed();
    // Should WebKit still replace its network process during start-up, the driver loses its session while
    // the program carries on. Such a start is begun again, and said.
    for (let attempt = 1; ; attempt++) {
      // Known before it starts the program, so that a test that ends meanwhile still ends them.
      this.driver = await WebDriver.spawn(this.environment);
      await this.endIfDisposed();
      try {
        await this.driver.openSession(this.options.program ?? builtProgram("brimvale-pos"));
      } catch (error) {
        await this.kill();
        throw error;
      }
      if ((await this.pageOrLostSession()) === "page") return this;
      await this.kill();
      console.warn(`The driver lost the program while it started (attempt ${attempt})`);
      if (attempt === 3) throw new Error("The driver lost the program three times while it started");
    }
  }

  /** A start that goes on after its test has ended ends what it has started so far. */
  private async endIfDisposed() {
    if (!this.disposed) return;
    await this.dispose();
    throw new Error("The till was closed while it started");
  }

  private pageOrLostSession() {
    return waitFor("the page", async () => {
      try {
        const ready = await this.run(
          "return document.readyState === 'complete' && !!window.__BRIMVALE_SHELL__",
        );
        return ready && "page";
      } catch (error) {
        if (String(error).includes("invalid session id")) return "lost session";
        throw error;
      }
    });
  }

  /** Ends the program as a power cut would. */
  async kill() {
    await this.driver?.kill();
    // The program dies a moment after its driver, and until then holds the lock that makes a copy only raise it.
    await waitFor("the program to end", () => this.home.isFree());
  }

  async restart() {
    await this.kill();
    return this.start();
  }

  /** Ends what the till started, whatever the test was doing: a start still under way ends at once. */
  async dispose() {
    this.disposed = true;
    try {
      await this.kill();
    } finally {
      this.screen?.stop();
      this.home.remove();
    }
  }

  /** Lets the program and its web processes run only on these cores ("0,1"), as on a small till. */
  pinTo(cores: string) {
    const group = this.driver?.processGroup;
    if (group === undefined) throw new Error("The till has not been started");
    const pids = execFileSync("pgrep", ["-g", String(group)])
      .toString()
      .trim()
      .split("\n");
    for (const pid of pids) execFileSync("taskset", ["-a", "-p", "-c", cores, pid], { stdio: "ignore" });
  }

  /** The program's own process, which draws the window and hands the page its keys. */
  windowProcess(): number {
    const group = this.driver?.processGroup;
    if (group === undefined) throw new Error("The till has not been started");
    return Number(
      execFileSync("pgrep", ["-g", String(group), "-x", "brimvale-pos"])
        .toString()
        .trim(),
    );
  }

  /** Runs a function body in the page; a promise that it returns is awaited. */
  run(script: string, ...args: unknown[]) {
    return this.send("/execute/sync", { script, args });
  }

  /** Calls a command as the page does, and gives `{value}` or `{error}`. */
  invoke(command: string, args: object = {}) {
    const script =
      "return __BRIMVALE_SHELL__.invoke(...arguments).then((value) => ({ value }), (error) => ({ error }))";
    return this.run(script, command, args);
  }

  text(): Promise<string> {
    return this.run("return document.body.innerText");
  }

  async waitForText(wanted: string | RegExp) {
    const matches = (text: string) =>
      typeof wanted === "string" ? text.includes(wanted) : wanted.test(text);
    await this.explained(waitFor(`the text ${wanted}`, async () => matches(await this.text()), 30_000));
  }

  /** Clicks the button, link, tab, option or check box with this label. */
  async click(
    label: string,
    selector = "button, a, summary, input, [role=tab], [role=option], [role=menuitem]",
  ) {
    const attempt = async () => {
      await this.send(`/element/${await this.control(selector, label)}/click`, {});
      return true;
    };
    await this.explained(waitFor(`a click on ${label}`, attempt, 30_000));
  }

  /**
   * Replaces the text of the field with this label. The driver would type at a machine's speed, which
   * is a scanner's: the text is put in as one edit instead.
   */
  async fill(label: string, text: string) {
    const field = await this.explained(waitFor(label, () => this.control("input, textarea", label), 30_000));
    const enter = text.endsWith(WEBDRIVER_ENTER);
    await this.run(REPLACE_TEXT, { [ELEMENT]: field }, enter ? text.slice(0, -1) : text);
    if (enter) await this.send(`/element/${field}/value`, { text: WEBDRIVER_ENTER });
  }

  /** Chooses the option whose text begins with `option` in the list with this label, as a click would. */
  async choose(label: string, option: string) {
    const find = "return [...arguments[0].options].find((option) => option.text.startsWith(arguments[1]))";
    const attempt = async () => {
      const list = await this.control("select", label);
      const found = await this.run(find, { [ELEMENT]: list }, option);
      if (!found) throw new Error(`${label} has no option ${option}`);
      await this.send(`/element/${found[ELEMENT]}/click`, {});
      return true;
    };
    await this.explained(waitFor(`the option ${option} of ${label}`, attempt, 30_000));
  }

  /** Types on the keyboard at a scanner's speed, a key every 4 ms, into whatever has the focus. */
  type(text: string) {
    this.typeAt(text, 4);
  }

  /** Types as a person does, a key every 120 ms: slower than any scanner. */
  typeByHand(text: string) {
    this.typeAt(text, BY_HAND_MS);
  }

  /** Types with `delay` ms from one key to the next; "\n" is Return and "\t" Tab. */
  typeAt(text: string, delay: number) {
    this.display.xdotool("type", "--delay", String(delay), "--", text.replaceAll("\n", "\r"));
  }

  /** Presses and lets go each key at its moment, one X key at a time, so that a person's rolled keys overlap. */
  strike(strokes: Stroke[]) {
    const commands: string[] = [];
    let now = 0;
    for (const { key, down, at } of keySteps(strokes)) {
      if (at > now) commands.push(`sleep ${((at - now) / 1000).toFixed(4)}`);
      now = Math.max(now, at);
      commands.push(`${down ? "keydown" : "keyup"} --delay 0 ${key}`);
    }
    return this.display.xdotoolScript(commands);
  }

  /**
   * Scans each code with a scanner's speed and suffix ("\n" Enter, "\t" Tab or none), `gap` ms after
   * the one before; "^" inside a code is a group separator, sent as Ctrl+].
   */
  async scan(codes: string[], { gap = 0, suffix = "\n" } = {}) {
    if (!codes.some((code) => code.includes("^"))) {
      const typed = codes.map((code) => `${code}${suffix}`.replaceAll("\n", "\r"));
      for (const [index, text] of (gap > 0 ? typed : [typed.join("")]).entries()) {
        if (index > 0) await delay(gap);
        await this.display.xdotoolInBackground("type", "--delay", "4", "--", text);
      }
      return;
    }
    const suffixKey = { "\n": ["key Return"], "\t": ["key Tab"], "": [] }[suffix] ?? [];
    const typed = (code: string) =>
      code
        .split("^")
        .flatMap((part, index) => [
          ...(index > 0 ? ["key ctrl+bracketright"] : []),
          `type --delay 4 ${part}`,
        ]);
    return this.display.xdotoolScript(
      codes.flatMap((code, index) => [
        ...(index > 0 && gap > 0 ? [`sleep ${gap / 1000}`] : []),
        ...typed(code),
        ...suffixKey,
      ]),
    );
  }

  /** Presses keys by their X names: "Return", "F9", "ctrl+p". */
  press(...keys: string[]) {
    this.display.xdotool("key", ...keys);
  }

  /** Moves the pointer onto the middle of the element, as a person's mouse does, and clicks it if asked. */
  async pointAt(selector: string, { click = false } = {}) {
    const [x, y] = (await this.run(
      `const box = document.querySelector(arguments[0]).getBoundingClientRect();
       return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];`,
      selector,
    )) as [number, number];
    this.display.xdotool("mousemove", "--sync", String(x), String(y), ...(click ? ["click", "1"] : []));
  }

  async screenshot(file: string) {
    writeFileSync(file, await this.send("/screenshot"), "base64");
  }

  private send(path: string, body?: object) {
    if (!this.driver) throw new Error("The till has not been started");
    return this.driver.send(path, body);
  }

  private async control(selector: string, label: string): Promise<string> {
    const found = await this.run(FIND_CONTROL, selector, label);
    if (!found) throw new Error(`No control is labelled ${label}`);
    return found[ELEMENT];
  }

  /** Adds what the window shows to a failure. */
  async explained<T>(step: Promise<T>) {
    try {
      return await step;
    } catch (cause) {
      const shown = await answerBy(() => this.text(), Date.now() + EXPLAIN_MS).catch(() => "(no answer)");
      throw new Error(`${(cause as Error).message}. The window shows:\n${shown}`, { cause });
    }
  }
}
