// Register sessions, which counters open and close locally and replay here later.
import { requireAmount, requireRegister, requireText } from "../checks";
import { refuse, route } from "../router";
import { type CloudState, featureState, type User } from "../state";
import { money } from "../values";
import { saveRegister } from "../writes";

export interface RegisterSession {
  id: string;
  registerId: string;
  merchantId: string;
  cashierUserId: string;
  status: "OPEN" | "CLOSED";
  openingCash: string;
  closingCash: string | null;
}

export const registerSessionsOf = featureState<Record<string, RegisterSession>>(
  "registerSessions",
  () => ({}),
);

/** The live session of a register that this user opened. */
export function activeSessionOf(state: CloudState, user: User) {
  const register = state.registers.find((each) => each.currentSessionId && each.openedBy === user.id);
  if (!register?.currentSessionId) return null;
  const { id: registerId, currentSessionId: id } = register;
  return { ...registerSessionsOf(state)[id], id, registerId };
}

export const registerRoutes = [
  // After a shift change offline, the next start arrives before the last close: it takes the register over.
  route("POST", "/merchant/pos/registers/:id/start", ({ state, user, params, body }) => {
    const register = requireRegister(state, params.id);
    const id = requireText(body, "clientSessionId");
    const openingCash = money(requireAmount(body, "openingCash"));
    const known = registerSessionsOf(state)[id];
    if (known) {
      const same =
        known.registerId === register.id &&
        known.cashierUserId === user.id &&
        known.openingCash === openingCash;
      return same ? known : refuse(409, "This session was started with other details");
    }
    if (register.status === "DISABLED") refuse(409, "Register is disabled");

    registerSessionsOf(state)[id] = {
      id,
      registerId: register.id,
      merchantId: state.merchant.id,
      cashierUserId: user.id,
      status: "OPEN",
      openingCash,
      closingCash: null,
    };
    saveRegister(state, register, { status: "IN_USE", currentSessionId: id, openedBy: user.id });
    return registerSessionsOf(state)[id];
  }),

  route("PATCH", "/merchant/pos/sessions/:id/close", ({ state, params, body }) => {
    const session = registerSessionsOf(state)[params.id] ?? refuse(404, "Register session not found");
    const closingCash = money(requireAmount(body, "closingCash"));
    if (session.status === "CLOSED" && session.closingCash !== closingCash) {
      refuse(409, "This session was closed with other cash");
    }
    Object.assign(session, { status: "CLOSED", closingCash });
    const register = requireRegister(state, session.registerId);
    if (register.currentSessionId === session.id) {
      saveRegister(state, register, { status: "AVAILABLE", currentSessionId: null, openedBy: null });
    }
    return session;
  }),
];
