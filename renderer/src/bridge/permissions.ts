export type ManagementModule = "products" | "purchases" | "inventory" | "vendors";

type Member = { membershipKind?: string | null; permissions?: string[] | null } | null | undefined;

export function isOwner(user: Member): boolean {
  return user?.membershipKind === "OWNER";
}

function may(user: Member, permission: string): boolean {
  return isOwner(user) || (user?.permissions?.includes(permission) ?? false);
}

/** The management modules that the user may open, in the order of their tabs. */
export function managementModules(user: Member): ManagementModule[] {
  const products = may(user, "products");
  const inventory = may(user, "inventory");
  const allowed = { products, purchases: products || inventory, inventory, vendors: products || inventory };
  return (Object.keys(allowed) as ManagementModule[]).filter((module) => allowed[module]);
}

export function onlineOrdersAllowed(user: Member): boolean {
  return may(user, "orders");
}

export function requireOnline(online: boolean) {
  if (!online) {
    throw new Error(
      "Internet connection is required. Management changes are saved directly to the server; nothing was queued offline.",
    );
  }
}
