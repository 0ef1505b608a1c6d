import { activityRoutes } from "./features/activity";
import { authRoutes } from "./features/auth";
import { catalogRoutes } from "./features/catalog";
import { changesRoutes } from "./features/changes";
import { counterRoutes } from "./features/counters";
import { fiscalRoutes } from "./features/fiscal";
import { managementRoutes } from "./features/management";
import { mediaRoutes } from "./features/media";
import { offlineEventRoutes } from "./features/offline-events";
import { orderRoutes } from "./features/orders";
import { quoteRoutes } from "./features/quotes";
import { refundRoutes } from "./features/refunds";
import { registerRoutes } from "./features/registers";
import { saleRoutes } from "./features/sales";
import type { Route } from "./router";

/** A line per feature. The first route that matches takes a request. */
export const routes: Route[] = [
  // Sign-in and the shop's data
  ...authRoutes,
  ...catalogRoutes,
  ...mediaRoutes,

  // Selling
  ...registerRoutes,
  ...activityRoutes,
  ...quoteRoutes,
  ...saleRoutes,
  ...refundRoutes,
  ...fiscalRoutes,

  // The counter mesh
  ...counterRoutes,

  // Synchronisation
  ...changesRoutes,
  ...offlineEventRoutes,
  ...orderRoutes,

  // The back office
  ...managementRoutes,
];
