import { randomUUID } from "node:crypto";
import { expect, test } from "vitest";
import { vendorsOf } from "../../tools/cloud/features/management/vendors";
import type { Document } from "../../tools/cloud/state";
import { type Counter, startCloud, startSignedInCounter } from "../support";

const RECEIVINGS = "/merchant/purchases/receivings";

async function startBackOffice(permissions = ["products", "inventory"]) {
  const cloud = await startCloud();
  cloud.users.cashier.permissions = permissions;
  return { cloud, counter: await startSignedInCounter(cloud) };
}

const operate = (counter: Counter, operation: string, payload: Document = {}, productId?: string) =>
  counter.call("pos_pharmacy_operation", { operation, payload, productId });

test("a receiving whose reply is lost is retried after a restart under its key, and adds stock once", async () => {
  const { cloud, counter } = await startBackOffice();
  const productId = cloud.product("SUGAR-1KG").id;
  const items = [{ productId, quantity: 10, unitCost: 120.5 }];
  const delivery = {
    vendorId: vendorsOf(cloud.state)[0].id,
    receivedAt: "2026-01-05",
    paidAmount: 1205,
    items,
  };

  cloud.fault(RECEIVINGS, { loseReply: true });
  await expect(operate(counter, "receive", delivery)).rejects.toThrow(/^OUTCOME_UNKNOWN: Network error/);
  await counter.restart();
  await counter.signIn(cloud.users.cashier, true);

  const { payload, completed } = await operate(counter, "pending_receive");
  expect(completed).toBe(false);
  await operate(counter, "ack_receive", payload);
  await expect(operate(counter, "receive", { ...delivery, notes: "another" })).rejects.toThrow(
    "A previous stock update is awaiting confirmation.",
  );
  const receipt = await operate(counter, "receive", payload);
  expect(await operate(counter, "receive", delivery)).toEqual(receipt);

  expect(cloud.requestsTo(RECEIVINGS).map(({ body }) => body)).toEqual([payload, payload]);
  expect(cloud.state.stock[productId].quantity).toBe(510);
  await operate(counter, "ack_receive", payload);
  expect(await operate(counter, "pending_receive")).toBeNull();
});

test("a stock change is forgotten only when the cloud has certainly refused it", async () => {
  const { cloud, counter } = await startBackOffice();
  const { id } = cloud.product("SUGAR-1KG");
  const verdicts: [Document, boolean][] = [
    [{ status: 422 }, false],
    [{ status: 409, body: { message: "No", code: "STOCK_UNIT_VERSION_CONFLICT" } }, false],
    [{ status: 409 }, true],
    [{ status: 500 }, true],
    [{ status: 400, html: "<h1>Bad gateway</h1>" }, true],
  ];
  for (const [plan, isKept] of verdicts) {
    cloud.fault(/\/adjust$/, plan);
    await expect(operate(counter, "adjust", { type: "ADD", quantity: 1 }, id)).rejects.toThrow();
    expect((await operate(counter, "pending_adjust")) !== null, JSON.stringify(plan)).toBe(isKept);
  }

  cloud.fault("/merchant/purchases/capabilities", { body: {} });
  await expect(operate(counter, "return")).rejects.toThrow("Stock updates are not ready on the server.");
  expect(await operate(counter, "pending_return")).toBeNull();
});

test("a user without a permission reaches none of its paths, however they are spelt", async () => {
  const { cloud, counter } = await startBackOffice(["products"]);
  const id = randomUUID();
  const spellings = (module: string) => [
    `/merchant/${module}/${id}`,
    `//merchant/${module}/${id}`,
    `merchant/${module}/${id}`,
    `/merchant//${module}/${id}`,
    `/merchant/products/../${module}/${id}`,
    `/merchant/products/%2e%2e/${module}/${id}`,
    `/merchant/products?\r\n\r\nGET /api/v1/merchant/${module}/${id}`,
    `@evil.example/merchant/${module}/${id}`,
  ];
  for (const operation of ["catalog_request", "management_request"]) {
    for (const path of [...spellings("orders"), ...spellings("inventory")]) {
      await expect(operate(counter, operation, { path }), path).rejects.toThrow(
        /^(Unsupported management request|You do not have permission)/,
      );
    }
  }
  for (const operation of ["adjust", "pending_adjust", "inventory_list", "inventory_history"]) {
    await expect(operate(counter, operation, {}, id)).rejects.toThrow("You do not have permission");
  }
  expect(cloud.requestsTo(/orders|merchant\/inventory/)).toEqual([]);
});

test("the relay renews an expired token, uploads a picture whole, and never takes a page for an answer", async () => {
  const { cloud, counter } = await startBackOffice();
  const relay = (request: Document) => operate(counter, "catalog_request", request);
  const upload = (bytes: Buffer, mime = "image/png") =>
    relay({ path: "/merchant/media", method: "UPLOAD", mime, base64: bytes.toString("base64") });
  const picture = Buffer.alloc(10 * 1024 * 1024, "\r\n--\0\xff", "latin1");

  cloud.expireTokens();
  const { id } = await upload(picture);
  expect((cloud.state.features.media as Document)[id].base64 === picture.toString("base64")).toBe(true);
  await expect(upload(Buffer.alloc(picture.length + 1))).rejects.toThrow("Image exceeds 10 MB");
  await expect(upload(Buffer.alloc(1), "image/gif")).rejects.toThrow("Unsupported product image type");

  await expect(relay({ path: `/merchant/products/${randomUUID()}` })).rejects.toThrow(
    'API error 404: "Product not found"',
  );
  cloud.fault("/merchant/products", { status: 200, html: "<h1>Sign in to this network</h1>" });
  await expect(relay({ path: "/merchant/products" })).rejects.toThrow(/^API response could not be confirmed/);
  cloud.fault("/merchant/pos/bootstrap", { body: { store: { id: randomUUID() } } });
  await expect(relay({ path: "/merchant/products" })).rejects.toThrow(
    "Management store differs from this counter.",
  );
});
