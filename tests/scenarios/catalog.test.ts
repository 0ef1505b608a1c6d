import { expect, test } from "vitest";
import { saveMedia } from "../../tools/cloud/features/media";
import { encodePng } from "../../tools/cloud/samples/pictures";
import type { Document } from "../../tools/cloud/state";
import { saveProduct } from "../../tools/cloud/writes";
import { startCloud, startCounter, startSignedInCounter, waitFor } from "../support";

const SEED = "/merchant/desktop/catalog/seed";

/** Whether the call answers in time, whatever it answers. */
const within = (ms: number, call: Promise<unknown>) =>
  Promise.race([
    call.then(
      () => "answered",
      () => "answered",
    ),
    new Promise((resolve) => setTimeout(resolve, ms, "late")),
  ]);

test("a pull survives an expired token, and a kill between pages leaves whole pages", async () => {
  const cloud = await startCloud({ generatedProducts: 2600 });
  const total = Object.keys(cloud.state.products).length;
  const counter = await startCounter(cloud);
  await counter.signIn(cloud.users.cashier);

  const thirdPage = cloud.fault(SEED, { skip: 2, hang: true });
  const interrupted = counter.refusal("pos_pull_catalog");
  await waitFor("the third page's request", () => thirdPage.hits);
  expect(await counter.refusal("pos_pull_catalog")).toBe("Catalog import is already running. Retry shortly.");
  await counter.restart();
  await interrupted;
  expect(await counter.call("pos_local_product_count")).toBe(2000);

  const secondPage = cloud.fault(SEED, { skip: 1, hang: true });
  const pull = counter.call("pos_pull_catalog");
  await waitFor("the second page's request", () => secondPage.hits);
  cloud.expireTokens();
  secondPage.clear();
  expect(await pull).toEqual({ products: total, inventory: total, pendingOutbox: 0 });
  expect(cloud.requestsTo("/merchant/auth/refresh")).toHaveLength(1);
});

test("a malformed page gives its error and changes nothing", async () => {
  const cloud = await startCloud();
  const counter = await startSignedInCounter(cloud);
  const stored = () => counter.query("SELECT * FROM products ORDER BY id");
  const before = stored();
  saveProduct(cloud.state, { id: cloud.product("RICE-5KG").id, regularPrice: "1999.00" });
  const withLastProduct = (fields: Document) => (page: Document) => ({
    ...page,
    products: [...page.products, { ...page.products[1], ...fields }],
  });

  for (const [rewrite, error] of [
    [withLastProduct({ regularPrice: 120 }), /^API response error: invalid type/],
    [withLastProduct({ effectivePrice: "1,200.00" }), /^API response error: .*1,200\.00/],
    [withLastProduct({ salePrice: "inf" }), /^API response error: .*inf/],
    [withLastProduct({ name: undefined }), /^API response error: missing field `name`/],
    [(page: Document) => ({ ...page, hasMore: true }), /^Catalog seed cursor did not advance/],
  ] as const) {
    cloud.fault(SEED, { rewrite });
    expect(await counter.refusal("pos_pull_catalog")).toMatch(error);
    expect(stored()).toEqual(before);
  }
});

test("a pulled shop answers search, cart metadata and receipt branding", async () => {
  const cloud = await startCloud();
  const counter = await startSignedInCounter(cloud);
  const [oil, water] = [cloud.product("OIL-1L"), cloud.product("WATER-1500")];
  expect(await counter.call("pos_search_products", { query: " oil-1l " })).toMatchObject([
    {
      id: oil.id,
      unitPrice: 535,
      retailPrice: 560,
      stock: 90,
      pharmacy: null,
      details: { categoryName: "Staples" },
    },
  ]);
  // An item policy's retail price is what the shop sells a pack at, as on its label.
  expect(await counter.call("pos_search_products", { query: "tea-475g" })).toMatchObject([
    { unitPrice: 980, details: { attributes: { itemPolicy: { retailPrice: "980.00" } } } },
  ]);
  expect(await counter.call("pos_cart_product_metadata", { ids: [water.id, "unknown"] })).toMatchObject([
    { productId: water.id, salePrice: 100, details: { retailPackagingConfig: water.retailPackagingConfig } },
  ]);
  expect(await counter.call("pos_read_receipt_branding")).toMatchObject({
    storeName: "Gulberg General Store",
    ntn: "1234567-8",
    taxLabel: "GST",
  });
  expect(await counter.call("pos_pharmacy_status")).toEqual({
    enabled: false,
    configKnown: true,
    unitConversionsEnabled: false,
    retailPackagingEnabled: true,
  });
  expect(await counter.refusal("pos_dairy_product_images", { productIds: [], refresh: false })).toMatch(
    /not enabled/,
  );
});

