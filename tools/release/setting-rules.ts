// What the program requires of the settings that name the maker's hosts and the program itself.

/** Put after https:// by the program. The cloud may listen on another port; the update host answers on 443. */
const HOSTS: Record<string, { port: boolean; example: string }> = {
  BRIMVALE_API_HOST: { port: true, example: "api.example.com" },
  BRIMVALE_UPDATE_HOST: { port: false, example: "downloads.example.com" },
};

const LABEL = /^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$/i;
/** Names the program's folders, its desktop entry and its icon, and is written into the installer's script. */
const APPLICATION_ID = /^[a-z_-][a-z0-9_-]*(\.[a-z_-][a-z0-9_-]*)+$/i;

/** The installer puts the desktop entry in place as `<id>.desktop.new`, a name of at most 255 bytes. */
const MAX_APPLICATION_ID = 255 - ".desktop.new".length;

export const isHost = (name: string) => name in HOSTS;

/** The host without the port that may follow it, as the placeholder names it. */
export const hostPart = (value: string) => value.replace(/:[^:]*$/, "");

/** A line break, a tab or any other control character has no place in a setting. */
const isControl = (character: string) => {
  const code = character.charCodeAt(0);
  return code < 0x20 || (code >= 0x7f && code <= 0x9f);
};
/** The build pastes each value between the double quotes of a C++ string as it stands. */
const UNBUILDABLE = /["\\]/;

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
  if ([...value].some(isControl))
    return `${name} holds a control character, such as a line break or a tab, which no setting may hold: ${remedy}`;
  if (UNBUILDABLE.test(value))
    return `${name} holds a double quote or a backslash, which the build cannot hold in a setting: ${remedy}`;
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
