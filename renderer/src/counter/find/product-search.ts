import { useEffect, useEffectEvent, useLayoutEffect, useState } from "react";
import { searchProducts } from "../../commands/catalog";
import type { CounterProduct } from "../../pricing";
import { catalogUpdateCount } from "../../state/catalog-updates";
import { isCodeLike, useStore } from "../../ui";
import { counter } from "../state";

const SCAN_DEBOUNCE_MS = 60;
const TYPING_DEBOUNCE_MS = 180;
const NOTHING: CounterProduct[] = [];

/** Searches as the operator types, and again when the catalogue changes. Only the last answer counts. */
export function useProductSearch(text: string): { results: CounterProduct[]; loading: boolean } {
  const query = text.trim();
  const version = useStore(catalogUpdateCount);
  const [answer, setAnswer] = useState({ query: "", results: NOTHING });

  useEffect(() => {
    if (!query) return;
    let current = true;
    const search = async () => {
      const results = await searchProducts(query).catch(() => NOTHING);
      if (current) setAnswer({ query, results });
    };
    const timer = setTimeout(search, isCodeLike(query) ? SCAN_DEBOUNCE_MS : TYPING_DEBOUNCE_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [query, version]);

  const answered = answer.query === query;
  if (!answered && answer.query) setAnswer({ query: "", results: NOTHING });
  return { results: answered ? answer.results : NOTHING, loading: query !== "" && !answered };
}

/**
 * Enter may come before the text has been looked up: a scanner's always does, and a person's often.
 * The returned function runs `action` at once, or as soon as the search for this text has answered.
 */
export function useSearchEnter(query: string, loading: boolean, action: () => void): () => void {
  const [awaited, setAwaited] = useState<string>();
  const run = useEffectEvent(action);

  useLayoutEffect(() => {
    if (awaited === undefined) return;
    if (awaited === query && loading) {
      counter.update({ lookupRunning: true });
      return () => counter.update({ lookupRunning: false });
    }
    setAwaited(undefined);
    if (awaited === query) run();
  }, [awaited, query, loading]);

  return () => (loading ? setAwaited(query) : action());
}
