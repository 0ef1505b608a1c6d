import { createContext, use } from "react";
import type { ManagementModule } from "../bridge/permissions";
import { Button, type ButtonProps } from "../ui";

/** Goes to a path inside the workspace, such as "/purchases/returns". */
export const WorkspaceNavigation = createContext<(path: string) => void>(() => {});

export function moduleOfPath(path: string): ManagementModule {
  return (
    (["inventory", "products", "vendors"] as const).find((module) => path.startsWith(`/${module}`)) ??
    "purchases"
  );
}

export function WorkspaceLink({ href, ...button }: ButtonProps & { href: string }) {
  const navigate = use(WorkspaceNavigation);
  return <Button {...button} onClick={() => navigate(href)} />;
}
