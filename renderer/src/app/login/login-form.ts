import { createStore } from "../../bridge/store";
import { ignore } from "../../bridge/values";
import {
  forgotPassword,
  login,
  readAuthSession,
  readRememberedPassword,
  resetLocalData,
} from "../../commands/account";
import { flushRuntimeState, restoreRuntimeState } from "../../state/runtime";
import { enterCounter } from "../../state/session";
import { pauseSync, scheduleSync } from "../../state/sync-scheduler";
import { clearBrowserStorage } from "./browser-storage";
import { forgotPasswordErrorText, resetErrorText, signInErrorText } from "./login-errors";

export function createLoginForm() {
  return createStore({
    identifier: "",
    password: "",
    rememberDevice: false,
    /** What the operator has typed or chosen is never overwritten by the saved sign-in. */
    typed: false,
    rememberTouched: false,
    running: "" as "" | "sign-in" | "factory-reset" | "password-reset",
    status: "",
    errorTitle: "Login failed",
    error: "",
  });
}

export type LoginForm = ReturnType<typeof createLoginForm>;

export async function prefill(form: LoginForm) {
  const session = await readAuthSession().catch(ignore);
  if (!session || form.get().typed) return;

  const identifier = session.email || session.phoneE164 || "";
  const remembered =
    session.hasOfflineVerifier === true && !session.liveRejectedAt && !session.mustChangePassword;
  form.update({ identifier, ...(!form.get().rememberTouched && { rememberDevice: remembered }) });

  const stillWanted = () => !form.get().typed && form.get().rememberDevice;
  if (!remembered || !identifier || !stillWanted()) return;
  try {
    const password = await readRememberedPassword(identifier);
    if (password && stillWanted()) form.update({ password });
  } catch {
    if (form.get().typed) return;
    form.update({
      errorTitle: "Saved sign-in unavailable",
      error:
        "Saved password could not be restored on this Windows account. Enter it again and keep Remember this device checked.",
    });
  }
}

export async function signIn(form: LoginForm) {
  const { identifier, password, rememberDevice, running } = form.get();
  if (running === "sign-in" || running === "factory-reset") return;
  const status = "Checking merchant credentials...";
  form.update({ running: "sign-in", typed: true, errorTitle: "Login failed", error: "", status });
  try {
    const result = await login({ identifier, password, rememberDevice });
    const demo = result.user.merchantId === "demo-merchant";
    const live = result.mode === "live";
    const opening = live
      ? "Live login approved. Opening POS..."
      : "Offline login verified. Using saved local data.";
    form.update({ status: demo ? "Demo login ready. Using local demo data." : opening });
    await enterCounter(result);
    if (live && !demo) scheduleSync("initial-login");
  } catch (error) {
    form.update({ error: signInErrorText(error), status: "" });
  }
  form.update({ running: "" });
}

export async function requestPasswordReset(form: LoginForm) {
  form.update({ running: "password-reset", error: "", status: "Requesting password reset..." });
  try {
    await forgotPassword(form.get().identifier);
    form.update({ status: "Password reset request sent. Check registered email/phone." });
  } catch (error) {
    form.update({ error: forgotPasswordErrorText(error), status: "" });
  }
  form.update({ running: "" });
}

export async function factoryReset(form: LoginForm) {
  if (form.get().running) return;
  form.update({ running: "factory-reset", error: "", status: "Factory resetting store POS data..." });
  const resumeSync = pauseSync();
  try {
    await flushRuntimeState().catch(ignore);
    await resetLocalData(true);
    // Forget the old counter now, or unloading the page would save it into the fresh database.
    await restoreRuntimeState();
    await clearBrowserStorage();
    form.update({ status: "Factory reset complete. Reloading fresh app..." });
    location.reload();
  } catch (error) {
    resumeSync();
    form.update({
      running: "",
      errorTitle: "Factory Reset failed",
      error: resetErrorText(error),
      status: "",
    });
  }
}
