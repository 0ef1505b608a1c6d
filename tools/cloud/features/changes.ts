// Device registration, the changes feed with its acknowledgement, and the batch seed.
import { requireLimit, requireRegister, requireStore, requireText } from "../checks";
import { refuse, route } from "../router";
import { type CloudState, featureState } from "../state";

export interface Device {
  deviceId: string;
  storeId: string;
  registerId: string | null;
  name: string;
  appliedVersion: number;
}

export const devicesOf = featureState<Record<string, Device>>("devices", () => ({}));

export function requireDevice(state: CloudState, deviceId: unknown) {
  return devicesOf(state)[String(deviceId)] ?? refuse(404, "Device is not registered");
}

function requireVersion(text: unknown, name: string) {
  return typeof text === "string" && /^\d+$/.test(text)
    ? Number(text)
    : refuse(400, `${name} must be digits`);
}

export const changesRoutes = [
  route("POST", "/merchant/desktop/sync/devices", ({ state, body }) => {
    const deviceId = requireText(body, "deviceId");
    const device = {
      deviceId,
      storeId: requireStore(state, body.storeId ?? state.store.id).id,
      registerId: body.registerId ? requireRegister(state, body.registerId).id : null,
      name: requireText(body, "name"),
      appliedVersion: devicesOf(state)[deviceId]?.appliedVersion ?? 0,
    };
    devicesOf(state)[deviceId] = device;
    return { device };
  }),

  route("GET", "/merchant/desktop/sync/changes", ({ state, query }) => {
    const device = requireDevice(state, query.get("deviceId"));
    const after = requireVersion(query.get("afterVersion"), "afterVersion");
    const end = after + requireLimit(query, 500);
    const changes = state.changes
      .slice(after, end)
      .map((change) => ({ ...change, version: `${change.version}` }));
    return { device, changes, hasMore: end < state.changes.length };
  }),

  route("POST", "/merchant/desktop/sync/ack", ({ state, body }) => {
    const device = requireDevice(state, body.deviceId);
    const version = requireVersion(body.appliedVersion, "appliedVersion");
    if (version > state.changes.length) refuse(400, "appliedVersion is ahead of the feed");
    device.appliedVersion = version;
    return { device };
  }),

  route("GET", "/merchant/desktop/batches/seed", ({ state, query }) => {
    const store = requireStore(state, query.get("storeId"));
    const limit = requireLimit(query, 500);
    const afterId = query.get("afterId") ?? "";
    const ids = Object.keys(state.batches).filter((id) => id > afterId);
    const batches = ids
      .sort()
      .slice(0, limit)
      .map((id) => state.batches[id]);
    const hasMore = ids.length > limit;
    return {
      storeId: store.id,
      seedVersion: `${state.changes.length}`,
      batches,
      hasMore,
      nextAfterId: hasMore ? batches.at(-1)?.id : null,
    };
  }),
];
