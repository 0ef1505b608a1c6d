// The counter mesh: enrolment, and the sales that its leader uploads for any of its counters.
import { randomBytes } from "node:crypto";
import { requireRegister, requireStore, requireText } from "../checks";
import { refuse, route } from "../router";
import { type CloudState, type Document, featureState } from "../state";
import { bookSale } from "./sales";

export interface Member {
  id: string;
  deviceId: string;
  registerId: string;
}

export interface Cluster {
  clusterId: string;
  certificate: string;
  privateKey: string;
  credential: string;
  /** In the order of enrolment. Nobody is ever removed or moved to another register. */
  nodes: Member[];
}

export const meshOf = featureState<{ cluster?: Cluster }>("mesh", () => ({}));

/** The store's first enrolment fixes the cluster's id and certificate. */
function clusterFor(state: CloudState, body: Document): Cluster {
  const proposed = {
    clusterId: requireText(body, "clusterId"),
    certificate: requireText(body, "certificate"),
    privateKey: requireText(body, "privateKey"),
  };
  meshOf(state).cluster ??= { ...proposed, credential: randomBytes(32).toString("base64"), nodes: [] };
  return meshOf(state).cluster as Cluster;
}

function memberFor({ nodes }: Cluster, deviceId: string, registerId: string): Member {
  const known = nodes.find((node) => node.deviceId === deviceId);
  if (known) {
    return known.registerId === registerId ? known : refuse(409, "This counter bills on another register");
  }
  if (nodes.some((node) => node.registerId === registerId)) {
    refuse(409, "This register belongs to another counter");
  }
  nodes.push({ id: `${nodes.length + 1}`, deviceId, registerId });
  return nodes[nodes.length - 1];
}

export const counterRoutes = [
  route("POST", "/merchant/desktop/counters/enroll", ({ state, body }) => {
    const store = requireStore(state, body.storeId);
    const register = requireRegister(state, body.registerId);
    const deviceId = requireText(body, "deviceId");
    const cluster = clusterFor(state, body);
    const nodeId = memberFor(cluster, deviceId, register.id).id;
    const bootstrapId = cluster.nodes[0].id;
    return { ...cluster, merchantId: state.merchant.id, storeId: store.id, nodeId, bootstrapId };
  }),

  route("POST", "/merchant/pos/counter-sales", ({ state, body }) => {
    const { cluster } = meshOf(state);
    if (!cluster || cluster.clusterId !== body.clusterId || cluster.credential !== body.credential) {
      return refuse(403, "Unknown counter credential");
    }
    const origin = cluster.nodes.find(({ id }) => id === body.originNodeId) ?? refuse(400, "Unknown counter");
    const cashier = state.users.find(({ id }) => id === body.originUserId) ?? refuse(400, "Unknown cashier");
    if (body.sale?.registerId !== origin.registerId) refuse(400, "The sale is of another register");
    return bookSale(state, body.sale, cashier.id);
  }),
];
