// Three counters of a counter mesh trade through a day of faults (see whole-day.ts).
import { tradeADay } from "./whole-day";

tradeADay("mesh");
