import { useEffect, useState } from "react";
import { ignore } from "../bridge/values";
import { readAuthSession } from "../commands/account";
import { type ProductImages, readProductImages } from "../commands/catalog";
import { isClothingMerchantType, isDairyMerchantType } from "../pricing";
import { catalogUpdateCount } from "../state/catalog-updates";
import { useStore } from "../ui";

/** Shows the cached pictures, then those that the cloud has now. Only some kinds of shop have any. */
async function loadImages(ids: string[], show: (images: ProductImages) => void) {
  const type = (await readAuthSession())?.merchantType;
  if (!isDairyMerchantType(type) && !isClothingMerchantType(type)) return;
  show(await readProductImages(ids));
  show(await readProductImages(ids, true));
}

/** The pictures of these products. Those already shown stay while new ones load, so nothing flickers. */
export function useProductImages(productIds: string[]): ProductImages {
  const [images, setImages] = useState<ProductImages>({});
  const request = JSON.stringify({
    ids: [...new Set(productIds)].sort(),
    version: useStore(catalogUpdateCount),
  });

  useEffect(() => {
    const { ids } = JSON.parse(request) as { ids: string[] };
    let current = true;
    if (ids.length > 0) loadImages(ids, (loaded) => current && setImages(loaded)).catch(ignore);
    return () => {
      current = false;
    };
  }, [request]);
  return images;
}
