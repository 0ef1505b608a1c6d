import { correctionRoutes } from "./corrections";
import { definitionRoutes } from "./definitions";
import { familyRoutes } from "./families";
import { inventoryRoutes } from "./inventory";
import { libraryRoutes } from "./library";
import { productRoutes } from "./products";
import { purchaseRoutes } from "./purchases";
import { returnRoutes } from "./returns";
import { savedValueRoutes } from "./saved-values";
import { vendorRoutes } from "./vendors";

export const managementRoutes = [
  ...productRoutes,
  ...correctionRoutes,
  ...familyRoutes,
  ...definitionRoutes,
  ...savedValueRoutes,
  ...libraryRoutes,
  ...inventoryRoutes,
  ...vendorRoutes,
  ...returnRoutes,
  ...purchaseRoutes,
];
