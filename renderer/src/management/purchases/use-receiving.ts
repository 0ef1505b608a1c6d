// The receiving screen's state: entering, posting, and retrying a post whose outcome is unknown.
import { useState } from "react";
import { friendlyErrorText } from "../../bridge/errors";
import { refuseUnless } from "../errors";
import { useAction, useRemote } from "../hooks";
import type { Receipt } from "../types";
import { loadActiveVendors } from "../vendors/vendor-form";
import { defaultDueDate, newPurchase, type PurchaseDraft, receivingBody } from "./receiving";
import { loadReceivingMode, type ReceivingMode } from "./receiving-mode";
import {
  clearPendingReceiving,
  createPendingReceiving,
  hasSavedDraft,
  type PendingReceiving,
  readPendingReceiving,
  restorePendingReceiving,
  submitReceiving,
} from "./saved-receiving";

export interface PostedPurchase {
  receipt: Receipt;
  draft: PurchaseDraft;
}

const AWAITING =
  "A receiving request is awaiting confirmation. Try Again retries the original request without adding stock twice.";
const UNCONFIRMED = "Receiving confirmation is pending. Try Again retries the original request safely.";

async function loadScreen() {
  const [vendors, mode] = await Promise.all([loadActiveVendors(), loadReceivingMode()]);
  refuseUnless(mode.canReceive, "We couldn't load purchase receiving.");
  await restorePendingReceiving();
  return { vendors, mode, pending: readPendingReceiving(), hasDraft: hasSavedDraft(), notice: AWAITING };
}

export function useReceiving() {
  const screen = useRemote(loadScreen);
  const [entered, setEntered] = useState(newPurchase);
  const [posted, setPosted] = useState<PostedPurchase>();
  const [posting, setPosting] = useState(false);
  const [status, say] = useState("");
  const action = useAction((error) => friendlyErrorText(error, "Invalid receiving request"));
  const draft = { ...entered, vendorId: entered.vendorId || (screen.value?.vendors[0]?.id ?? "") };
  const changeScreen = (changes: Partial<typeof screen.value>) =>
    screen.value && screen.set({ ...screen.value, ...changes });

  function change(changes: Partial<PurchaseDraft>) {
    setEntered((last) => {
      const next = { ...last, vendorId: last.vendorId || draft.vendorId, ...changes };
      return "dueDate" in changes ? next : { ...next, dueDate: defaultDueDate(next) };
    });
  }

  /** Gives no receipt while the outcome is unknown, and throws a refusal, after which the lines can be corrected. */
  async function submit(request: PendingReceiving): Promise<Receipt | undefined> {
    say("");
    setPosting(true);
    try {
      const receipt = await submitReceiving(request);
      say(`${receipt.receiveNumber} saved. Inventory stock updated.`);
      setEntered(newPurchase(draft.vendorId));
      screen.reload();
      return receipt;
    } catch (error) {
      const pending = await restorePendingReceiving().catch(() => request);
      changeScreen({ pending, notice: UNCONFIRMED });
      if (pending) return undefined;
      clearPendingReceiving(request);
      throw error;
    } finally {
      setPosting(false);
    }
  }

  async function post(mode: ReceivingMode) {
    const receipt = await submit(createPendingReceiving(receivingBody(draft, mode)));
    if (receipt) setPosted({ receipt, draft });
  }

  // Once the native record is gone, the first post has finished; sending again would be a new purchase.
  async function retry(known: PendingReceiving) {
    const pending = await restorePendingReceiving();
    if (pending) return submit(pending);
    clearPendingReceiving(known);
    setEntered(newPurchase(draft.vendorId));
    screen.reload();
  }

  return {
    ...action,
    ...{ screen, changeScreen, draft, change, posting, posted, setPosted, status, say },
    post: (mode: ReceivingMode) => action.run(() => post(mode)),
    retry: (known: PendingReceiving) => action.run(() => retry(known)),
  };
}

export type Receiving = ReturnType<typeof useReceiving>;
