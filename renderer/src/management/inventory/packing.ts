import { configBaseLabel, parseStockUnitConfig, shortUnitLabel } from "../../pricing";
import type { Product } from "../types";

/** How a product is packed and what its stock is counted in; none without a usable setup. */
export function savedPacking(product: Product, pharmacy: boolean) {
  const config = parseStockUnitConfig(pharmacy ? product.stockUnitConfig : product.retailPackagingConfig);
  if (!config) return undefined;
  const baseLabel = configBaseLabel(config);
  const larger = config.units.filter(({ factor }) => factor > 1);
  const formulas = (larger.length > 0 ? larger : config.units).map(
    ({ label, factor }) => `1 ${shortUnitLabel(label)} = ${factor} ${baseLabel}`,
  );
  return { baseLabel, formula: formulas.join(" · ") };
}
