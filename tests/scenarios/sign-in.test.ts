import { expect, test } from "vitest";
import { startCloud, startCounter, startSignedInCounter } from "../support";

const REFRESH = "/merchant/auth/refresh";
const login = (identifier: string, password: string) => ({ input: { identifier, password } });

test("a remembered cashier signs in by phone without the cloud, and no secret is readable", async () => {
  const cloud = await startCloud({ generatedProducts: 2500 });
  const { cashier } = cloud.users;
  const counter = await startCounter(cloud);
  await counter.call("pos_debug_configure", { enabled: true });
  expect(await counter.signIn(cashier, true)).toMatchObject({ mode: "live", user: { id: cashier.id } });
  await counter.call("pos_pull_catalog");
  expect(cloud.requestsTo("/merchant/desktop/catalog/seed")).toHaveLength(3);

  const debugLog = JSON.stringify(await counter.call("pos_debug_drain"));
  expect(debugLog).toContain("/merchant/auth/login");
  for (const secret of [
    cashier.password,
    ...Object.keys({ ...cloud.state.accessTokens, ...cloud.state.refreshTokens }),
  ]) {
    expect(debugLog).not.toContain(secret);
    expect(counter.home.filesHolding(secret)).toEqual([]);
  }

  cloud.goOffline();
  await counter.restart();
  expect(await counter.refusal("pos_login", login(cashier.email, "wrong"))).toBe(
    "Offline password did not match saved verifier.",
  );
  expect(await counter.refusal("pos_login", login("someone", cashier.password))).toMatch(
    /^This POS is locked to a different saved cashier/,
  );
  expect(await counter.call("pos_login", login("+92 300-5550102", cashier.password))).toMatchObject({
    mode: "offline",
    user: { id: cashier.id, membershipStatus: "OFFLINE_VERIFIED", permissions: cashier.permissions },
  });
  const { barcode, name } = cloud.product("GEN-2500");
  expect(await counter.call("pos_search_products", { query: barcode })).toMatchObject([{ name }]);
});

test("a rejected password closes every way in without the cloud, until the next live sign-in", async () => {
  const cloud = await startCloud();
  const { email, password } = cloud.users.cashier;
  const counter = await startSignedInCounter(cloud);
  const saved = { identifier: email };
  expect(await counter.call("pos_read_remembered_password", saved)).toBe(password);
  expect(await counter.call("pos_continue_saved_login", saved)).toMatchObject({
    user: { status: "REMEMBERED_DEVICE" },
  });

  cloud.fault("/merchant/auth/login", { html: "<h1>Bad gateway</h1>" });
  expect(await counter.refusal("pos_login", login(email, password))).toMatch(/^API response error: /);
  expect(await counter.refusal("pos_login", login(email, "wrong"))).toMatch(/^Live login rejected/);

  cloud.goOffline();
  expect(await counter.call("pos_read_remembered_password", saved)).toBeNull();
  expect(await counter.refusal("pos_continue_saved_login", saved)).toMatch(/^Latest live login rejected/);
  expect(await counter.refusal("pos_login", login(email, password))).toMatch(/^Latest live login rejected/);

  cloud.goOnline();
  await counter.signIn(cloud.users.cashier, false);
  expect(await counter.call("pos_read_auth_session")).toMatchObject({
    liveRejectedAt: null,
    hasOfflineVerifier: false,
  });
  expect(await counter.refusal("pos_continue_saved_login", saved)).toMatch(
    /^Remember this device is not enabled/,
  );
});

test("a changed name and password reach the cloud and the offline sign-in", async () => {
  const cloud = await startCloud();
  const { email, password } = cloud.users.cashier;
  const counter = await startSignedInCounter(cloud);
  cloud.expireTokens();
  expect(await counter.call("pos_update_account_profile", { displayName: " Bilal A. " })).toBe("Bilal A.");
  expect(
    await counter.refusal("pos_change_account_password", {
      currentPassword: "wrong",
      newPassword: "long enough",
    }),
  ).toBe("API error 400: Current password is incorrect");
  await counter.call("pos_change_account_password", {
    currentPassword: password,
    newPassword: "long enough",
  });
  expect(await counter.call("pos_forgot_password", { input: { identifier: email } })).toEqual({
    requested: true,
    resetToken: null,
    expiresInMinutes: 30,
  });

  cloud.goOffline();
  expect(await counter.refusal("pos_login", login(email, password))).toMatch(/did not match/);
  expect(await counter.call("pos_login", login(email, "long enough"))).toMatchObject({
    user: { displayName: "Bilal A." },
  });
});

test("callers that meet an expired token together never send a spent one", async () => {
  const cloud = await startCloud();
  const counter = await startSignedInCounter(cloud);
  for (let round = 0; round < 3; round++) {
    cloud.expireTokens();
    await Promise.all([
      counter.call("pos_refresh_bootstrap"),
      counter.call("pos_pull_catalog"),
      ...Array.from({ length: 4 }, () => counter.call("pos_refresh_merchant_profile")),
    ]);
  }
  expect(cloud.requestsTo(REFRESH).filter(({ status }) => status !== 200)).toEqual([]);
});

test("a second merchant is refused until a factory reset, which leaves a sound backup", async () => {
  const [first, second] = await Promise.all([startCloud(), startCloud({ shop: "dairy" })]);
  const counter = await startSignedInCounter(first);
  counter.query("INSERT INTO sync_outbox(id,event_type,payload_json) VALUES('unsent','NOTE','{}')");
  const triggers = counter.value("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'");
  counter.cloud = second;
  await counter.restart();
  await expect(counter.signIn(second.users.owner)).rejects.toThrow(
    /^This POS is already in use by another merchant/,
  );
  expect(await counter.refusal("pos_reset_local_data")).toMatch(/^Confirm deletion of pending offline sales/);

  await expect.poll(() => counter.call("pos_reset_local_data", { discardPending: true })).toBeNull();
  expect(await counter.call("pos_read_auth_session")).toBeNull();
  expect(await counter.call("pos_local_product_count")).toBe(0);
  expect(await counter.refusal("pos_pull_catalog")).toMatch(/^Live auth token is not available/);
  expect(counter.value("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'")).toBe(triggers);

  const copies = counter.home.filesHolding("Basmati Rice");
  expect(copies).toEqual([
    expect.stringMatching(/factory-reset-backups\/\d{8}-\d{6}-.{36}\/brimvale-pos.sqlite3$/),
  ]);
  expect(counter.home.query("PRAGMA integrity_check", copies[0])).toEqual([{ integrity_check: "ok" }]);
  expect(counter.home.query("SELECT id FROM sync_outbox", copies[0])).toEqual([{ id: "unsent" }]);
  expect(await counter.signIn(second.users.owner)).toMatchObject({ mode: "live" });
});
