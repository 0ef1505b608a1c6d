// What the program requires of the settings that name the maker's hosts and the program itself.

/** Put after https:// by the program. The cloud may listen on another port; the update host answers on 443. */
const HOSTS: Record<string, { port: boolean; example: string }> = {
  BRIMVALE_API_HOST: { port: true, example: "api.example.com" },
  BRIMVALE_UPDATE_HOST: { port: false, example: "downloads.example.com" },
};

const LABEL = /^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$/i;
/** Names the program's folders, its desktop entry and its icon, and is written into the installer's script. */
const APPLICATION_ID = /^[a-z_-][a-z0-9_-]*(\.[a-z_-][a-z0-9_-]*)+$/i;

/**
 * The program names itself by its id, and the web view that draws its window stops the program as it loads the
 * page when that name is longer (its file names, such as the installer's `<id>.desktop.new`, would allow 243).
 */
const MAX_APPLICATION_ID = 197;

export const isHost = (name: string) => name in HOSTS;

/** The host without the port that may follow it, as the placeholder names it. */
export const hostPart = (value: string) => value.replace(/:[^:]*$/, "");

/**
 * Control and format characters, line and paragraph separators, private and unassigned code points, and whatever
 * else shows as nothing: a line break would end the setting, a direction mark turns the text around on screen,
 * and a zero-width space hides in an address.
 */
const UNSEEN = /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}\p{Co}\p{Cn}\p{Cs}\p{Default_Ignorable_Code_Point}]/u;
/** The build pastes each value between the double quotes of a C++ string as it stands. */
const UNBUILDABLE = /["\\]/;
/** CMake reads what follows as a generator expression, and builds its result in place of the text. */
const GENERATOR_EXPRESSION = "$<";
/**
 * In bytes: the build hands the settings to programs on their command line, where the system takes at most 128 KiB
 * an argument, and the page's three settings share one.
 */
export const MAX_VALUE_BYTES = 16_384;

const codeOf = (character: string) =>
  `U+${character.codePointAt(0)?.toString(16).toUpperCase().padStart(4, "0")}`;

/** Host names are the same in any case; every other setting is compared as it is written. */
export function sameSetting(name: string, a: string, b: string) {
  return isHost(name) ? a.toLowerCase() === b.toLowerCase() : a === b;
}

function isHostName(text: string) {
  return text.length <= 253 && text.split(".").every((label) => LABEL.test(label));
}

function isPort(text: string) {
  return /^[1-9][0-9]{0,4}$/.test(text) && Number(text) <= 65535;
}

function isHostAndPort(text: string) {
  const [, host, port] = text.match(/^([^:]*):([^:]*)$/) ?? [];
  return host !== undefined && isHostName(host) && isPort(port);
}

/** Why no build can hold the value, whatever the setting; or nothing. */
export function valueRefusal(name: string, value: string, remedy: string): string | undefined {
  const bytes = Buffer.byteLength(value);
  if (bytes > MAX_VALUE_BYTES)
    return `${name} is ${bytes} bytes long, more than the ${MAX_VALUE_BYTES} that a build can take in a setting: ${remedy}`;
  const unseen = value.match(UNSEEN)?.[0];
  if (unseen)
    return (
      `${name} holds ${codeOf(unseen)}, a control or invisible character (such as a line break, a tab, a ` +
      `direction mark or a zero-width space), which no setting may hold: ${remedy}`
    );
  if (UNBUILDABLE.test(value))
    return `${name} holds a double quote or a backslash, which the build cannot hold in a setting: ${remedy}`;
  if (value.includes(GENERATOR_EXPRESSION))
    return `${name} holds "$<", which the build would read as a CMake generator expression: ${remedy}`;
  return undefined;
}

/** Why the value cannot be that setting, with `remedy`, which says where to give another; or nothing. */
export function settingRefusal(name: string, value: string, remedy: string): string | undefined {
  const host = HOSTS[name];
  if (host) {
    if (isHostName(value) || (host.port && isHostAndPort(value))) return undefined;
    const form = host.port ? "no scheme or path; a port may follow a colon" : "no scheme, path or port";
    return (
      `${name} "${value}" is not a host name: ${remedy}, as the bare name that follows https://, such as ` +
      `${host.example} (letters, digits and hyphens joined by dots; ${form})`
    );
  }
  if (
    name === "BRIMVALE_APPLICATION_ID" &&
    !(value.length <= MAX_APPLICATION_ID && APPLICATION_ID.test(value))
  ) {
    return (
      `${name} "${value}" is not a reverse-domain id: ${remedy}, such as com.example.pos (two or more names ` +
      `joined by dots, each of letters, digits, hyphens and underscores, and none beginning with a digit; ` +
      `at most ${MAX_APPLICATION_ID} characters)`
    );
  }
  return undefined;
}
