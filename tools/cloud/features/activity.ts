// The cashier activity log: numbered events per session, cart hand-overs and owner reviews.
import { requireInteger, requireRegister, requireText } from "../checks";
import { type Request, refuse, route } from "../router";
import { type CloudState, type Document, featureState } from "../state";

export interface ActivitySession {
  sessionId: string;
  cashierId: string;
  registerId: string;
  /** Of the last event. */
  sequence: number;
  status: "OPEN" | "TRANSFERRED" | "COMPLETED";
  saleId: string | null;
}

interface ActivityLog {
  sessions: Record<string, ActivitySession>;
  /** Everything that was accepted, oldest first, with the user whose token brought it. */
  events: { sessionId: string; kind: string; userId: string }[];
  /**
   * By route, then by event or request id, so that a repeat is answered as before. Each route keeps its own ids:
   * a hand-over refused under an id leaves that id free for the event that recovers the cart instead.
   */
  replies: Record<string, Record<string, Document>>;
}

export const activityOf = featureState<ActivityLog>("activity", () => ({
  sessions: {},
  events: [],
  replies: {},
}));

const EVENT_KINDS = ["BASKET", "CLEAR", "HOLD", "RESUME", "RECOVER", "ABANDON", "REPRINT"];
const TRANSFER_OUTCOMES: Document = { RESUME: "resumed", RECOVER: "recovered", ABANDON: "abandoned" };

function newSession(sessionId: string, cashierId: string, registerId: string): ActivitySession {
  return { sessionId, cashierId, registerId, sequence: 0, status: "OPEN", saleId: null };
}

function append(state: CloudState, session: ActivitySession, kind: string, userId: string) {
  session.sequence++;
  activityOf(state).sessions[session.sessionId] = session;
  activityOf(state).events.push({ sessionId: session.sessionId, kind, userId });
}

function answerOnce(state: CloudState, route: string, id: string, accept: () => Document) {
  const routes = activityOf(state).replies;
  routes[route] ??= {};
  const replies = routes[route];
  replies[id] ??= structuredClone(accept());
  return replies[id];
}

/** The open activity session behind a sale; a sale may not arrive before its cart's activity. */
export function requireOpenCart(state: CloudState, sessionId: string) {
  const session = activityOf(state).sessions[sessionId];
  return session && session.status !== "COMPLETED"
    ? session
    : refuse(409, "The sale's cashier activity is missing or closed");
}

export function completeCart(state: CloudState, session: ActivitySession, saleId: string) {
  Object.assign(session, { status: "COMPLETED", saleId });
  append(state, session, "COMPLETE", session.cashierId);
}

function recordEvent({ state, user, body }: Request) {
  const sessionId = requireText(body, "sessionId");
  const register = requireRegister(state, body.registerId);
  if (!EVENT_KINDS.includes(body.kind)) refuse(400, "kind is not an activity kind");
  if (body.cashierUserId !== user.id || body.merchantId !== state.merchant.id) {
    refuse(403, "Activity must be sent as the cashier who acted");
  }
  const session = activityOf(state).sessions[sessionId] ?? newSession(sessionId, user.id, register.id);
  if (session.cashierId !== user.id || session.registerId !== register.id) {
    refuse(403, "The session belongs to another cashier or counter");
  }
  // A sold cart's session takes nothing more, as no sale goes into it either.
  if (session.status === "COMPLETED") {
    refuse(409, "The cashier activity session is closed", {
      code: "CASHIER_ACTIVITY_SESSION_CLOSED",
      sessionId,
    });
  }
  const expectedSequence = session.sequence + 1;
  if (requireInteger(body, "sequence", 1) !== expectedSequence) {
    const code = "CASHIER_ACTIVITY_SEQUENCE_CONFLICT";
    refuse(409, "Activity is out of sequence", { code, sessionId, expectedSequence });
  }
  append(state, session, body.kind, user.id);
  return { recorded: true, state: session };
}

function transferCart({ state, user, params, body }: Request) {
  const original = activityOf(state).sessions[params.id] ?? refuse(404, "Activity session not found");
  const sessionId = requireText(body, "sessionId");
  const registerId = requireRegister(state, body.registerId).id;
  const outcome = TRANSFER_OUTCOMES[body.action] ?? refuse(400, "action is not a transfer action");
  if (original.status === "COMPLETED") refuse(409, "The cart was already sold");
  // A repeat of the same hand-over is answered as before; another one would give the cart two owners.
  if (original.status === "TRANSFERRED") refuse(409, "The cart was already handed over");

  original.status = "TRANSFERRED";
  append(state, original, "TRANSFERRED", user.id);
  append(
    state,
    newSession(sessionId, user.id, registerId),
    outcome === "abandoned" ? "ABANDON" : "RECOVER",
    user.id,
  );
  return {
    [outcome]: true,
    version: 1,
    action: body.action,
    actorUserId: user.id,
    registerId,
    requestId: body.requestId,
    originalSessionId: params.id,
    sessionId,
    sequence: 1,
  };
}

// Register and refund sessions have no events of their own here, and can be reviewed all the same.
function recordReview({ state, user, params, body }: Request) {
  if (user.membershipKind !== "OWNER") refuse(403, "Only the owner can review cashier activity");
  requireText(body, "reason");
  activityOf(state).events.push({ sessionId: params.id, kind: "REVIEWED", userId: user.id });
  return { reviewed: true, requestId: body.requestId, sessionId: params.id };
}

const once = (name: string, idKey: string, accept: (request: Request) => Document) => (request: Request) =>
  answerOnce(request.state, name, requireText(request.body, idKey), () => accept(request));

export const activityRoutes = [
  route("POST", "/merchant/pos/activity/events", once("events", "eventId", recordEvent)),
  route("POST", "/merchant/pos/activity/:id/resume", once("hand-overs", "requestId", transferCart)),
  route("POST", "/merchant/pos/activity/:id/review", once("reviews", "requestId", recordReview)),
];
