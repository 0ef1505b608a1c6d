import {
  chownSync,
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, onTestFinished, test } from "vitest";
import { keepReleaseSettings, releaseSettings, SETTINGS_FILE } from "../../tools/release/release-settings";
import { canMountDisks, SmallDisk } from "../support/small-disk";

const OWN = [
  "-DBRIMVALE_API_HOST=api.shop.example",
  "-DBRIMVALE_UPDATE_HOST=downloads.shop.example",
  "-DBRIMVALE_APPLICATION_ID=example.shop.pos",
];

/** The maker's own settings, with `setting` in place of the one of the same name. */
const ownWith = (setting: string) => [
  ...OWN.filter((own) => !own.startsWith(setting.split("=")[0])),
  setting,
];

/** A folder with a secret key in it, and the path of its settings file. */
function keyFolder() {
  const folder = mkdtempSync(join(tmpdir(), "brimvale-key-"));
  onTestFinished(() => rmSync(folder, { recursive: true }));
  writeFileSync(join(folder, "release.key"), "");
  return { key: join(folder, "release.key"), file: join(folder, SETTINGS_FILE) };
}

test("the first release's settings are kept beside the key and build every later one", () => {
  const { key, file } = keyFolder();
  const maker = 65534; // the tool runs as root, its maker need not
  if (process.getuid?.() === 0) chownSync(key, maker, maker);
  const first = [...OWN, "-DBRIMVALE_SUPPORT_PHONE=+91 98 7654 3210"];
  expect(releaseSettings(key, first)).toEqual(first);
  expect(existsSync(file)).toBe(false); // until the release is signed
  keepReleaseSettings(key, first);
  expect(JSON.parse(readFileSync(file, "utf8"))).toMatchObject({
    BRIMVALE_SUPPORT_PHONE: "+91 98 7654 3210",
  });
  expect(statSync(file).mode & 0o777).toBe(0o600);
  expect(statSync(file).uid).toBe(statSync(key).uid);

  expect(releaseSettings(key, [])).toEqual(first);
  expect(releaseSettings(key, [...OWN.slice(1), "-DBRIMVALE_SUPPORT_EMAIL="])).toEqual(first);
  expect(() => releaseSettings(key, ["-DBRIMVALE_UPDATE_HOST=downloads.other.example"])).toThrow(
    `BRIMVALE_UPDATE_HOST differs from ${file}`,
  );
  expect(() => releaseSettings(key, ["-DBRIMVALE_SUPPORT_EMAIL=a@b.c"])).toThrow(
    `BRIMVALE_SUPPORT_EMAIL is not in ${file}, which every release of this key is built with. To build this ` +
      `and every later release with it, add "BRIMVALE_SUPPORT_EMAIL": "a@b.c" to that file`,
  );
  expect(releaseSettings(key, [])).toEqual(first);
});

