import { authRoutes } from "./features/auth";
import { catalogRoutes } from "./features/catalog";
import { changesRoutes } from "./features/changes";
import { mediaRoutes } from "./features/media";
import { offlineEventRoutes } from "./features/offline-events";
import { orderRoutes } from "./features/orders";
import type { Route } from "./router";

/** A line per feature. The first route that matches takes a request. */
export const routes: Route[] = [
  // Sign-in and the shop's data
  ...authRoutes,
  ...catalogRoutes,
  ...mediaRoutes,

  // Synchronisation
  ...changesRoutes,
  ...offlineEventRoutes,
  ...orderRoutes,
];
