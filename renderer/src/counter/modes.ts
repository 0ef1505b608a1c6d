import { createStore } from "../bridge/store";
import { ignore, sameJson } from "../bridge/values";
import { readAuthSession } from "../commands/account";
import { readPharmacyStatus, readReceiptBranding, refreshMerchantProfile } from "../commands/catalog";
import { isClothingMerchantType, isDairyMerchantType, type StoreTax } from "../pricing";
import { counter, dismissNotice, showNotice } from "./state";

export const STORE_NOT_READY = "Store configuration is not ready. Sync this POS and try again.";

/** How this kind of shop sells. Kept between visits to the counter, so that its layout doesn't jump. */
export const modes = createStore({
  /** Null until the first load has ended. */
  storeReady: null as boolean | null,
  pharmacy: false,
  unitConversions: false,
  retailPackaging: false,
  productImages: false,
  dairyLayout: false,
  storeTax: {} as StoreTax,
});

let loading = false;

export async function loadCounterModes() {
  if (loading) return;
  loading = true;
  const ready = await readModes().catch(() => false);
  loading = false;

  modes.update({ storeReady: ready });
  if (!ready) showNotice("danger", STORE_NOT_READY);
  else if (counter.get().notice.message === STORE_NOT_READY) dismissNotice();
}

async function readModes(): Promise<boolean> {
  const [status, branding, session] = await Promise.all([
    readPharmacyStatus(),
    readReceiptBranding(),
    readAuthSession(),
  ]);
  const storeTax = { taxEnabled: branding.taxEnabled, taxPercentage: branding.taxPercentage };
  if (!sameJson(storeTax, modes.get().storeTax)) modes.update({ storeTax });

  const ready = status.configKnown !== false && typeof status.enabled === "boolean";
  const pharmacy = ready ? status.enabled : modes.get().pharmacy;
  const type = session?.merchantType || (await refreshMerchantProfile().catch(ignore));
  modes.update({
    pharmacy,
    unitConversions: ready && pharmacy && status.unitConversionsEnabled === true,
    retailPackaging: ready && !pharmacy && status.retailPackagingEnabled === true,
    productImages: ready && isClothingMerchantType(type),
    dairyLayout: ready && !pharmacy && isDairyMerchantType(type),
  });
  return ready;
}