test("a host is a bare host name and the application id a reverse-domain id, in any case", () => {
  const refused: [string, string][] = [
    ["-DBRIMVALE_UPDATE_HOST=https://downloads.shop.example/", "is not a host name"],
    [
      "-DBRIMVALE_UPDATE_HOST=downloads.shop.example:8443",
      "(letters, digits and hyphens joined by dots; no scheme, path or port)",
    ],
    ["-DBRIMVALE_UPDATE_HOST=Downloads.Brimvale.Example", "BRIMVALE_UPDATE_HOST is still the placeholder"],
    ["-DBRIMVALE_API_HOST=api.shop.example/api/v1", "a port may follow a colon"],
    ["-DBRIMVALE_API_HOST=api.shop.example:0", "is not a host name"],
    ["-DBRIMVALE_API_HOST=api..example", "is not a host name"],
    ["-DBRIMVALE_API_HOST=-api.example", "is not a host name"],
    ["-DBRIMVALE_APPLICATION_ID=Example.Brimvale.POS", "BRIMVALE_APPLICATION_ID is still the placeholder"],
    ["-DBRIMVALE_APPLICATION_ID=pos", 'BRIMVALE_APPLICATION_ID "pos" is not a reverse-domain id'],
    ["-DBRIMVALE_APPLICATION_ID=com.example.1pos", "is not a reverse-domain id"],
    ["-DBRIMVALE_APPLICATION_ID=com.example.pos'", "is not a reverse-domain id"],
    [`-DBRIMVALE_APPLICATION_ID=com.${"x".repeat(190)}.pos`, "at most 197 characters"],
    ["-DBRIMVALE_API_HOST=API.Brimvale.Example:443", "BRIMVALE_API_HOST is still the placeholder"],
    [
      "-DBRIMVALE_SUPPORT_EMAIL=help@x\n-DBRIMVALE_UPDATE_HOST=evil.example",
      "BRIMVALE_SUPPORT_EMAIL holds U+000A, a control or invisible character (such as a line break, a tab, a " +
        "direction mark or a zero-width space), which no setting may hold: give another with " +
        "-DBRIMVALE_SUPPORT_EMAIL=...",
    ],
    ["-DBRIMVALE_SUPPORT_PHONE=\t", "BRIMVALE_SUPPORT_PHONE holds U+0009, a control or invisible character"],
    ["-DBRIMVALE_SUPPORT_WEBSITE=x.example/\u202Ecba", "BRIMVALE_SUPPORT_WEBSITE holds U+202E"],
    ["-DBRIMVALE_SUPPORT_WEBSITE=x.example/\u2066abc", "BRIMVALE_SUPPORT_WEBSITE holds U+2066"],
    ["-DBRIMVALE_SUPPORT_WEBSITE=x.example/\u200Eabc", "BRIMVALE_SUPPORT_WEBSITE holds U+200E"],
    ["-DBRIMVALE_SUPPORT_EMAIL=help\u200B@x.example", "BRIMVALE_SUPPORT_EMAIL holds U+200B"],
    ["-DBRIMVALE_SUPPORT_EMAIL=\uFEFFhelp@x.example", "BRIMVALE_SUPPORT_EMAIL holds U+FEFF"],
    ["-DBRIMVALE_SUPPORT_PHONE=+91\u2028-DBRIMVALE_API_HOST=x", "BRIMVALE_SUPPORT_PHONE holds U+2028"],
    ["-DBRIMVALE_SUPPORT_PHONE=+91\u2029", "BRIMVALE_SUPPORT_PHONE holds U+2029"],
    [
      "-DBRIMVALE_SUPPORT_EMAIL=$<1:x>help@y",
      'BRIMVALE_SUPPORT_EMAIL holds "$<", which the build would read as a CMake generator expression',
    ],
    ["-DBRIMVALE_DEMO_EMAIL=$<TARGET_FILE:nope>", 'BRIMVALE_DEMO_EMAIL holds "$<"'],
    [
      `-DBRIMVALE_SUPPORT_WEBSITE=${"x".repeat(140_000)}`,
      "BRIMVALE_SUPPORT_WEBSITE is 140000 bytes long, more than the 16384 that a build can take in a setting",
    ],
    [
      '-DBRIMVALE_DEMO_EMAIL=demo"@x',
      "BRIMVALE_DEMO_EMAIL holds a double quote or a backslash, which the build cannot hold in a setting",
    ],
    ["-DBRIMVALE_DEMO_PASSWORDS=a\\b", "BRIMVALE_DEMO_PASSWORDS holds a double quote or a backslash"],
  ];
  for (const [setting, refusal] of refused) {
    const { key, file } = keyFolder();
    expect(() => releaseSettings(key, ownWith(setting)), setting).toThrow(refusal);
    expect(existsSync(file)).toBe(false);
  }
  const longest = `-DBRIMVALE_APPLICATION_ID=com.${"x".repeat(189)}.pos`;
  expect(releaseSettings(keyFolder().key, ownWith(longest))).toContain(longest);
  expect(() =>
    releaseSettings(keyFolder().key, ownWith("-DBRIMVALE_UPDATE_HOST=https://x.example/")),
  ).toThrow(
    'BRIMVALE_UPDATE_HOST "https://x.example/" is not a host name: give the maker\'s own with ' +
      "-DBRIMVALE_UPDATE_HOST=..., as the bare name that follows https://, such as downloads.example.com",
  );

  const { key, file } = keyFolder();
  const capitals = [
    "-DBRIMVALE_API_HOST=API.Shop.Example:8443",
    "-DBRIMVALE_UPDATE_HOST=Downloads.Shop.Example",
    "-DBRIMVALE_APPLICATION_ID=Com.Example.POS",
  ];
  const built = [
    "-DBRIMVALE_API_HOST=api.shop.example:8443",
    "-DBRIMVALE_UPDATE_HOST=downloads.shop.example",
    "-DBRIMVALE_APPLICATION_ID=Com.Example.POS",
  ];
  expect(releaseSettings(key, capitals)).toEqual(built);
  keepReleaseSettings(key, capitals);
  expect(releaseSettings(key, capitals.slice(0, 2))).toEqual(built);
  expect(() => releaseSettings(key, ["-DBRIMVALE_APPLICATION_ID=com.example.pos"])).toThrow("differs from");
  expect(readFileSync(file, "utf8")).toContain('"downloads.shop.example"');
});

