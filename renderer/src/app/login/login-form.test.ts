import { expect, test } from "vitest";
import { installFakeShell } from "../../testing/fake-shell";
import { signInErrorText } from "./login-errors";
import { createLoginForm, prefill } from "./login-form";

test.each([
  ["a remembered device", {}, {}, "secret"],
  ["a device whose sign-in was rejected", { liveRejectedAt: "today" }, {}, ""],
  ["an operator who unchecks the box meanwhile", {}, { rememberDevice: false }, ""],
  ["an operator who types meanwhile", {}, { typed: true }, ""],
])("the saved password and %s", async (_, session, meanwhile, password) => {
  const form = createLoginForm();
  installFakeShell({
    pos_read_auth_session: () => ({ email: "a@shop.example", hasOfflineVerifier: true, ...session }),
    pos_read_remembered_password: () => {
      form.update(meanwhile);
      return "secret";
    },
  });
  await prefill(form);
  expect(form.get()).toMatchObject({ identifier: "a@shop.example", password });
});

test("401 means wrong credentials only as a status", () => {
  expect(signInErrorText("API error 401: no")).toMatch(/^Invalid email/);
  expect(signInErrorText("Network error: 127.0.0.1:40193 refused")).toMatch(/^Network\/API is unavailable/);
});
