// The version of a release: three numbers as counters read them, and in the order in which they take them.

/** A number of a version, as a counter reads it: digits, without a leading zero, at most 2^64 - 1. */
const NUMBER = /^(0|[1-9][0-9]*)$/;
const LARGEST = 2n ** 64n - 1n;

export type Version = [bigint, bigint, bigint];

/** The version's numbers, or nothing when it is not x.y.z. */
export function parseVersion(text: string): Version | undefined {
  const numbers = text.split(".");
  if (numbers.length !== 3 || !numbers.every((number) => NUMBER.test(number))) return undefined;
  const version = numbers.map(BigInt) as Version;
  return version.every((number) => number <= LARGEST) ? version : undefined;
}

export function compareVersions(a: Version, b: Version): number {
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

/** Why counters would not take `text` as a release's version; or nothing. */
export function versionRefusal(text: unknown): string | undefined {
  if (typeof text === "string" && parseVersion(text)) return undefined;
  return (
    `The version in package.json, ${JSON.stringify(text)}, is not one that counters take: give three whole ` +
    `numbers joined by dots, as 1.4.0, without a leading zero, a "v", a blank or anything after the third`
  );
}