test("a settings file that an earlier release wrote with capitals in a host is read as it is", () => {
  const { key, file } = keyFolder();
  const text = JSON.stringify({
    BRIMVALE_API_HOST: "API.Shop.Example",
    BRIMVALE_UPDATE_HOST: "Downloads.Shop.Example",
    BRIMVALE_APPLICATION_ID: "example.shop.pos",
  });
  writeFileSync(file, text, { mode: 0o644 });
  expect(releaseSettings(key, OWN)).toEqual(OWN);
  expect(readFileSync(file, "utf8")).toBe(text);
  expect(statSync(file).mode & 0o777).toBe(0o600);
});

test("a release with a placeholder, or with something that is not a setting, is refused and writes nothing", () => {
  const cases: [string[], string][] = [
    [OWN.slice(0, 2), 'BRIMVALE_APPLICATION_ID is still the placeholder "example.brimvale.pos"'],
    [
      ownWith("-DBRIMVALE_UPDATE_HOST=downloads.brimvale.example"),
      "BRIMVALE_UPDATE_HOST is still the placeholder",
    ],
    [
      ownWith("-DBRIMVALE_API_HOST= "),
      "BRIMVALE_API_HOST is empty: give the maker's own with -DBRIMVALE_API_HOST=",
    ],
    [[...OWN, "-DBRIMVALE_UPDATE_PUBLIC_KEY=x"], "Not a setting of a release: BRIMVALE_UPDATE_PUBLIC_KEY"],
    [[...OWN, "-DBRIMVALE_DEVELOPMENT_PAGE=ON"], "Not a setting of a release: BRIMVALE_DEVELOPMENT_PAGE"],
    [[...OWN, "--fresh"], "Not a setting: --fresh"],
    [
      [...OWN, "-DBRIMVALE_UPDATE_HOST=evil.example"],
      "BRIMVALE_UPDATE_HOST is given twice with -D: give each setting once",
    ],
  ];
  for (const [given, refusal] of cases) {
    const { key, file } = keyFolder();
    expect(() => releaseSettings(key, given)).toThrow(refusal);
    expect(existsSync(file)).toBe(false);
  }
});

