import { writeFileSync } from "node:fs";
import { Display, type ScreenSize } from "./display";
import { builtProgram, type CloudAddress, Home } from "./home";
import { waitFor } from "./wait";
import { WebDriver } from "./webdriver";

export interface TillOptions {
  screen?: ScreenSize;
  env?: Record<string, string>;
  /** An installed program and its home folder, in place of the built one and a fresh folder. */
  program?: string;
  home?: Home;
}

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
/** Longer than the page's longest pause between two keys of a scanner's burst. */
const PAUSE_AFTER_FILL_MS = 60;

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
    };
    const own = { DISPLAY: this.display.name, GDK_BACKEND: "x11", DBUS_SESSION_BUS_ADDRESS: "disabled:" };
    return { ...this.home.environment(this.cloud), ...headlessDesktop, ...own, ...this.options.env };
  }

  async start() {
    this.screen ??= await Display.start(this.options.screen ?? { width: 1600, height: 900 });
    // Under load WebKit may replace a network process that is slow to start, and the driver then loses its
    // session while the program carries on. Such a start is begun again.
    for (let attempt = 1; ; attempt++) {
      this.driver = await WebDriver.start(
        this.options.program ?? builtProgram("brimvale-pos"),
        this.environment,
      );
      if ((await this.pageOrLostSession()) === "page") return this;
      await this.kill();
      if (attempt === 3) throw new Error("The driver lost the program three times while it started");
    }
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

  async dispose() {
    await this.kill();
    this.screen?.stop();
    this.home.remove();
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

  /** Replaces the text of the field with this label by typing. */
  async fill(label: string, text: string) {
    const field = await this.explained(waitFor(label, () => this.control("input, textarea", label), 30_000));
    await this.run("arguments[0].focus(); arguments[0].select()", { [ELEMENT]: field });
    await this.send(`/element/${field}/value`, { text: text || "\uE003" });
    // The driver types at a machine's speed, as a scanner does. A person pauses before the next key,
    // which would otherwise end the text as a scanner's Enter ends its code.
    await this.run(`return new Promise((done) => setTimeout(done, ${PAUSE_AFTER_FILL_MS}))`);
  }

  /** Chooses the option whose text begins with `option` in the list with this label. */
  async choose(label: string, option: string) {
    const script = `
      const [list, wanted] = arguments;
      list.value = [...list.options].find((option) => option.text.startsWith(wanted)).value;
      return list.dispatchEvent(new Event("change", { bubbles: true }));`;
    const attempt = async () => this.run(script, { [ELEMENT]: await this.control("select", label) }, option);
    await this.explained(waitFor(`the option ${option} of ${label}`, attempt, 30_000));
  }

  /** Types on the keyboard, as a cashier or a scanner does, into whatever has the focus. */
  type(text: string) {
    this.display.xdotool("type", "--delay", "4", "--", text.replaceAll("\n", "\r"));
  }

  /** Types as a person does, a key every 120 ms: slower than any scanner. */
  typeByHand(text: string) {
    this.display.xdotool("type", "--delay", "120", "--", text.replaceAll("\n", "\r"));
  }

  /** Presses keys by their X names: "Return", "F9", "ctrl+p". */
  press(...keys: string[]) {
    this.display.xdotool("key", ...keys);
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
  private async explained<T>(step: Promise<T>) {
    try {
      return await step;
    } catch (cause) {
      throw new Error(`${(cause as Error).message}. The window shows:\n${await this.text()}`, { cause });
    }
  }
}
