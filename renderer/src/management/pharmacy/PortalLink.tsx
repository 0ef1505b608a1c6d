import { useStore } from "../../ui";
import { mediaOrigin } from "../media";

/** Opens a page of the merchant's portal in the system's browser, leaving the form as it is. */
export function PortalLink({ path, children }: { path: string; children: string }) {
  return (
    <a href={useStore(mediaOrigin) + path} target="_blank" rel="noreferrer">
      {children}
    </a>
  );
}