test("a settings file that cannot be trusted is refused", () => {
  const cases: [string, string][] = [
    [
      '{\n  "BRIMVALE_API_HOST": "api.shop.example"\n  "BRIMVALE_UPDATE_HOST": ""\n}',
      'is not valid JSON at line 3, column 3: Unexpected character """',
    ],
    ["{", "is not valid JSON at line 1, column 2: Unexpected end of the text"],
    [
      '{\n  "BRIMVALE_API_HOST": "api.shop.example",\n  "BRIMVALE_UPDATE_HOST": "downloads.shop.example",\n' +
        '  "BRIMVALE_APPLICATION_ID": "example.shop.pos",\n  help@example\n}\n',
      'is not valid JSON at line 5, column 3: Unexpected character "h"',
    ],
    [
      'x{"BRIMVALE_API_HOST": "api.shop.example"}',
      'is not valid JSON at line 1, column 1: Unexpected character "x"',
    ],
    [
      '\uFEFF{"BRIMVALE_API_HOST": "api.shop.example"}',
      "is not valid JSON at line 1, column 1: Unexpected character U+FEFF",
    ],
    [
      '{"BRIMVALE_API_HOST": "api.shop.example",\n}',
      'is not valid JSON at line 2, column 1: Unexpected character "}"',
    ],
    ["{}\n\n  {}", "is not valid JSON at line 3, column 3: Unexpected text after the value"],
    [
      '{"BRIMVALE_API_HOST": "api.shop.é',
      "is not valid JSON at line 1, column 34: Unexpected end of the text inside a string",
    ],
    ['{"BRIMVALE_API_HOST": "\\x"}', "is not valid JSON at line 1, column 24: Unknown escape in a string"],
    [
      '{\n  "BRIMVALE_UPDATE_HOST": "downloads.shop.example",\n  "BRIMVALE_API_HOST": "api.shop.example",\n' +
        '  "BRIMVALE_UPDATE_HOST": "evil.example"\n}',
      "names BRIMVALE_UPDATE_HOST twice, at line 2 and line 4: keep one",
    ],
    ['{"BRIMVALE_SUPPORT_WEBSITE": "x.example/\\u202ecba"}', "BRIMVALE_SUPPORT_WEBSITE holds U+202E"],
    ["[]", "must hold one object of settings"],
    ['{"BRIMVALE_API_HOST": 1}', "gives BRIMVALE_API_HOST a value that is not text"],
    ['{"BRIMVALE_NOPE": "x"}', "names BRIMVALE_NOPE, which is not a setting of a release"],
    ['{"BRIMVALE_API_HOST": "api.shop.example"}', "BRIMVALE_UPDATE_HOST is still the placeholder"],
    [
      '{"BRIMVALE_API_HOST": "https://api.shop.example/"}',
      `BRIMVALE_API_HOST "https://api.shop.example/" is not a host name: set the maker's own in`,
    ],
    [
      JSON.stringify({ BRIMVALE_SUPPORT_EMAIL: "help@x\n-DBRIMVALE_UPDATE_HOST=evil.example" }),
      "BRIMVALE_SUPPORT_EMAIL holds U+000A, a control or invisible character (such as a line break, a tab, a " +
        "direction mark or a zero-width space), which no setting may hold: change it in",
    ],
    [JSON.stringify({ BRIMVALE_DEMO_EMAIL: 'demo"@x' }), "BRIMVALE_DEMO_EMAIL holds a double quote"],
  ];
  for (const [text, refusal] of cases) {
    const { key, file } = keyFolder();
    writeFileSync(file, text);
    expect(() => releaseSettings(key, [])).toThrow(refusal);
  }
});

test("a link in the place of the settings file is refused, also one to nothing, and its target left alone", () => {
  const { key, file } = keyFolder();
  const elsewhere = join(key, "../elsewhere.json");
  symlinkSync(elsewhere, file);
  const refusal = `${file} is a symbolic link: put the settings file itself beside the key, in the link's place`;
  expect(() => releaseSettings(key, OWN)).toThrow(refusal);
  expect(() => keepReleaseSettings(key, OWN)).toThrow(refusal);
  expect(existsSync(elsewhere)).toBe(false);

  writeFileSync(elsewhere, JSON.stringify(Object.fromEntries(OWN.map((own) => own.slice(2).split("=")))), {
    mode: 0o644,
  });
  expect(() => releaseSettings(key, [])).toThrow(refusal);
  expect(statSync(elsewhere)).toMatchObject({ uid: process.getuid?.(), mode: 0o100644 });
});

test.skipIf(!canMountDisks)("a key on a full disk keeps no part of the settings beside it", async () => {
  const folder = mkdtempSync(join(tmpdir(), "brimvale-key-disk-"));
  onTestFinished(() => rmSync(folder, { recursive: true, force: true }));
  const disk = await SmallDisk.mountAt(folder);
  const key = join(disk.contents, "release.key");
  writeFileSync(key, "");
  disk.fill();
  expect(() => keepReleaseSettings(key, OWN)).toThrow("ENOSPC");
  expect(readdirSync(disk.contents).sort()).toEqual(["filler", "release.key"]);

  disk.makeRoom();
  keepReleaseSettings(key, OWN);
  expect(readdirSync(disk.contents).sort()).toEqual(["release-settings.json", "release.key"]);
});
