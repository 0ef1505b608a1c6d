// Changing the unit in which a medicine is counted: reviewed first, then confirmed with the review's token.
import { requireInteger, requireProduct } from "../../checks";
import { type Request, refuse } from "../../router";
import { sha256 } from "../../values";
import { saveBatch, setStock } from "../../writes";
import { optionalMoney, productsRoute, requireMoney } from "./common";
import { batchesOf } from "./inventory";
import { unitSetup } from "./product-fields";
import { storeProduct } from "./products";

function review({ state, params, body }: Request) {
  const product = requireProduct(state, params.id);
  const before = state.stock[product.id].quantity;
  const after = {
    quantity: requireInteger(body, "quantity"),
    stockUnitConfig: unitSetup(body.definition ?? {}),
    regularPrice: requireMoney(body.regularPrice, "regularPrice"),
  };
  const batches = batchesOf(state, product.id)
    .filter(({ availableQty }) => availableQty > 0)
    .map((batch) => ({ ...batch, availableQty: (batch.availableQty * after.quantity) / before }));
  return {
    before: { quantity: before, stockUnit: body.previousStockUnit, regularPrice: product.regularPrice },
    after,
    batches,
    looseMigration: after.quantity > before ? { batchCount: batches.length } : undefined,
    blockers: batches
      .filter(({ availableQty }) => !Number.isInteger(availableQty))
      .map(({ batchNo }) => `Batch ${batchNo} does not hold a whole number of packs.`),
    reviewToken: sha256(JSON.stringify([product.updatedAt, before, after])),
  };
}

export const correctionRoutes = [
  productsRoute("POST", "/products/:id/stock-units/correction-preview", review),

  productsRoute("POST", "/products/:id/stock-units/correction-confirm", (request) => {
    const { state, params, body } = request;
    const { after, batches, blockers, reviewToken } = review(request);
    if (body.reviewToken !== reviewToken) refuse(409, "Stock changed. Review the correction again.");
    if (blockers.length > 0 || body.countersSynced !== true)
      refuse(400, "This correction cannot be confirmed.");
    const { attributes } = state.products[params.id];
    const { dosageForm, strength = attributes?.strength, piecesPerPack } = body;
    const fields = {
      id: params.id,
      stockUnitConfig: after.stockUnitConfig,
      regularPrice: after.regularPrice,
      costPrice: optionalMoney(body.costPrice, "costPrice"),
      salePrice: optionalMoney(body.salePrice, "salePrice"),
      attributes: { ...attributes, dosageForm, strength, piecesPerPack },
    };
    for (const batch of batches) saveBatch(state, batch);
    setStock(state, params.id, after.quantity, body.lowStockThreshold, {
      type: "UNIT_CORRECTION",
      reason: body.reason,
    });
    return { product: storeProduct(state, fields) };
  }),
];
