import { sha256 } from "../../tools/cloud/values";

/** Choices that follow from a seed. Each actor has its own, so that timing does not reshuffle them. */
export class Dice {
  private throws = 0;

  constructor(private readonly seed: string) {}

  /** A whole number from `low` to `high`, both included. */
  between(low: number, high: number) {
    const random = Number.parseInt(sha256(`${this.seed}/${this.throws++}`).slice(0, 12), 16);
    return low + (random % (high - low + 1));
  }

  oneIn(count: number) {
    return this.between(1, count) === 1;
  }

  pick<T>(choices: readonly T[]) {
    return choices[this.between(0, choices.length - 1)];
  }

  shuffled<T>(choices: readonly T[]) {
    const left = [...choices];
    return choices.map(() => left.splice(this.between(0, left.length - 1), 1)[0]);
  }
}
