// A counter group as a shop sets it up: the owner's PC hosts, and the other PCs pair with its codes.
import type { Cloud } from "../../tools/cloud/cloud";
import type { CounterOptions } from "./counter";
import { startSignedInCounter } from "./index";
import { openShift } from "./shift";

export const BUSY = /^Coordinator is processing another operation/;

export const startOwnersPc = (cloud: Cloud, speed = 50, pc: CounterOptions = {}) =>
  startSignedInCounter(cloud, { speed, user: cloud.users.owner, ...pc });
export const registerId = (cloud: Cloud, position: number) => cloud.state.registers[position].id;

/** The coordinator's shift, then those of its counters, each on the PC of its position when given. */
export async function startGroup(cloud: Cloud, counters: number, speed?: number, pcs: CounterOptions[] = []) {
  const host = await startOwnersPc(cloud, speed, pcs[0]);
  await host.call("pos_lan_host", { registerId: registerId(cloud, 0) });
  const shifts = [await openShift(host)];
  for (let register = 1; register <= counters; register++) {
    const counter = await startOwnersPc(cloud, speed, pcs[register]);
    const pairingCode = ` ${await host.call("pos_lan_invite")}\n`;
    await untilNotBusy(() =>
      counter.call("pos_lan_join", { pairingCode, registerId: registerId(cloud, register) }),
    );
    shifts.push(await openShift(counter, { register }));
  }
  return shifts;
}

/** Tries again, as the cashier is told to, while the coordinator serves somebody else. */
export async function untilNotBusy<T>(call: () => Promise<T>): Promise<T> {
  return call().catch((error) => (BUSY.test(error.message) ? untilNotBusy(call) : Promise.reject(error)));
}
