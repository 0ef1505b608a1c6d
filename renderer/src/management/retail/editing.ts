import type { RetailDefinitions, RetailDraft } from "./draft";

/** What every section of the retail editor works on. */
export interface RetailEditing {
  draft: RetailDraft;
  change(changes: Partial<RetailDraft>): void;
  definitions: RetailDefinitions;
  reloadDefinitions(): Promise<void>;
  apparel: boolean;
  /** Shows a remark above the form. */
  say(status: string): void;
}