test("pictures become cached thumbnails; a foreign host, a redirect and a bomb are skipped", async () => {
  const [cloud, foreign] = await Promise.all([startCloud({ shop: "dairy" }), startCloud()]);
  const sample = cloud.product("MILK-1L").thumbnail;
  const bomb = encodePng(9000, 1000, Buffer.alloc((1 + 9000 * 3) * 1000));
  const pictures = {
    "MILK-1L": sample,
    "BUFFALO-1L": foreign.origin + sample,
    "LOWFAT-1L": "/media/moved",
    "CHOCO-250": saveMedia(cloud.state, "bomb.png", "image/png", bomb),
  };
  cloud.fault("/media/moved", { status: 302, headers: { location: sample }, times: Infinity });
  const counter = await startSignedInCounter(cloud);
  const productIds = Object.entries(pictures).map(
    ([sku, thumbnail]) => saveProduct(cloud.state, { id: cloud.product(sku).id, thumbnail }).id,
  );
  const images = (refresh: boolean) => counter.call("pos_dairy_product_images", { productIds, refresh });

  expect(await images(false)).toEqual({});
  const cached = await images(true);
  expect(cached).toEqual({ [productIds[0]]: expect.stringMatching(/^data:image\/png;base64,iVBOR/) });
  expect(cloud.requestsTo("/media/").map(({ token }) => token)).toEqual([undefined, undefined, undefined]);
  expect(foreign.requests).toEqual([]);

  cloud.goOffline();
  expect(await images(true)).toEqual(cached);
  cloud.goOnline();
  saveProduct(cloud.state, { id: productIds[0], thumbnail: null });
  expect(await images(true)).toEqual({});
  expect(counter.value("SELECT COUNT(*) FROM dairy_product_images")).toBe(0);
});

test("picture refreshes against a silent cloud hold up no search, and lose none of their products", async () => {
  const cloud = await startCloud({ shop: "dairy" });
  const counter = await startSignedInCounter(cloud);
  const products: { id: string; details: Document }[] = await counter.call("pos_search_products", {
    query: "",
    limit: 200,
  });
  const productIds = products.map(({ id }) => id);
  const images = (ids: string[], refresh: boolean) =>
    counter.call("pos_dairy_product_images", { productIds: ids, refresh });

  const search = async () => {
    const started = performance.now();
    await counter.call("pos_search_products", { query: "milk", limit: 5 });
    return performance.now() - started;
  };
  const quiet = Math.max(await search(), await search(), await search());

  // The page asks again whenever the products on screen change; more than there are threads to wait with.
  const silence = cloud.fault(SEED, { hang: true, times: Infinity });
  const refreshes = Array.from({ length: 600 }, (_, i) => images([productIds[i % productIds.length]], true));
  expect(await within(Math.max(500, 5 * quiet), search())).toBe("answered");

  silence.clear();
  await Promise.all(refreshes);
  const pictured = products.filter(({ details }) => details.imageUrl).length;
  expect(Object.keys(await images(productIds, false))).toHaveLength(pictured);
}, 60_000);

const ANSWERS_ON_THE_WAY: [string, string, string, (productIds: string[]) => Document][] = [
  ["a picture", "/media/", "pos_dairy_product_images", (productIds) => ({ productIds, refresh: true })],
  ["the merchant's profile", "/merchant/store", "pos_refresh_merchant_profile", () => ({})],
];

test.each(ANSWERS_ON_THE_WAY)(
  "a factory reset need not wait for %s on its way",
  async (_, path, command, args) => {
    const cloud = await startCloud({ shop: "dairy" });
    const counter = await startSignedInCounter(cloud);
    const products: { id: string }[] = await counter.call("pos_search_products", { query: "", limit: 200 });
    const stalled = cloud.fault(path, { hang: true, times: Infinity });
    const waiting = counter.call(command, args(products.map(({ id }) => id)));
    await waitFor("the request", () => stalled.hits > 0);

    await counter.call("pos_reset_local_data", { discardPending: true });
    stalled.clear();
    await expect(waiting).rejects.toThrow();
    expect(counter.value("SELECT COUNT(*) FROM dairy_product_images")).toBe(0);
    expect(counter.value("SELECT COUNT(*) FROM auth_session")).toBe(0);
  },
);

test("a store refresh that the cloud leaves unanswered holds up no other command", async () => {
  const cloud = await startCloud();
  const counter = await startSignedInCounter(cloud);
  const stalled = cloud.fault("/merchant/pos/bootstrap", { hang: true, times: Infinity });
  const refresh = counter.call("pos_refresh_bootstrap");
  await waitFor("the request", () => stalled.hits > 0);

  expect(await within(3_000, counter.call("pos_list_registers"))).toBe("answered");
  stalled.clear();
  await refresh.catch(() => {});
});
