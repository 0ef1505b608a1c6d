// A counter group's coordinator and two counters trade through a day of faults (see whole-day.ts). Faults that
// watch a sale in the mesh's log are the mesh's own; the long ones strike the counters, since nothing sells while
// the coordinator is away.
import { tradeADay } from "./whole-day";

tradeADay("group");
