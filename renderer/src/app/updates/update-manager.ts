import { errorText } from "../../bridge/errors";
import { invokeLogged, listenNativeEvent } from "../../bridge/native";
import { createStore } from "../../bridge/store";
import { ignore } from "../../bridge/values";
import { currentSale, prepareRuntimeStateForUpdate, runtime } from "../../state/runtime";
import { syncIndicator } from "../../state/sync-indicator";
import { pauseSync } from "../../state/sync-scheduler";

const FIRST_CHECK_MS = 30_000;
const CHECK_INTERVAL_MS = 21_600_000;
const RETRY_BASE_MS = 60_000;
const LONGEST_RETRY_MS = 1_800_000;

/** What ends a refusal to install, besides closing the dialog: an empty cart, the end of a sync run, or nothing. */
type Refusal = "" | "cart" | "sync" | "other";

export interface UpdateStatus {
  phase: "idle" | "checking" | "current" | "downloading" | "installing" | "ready" | "error";
  version: string;
  /** Bytes, as is `total`. */
  downloaded: number;
  total: number;
  message: string;
}

export const updates = createStore({
  status: { phase: "idle", version: "", downloaded: 0, total: 0, message: "" } as UpdateStatus,
  dialogOpen: false,
  /** The operator wants to see the outcome. An update found by the schedule never interrupts a sale. */
  asked: false,
  /** The version for which the first of the two confirmations was given. */
  confirmedVersion: "",
  checking: false,
  installing: false,
  error: "",
  /** Set when `error` refused an install; it is then shown only until its cause is gone. */
  refusal: "" as Refusal,
});

export function isUpdateBusy(): boolean {
  const { status, installing } = updates.get();
  return installing || ["checking", "downloading", "installing"].includes(status.phase);
}

/** Only an installer that ran and left the program as it was gives an error that names a version. */
function isFailedInstallation({ phase, version }: UpdateStatus) {
  return phase === "error" && version !== "";
}

function refuse(error: string, refusal: Refusal) {
  updates.update({ error, refusal });
}

function endRefusal(cause: Refusal) {
  if (updates.get().refusal === cause) refuse("", "");
}

const CART_REFUSAL = /^Complete or hold the current sale/;

/** A refusal answers the press that it refused, so it goes with the dialog. */
export function closeUpdateDialog(change: { asked?: boolean } = {}) {
  const { refusal } = updates.get();
  updates.update({
    ...change,
    dialogOpen: false,
    confirmedVersion: "",
    ...(refusal && { error: "", refusal: "" }),
  });
}

function takeStatus(status: UpdateStatus) {
  const { asked, dialogOpen } = updates.get();
  updates.update({ status, dialogOpen: dialogOpen || (asked && status.phase === "ready") });
}

async function check() {
  updates.update({ checking: true });
  try {
    takeStatus(await invokeLogged<UpdateStatus>("pos_check_update"));
  } finally {
    updates.update({ checking: false });
  }
}

/** Offers an update that is already staged, then checks on a schedule until the returned function is called. */
export function followUpdates(): () => void {
  let timer = setTimeout(scheduledCheck, FIRST_CHECK_MS);
  let stopped = false;
  let failures = 0;

  async function scheduledCheck() {
    if (!updates.get().checking)
      failures = await check().then(
        () => 0,
        () => failures + 1,
      );
    const delayMs =
      failures > 0 ? Math.min(LONGEST_RETRY_MS, RETRY_BASE_MS * 2 ** failures) : CHECK_INTERVAL_MS;
    if (!stopped) timer = setTimeout(scheduledCheck, delayMs);
  }

  const stopListening = listenNativeEvent("pos-update-progress", takeStatus);
  const stopFollowingCauses = [
    syncIndicator.subscribe(({ syncing }) => {
      if (!syncing) endRefusal("sync");
    }),
    runtime.subscribe(({ currentSale }) => {
      if (currentSale.items.length === 0) endRefusal("cart");
    }),
  ];
  invokeLogged<UpdateStatus>("pos_update_status").then((status) => {
    const { checking, asked } = updates.get();
    if (checking || asked) return;
    // The alert outlasts the next check, which offers the same version again.
    if (isFailedInstallation(status)) updates.update({ status, dialogOpen: true, error: status.message });
    else updates.update({ status, dialogOpen: status.phase === "ready" });
  }, ignore);

  return () => {
    stopped = true;
    clearTimeout(timer);
    stopListening();
    for (const stop of stopFollowingCauses) stop();
  };
}

/** The first of the two confirmations. */
export function confirmUpdate(version: string) {
  updates.update({ error: "", refusal: "", confirmedVersion: version });
}

/**
 * A check asked for by hand always asks the host, also with a release staged: the host may have withdrawn it, or
 * offer a newer one, and the staged copy is kept only while the host still offers it.
 */
export async function checkNow() {
  const { status, checking } = updates.get();
  if (checking || isUpdateBusy()) return;
  const started = { phase: "checking", downloaded: 0, total: 0, message: "Checking for updates" } as const;
  updates.update({ error: "", refusal: "", confirmedVersion: "", status: { ...status, ...started } });
  await check().catch((error) => {
    updates.update({ status: { ...updates.get().status, phase: "error", message: errorText(error) } });
  });
}

/** The second confirmation. When it succeeds, the program ends. */
export async function installUpdate() {
  const { status, installing, confirmedVersion } = updates.get();
  if (installing || status.phase !== "ready" || confirmedVersion !== status.version) return;
  if (syncIndicator.get().syncing) return refuse("Wait for sync to finish before installing.", "sync");

  updates.update({ error: "", refusal: "", installing: true });
  const resumeSync = pauseSync();
  try {
    await prepareRuntimeStateForUpdate();
    await invokeLogged("pos_install_update", { approved: true });
  } catch (error) {
    const text = errorText(error);
    refuse(text, CART_REFUSAL.test(text) && currentSale().items.length > 0 ? "cart" : "other");
    // A refused update may have been dropped, so that it can be checked for again.
    await invokeLogged<UpdateStatus>("pos_update_status").then(takeStatus, ignore);
  }
  resumeSync();
  updates.update({ installing: false, confirmedVersion: "" });
}
