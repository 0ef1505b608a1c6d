import { hasNativeShell, readAppVersion } from "../bridge/native";
import { type Loaded, useLoaded } from "../ui";

/** The installed version; empty in an ordinary browser. */
export function useAppVersion(): Loaded<string> {
  return useLoaded(async () => (hasNativeShell() ? readAppVersion() : ""));
}
