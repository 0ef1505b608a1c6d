import { isClothingMerchantType } from "../../pricing";
import { refuseUnless } from "../errors";
import { readMerchantType } from "../hooks";
import { cloud } from "../requests";

interface Capabilities {
  pharmacy?: { enabled?: boolean };
  retailReceivingV1?: boolean;
  itemDate?: { kind?: string };
}

export type ReceivingMode = Awaited<ReturnType<typeof loadReceivingMode>>;

/** How this store receives stock. Clothes carry a launch date where other goods carry an expiry. */
export async function loadReceivingMode() {
  const [capabilities, merchantType] = await Promise.all([
    cloud.get<Capabilities>("/merchant/purchases/capabilities"),
    readMerchantType(),
  ]);
  const savesLaunchDates = capabilities.itemDate?.kind === "LAUNCH";
  const batchTracked = capabilities.pharmacy?.enabled === true;
  return {
    merchantType,
    batchTracked,
    canReceive: batchTracked || capabilities.retailReceivingV1 === true,
    launch: savesLaunchDates || isClothingMerchantType(merchantType),
    savesLaunchDates,
  };
}

export function requireDateSaving({ launch, savesLaunchDates }: ReceivingMode) {
  refuseUnless(
    !launch || savesLaunchDates,
    "Launch date saving is not available yet. Please try again after the update.",
  );
}

export const dateLabel = ({ launch }: ReceivingMode) => (launch ? "Launch Date" : "Expiry");
export const dateWord = (mode: ReceivingMode) => dateLabel(mode).toLowerCase();
export const dateKey = ({ launch }: ReceivingMode) => (launch ? "launchDate" : "expiryDate");
