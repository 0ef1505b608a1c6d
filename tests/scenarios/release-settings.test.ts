import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, onTestFinished, test } from "vitest";
import { releaseSettings, SETTINGS_FILE } from "../../tools/release/release-settings";

const OWN = [
  "-DBRIMVALE_API_HOST=api.shop.example",
  "-DBRIMVALE_UPDATE_HOST=downloads.shop.example",
  "-DBRIMVALE_APPLICATION_ID=example.shop.pos",
];

/** A folder with a secret key in it, and the path of its settings file. */
function keyFolder() {
  const folder = mkdtempSync(join(tmpdir(), "brimvale-key-"));
  onTestFinished(() => rmSync(folder, { recursive: true }));
  return { key: join(folder, "release.key"), file: join(folder, SETTINGS_FILE) };
}

test("the first release's settings are kept beside the key and build every later one", () => {
  const { key, file } = keyFolder();
  const first = [...OWN, "-DBRIMVALE_SUPPORT_PHONE=+91 98 7654 3210"];
  expect(releaseSettings(key, first)).toEqual(first);
  expect(JSON.parse(readFileSync(file, "utf8"))).toMatchObject({
    BRIMVALE_SUPPORT_PHONE: "+91 98 7654 3210",
  });

  expect(releaseSettings(key, [])).toEqual(first);
  expect(releaseSettings(key, OWN.slice(1))).toEqual(first);
  for (const other of ["-DBRIMVALE_UPDATE_HOST=downloads.other.example", "-DBRIMVALE_SUPPORT_EMAIL=a@b.c"]) {
    expect(() => releaseSettings(key, [other])).toThrow(`differs from ${file}`);
  }
  expect(releaseSettings(key, [])).toEqual(first);
});

test("a release with a placeholder, or with something that is not a setting, is refused and writes nothing", () => {
  const cases: [string[], string][] = [
    [OWN.slice(0, 2), 'BRIMVALE_APPLICATION_ID is still the placeholder "example.brimvale.pos"'],
    [
      [...OWN, "-DBRIMVALE_UPDATE_HOST=downloads.brimvale.example"],
      "BRIMVALE_UPDATE_HOST is still the placeholder",
    ],
    [
      [...OWN, "-DBRIMVALE_API_HOST= "],
      "BRIMVALE_API_HOST is empty: give the maker's own with -DBRIMVALE_API_HOST=",
    ],
    [[...OWN, "-DBRIMVALE_UPDATE_PUBLIC_KEY=x"], "Not a setting of a release: BRIMVALE_UPDATE_PUBLIC_KEY"],
    [[...OWN, "-DBRIMVALE_DEVELOPMENT_PAGE=ON"], "Not a setting of a release: BRIMVALE_DEVELOPMENT_PAGE"],
    [[...OWN, "--fresh"], "Not a setting: --fresh"],
  ];
  for (const [given, refusal] of cases) {
    const { key, file } = keyFolder();
    expect(() => releaseSettings(key, given)).toThrow(refusal);
    expect(existsSync(file)).toBe(false);
  }
});

test("a settings file that cannot be trusted is refused", () => {
  const cases: [string, string][] = [
    ["{", "is not readable"],
    ["[]", "must hold one object of settings"],
    ['{"BRIMVALE_API_HOST": 1}', "gives BRIMVALE_API_HOST a value that is not text"],
    ['{"BRIMVALE_NOPE": "x"}', "names BRIMVALE_NOPE, which is not a setting of a release"],
    ['{"BRIMVALE_API_HOST": "api.shop.example"}', "BRIMVALE_UPDATE_HOST is still the placeholder"],
  ];
  for (const [text, refusal] of cases) {
    const { key, file } = keyFolder();
    writeFileSync(file, text);
    expect(() => releaseSettings(key, [])).toThrow(refusal);
  }
});
