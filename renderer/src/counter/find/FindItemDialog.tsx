import "./find.css";
import { type KeyboardEvent, useEffect, useEffectEvent, useLayoutEffect, useRef, useState } from "react";
import {
  type CounterProduct,
  exactCodeMatches,
  isPharmacyItem,
  perUnit,
  remainingStock,
  saleUnitPrice,
} from "../../pricing";
import type { CurrentSale } from "../../state/types";
import {
  Button,
  Dialog,
  EmptyState,
  focusAndSelect,
  LoadingState,
  SearchInput,
  StatusBanner,
  useScanTaker,
  useStore,
} from "../../ui";
import { applyStockMap } from "../availability";
import { modes } from "../modes";
import { addProductToSale } from "../sale";
import { closeDialog, counter, dismissNotice, findScanned, scanDealtWith, showNotice } from "../state";
import { missedScanText } from "./missed-scan";
import { priceText, unitLabelOf } from "./prices";
import { useProductSearch, useSearchEnter } from "./product-search";
import { QuickQuantityDialog } from "./QuickQuantityDialog";
import { SearchResults } from "./SearchResults";

/** Searched at opening so that a list shows at once. It is selected, so typing replaces it. */
const FIRST_QUERY = "a";

const WORDING = {
  retail: {
    placeholder: "Scan barcode or search product...",
    nothingFound: "Try a different name or barcode.",
    prompt: "Search by name or scan a barcode.",
  },
  pharmacy: {
    placeholder: "Search product, formulation, manufacturer, company or scan barcode...",
    nothingFound: "Try a different product, formulation, manufacturer, company or barcode.",
    prompt: "Search by product, formulation, manufacturer, company or scan a barcode.",
  },
};

interface FindItemDialogProps {
  sale: CurrentSale;
  /** A code that a scanner typed at the counter, and the number of that scan. */
  scanned?: string;
  scan?: number;
}

export function FindItemDialog({ sale, scanned, scan }: FindItemDialogProps) {
  const input = useRef<HTMLInputElement>(null);
  const answeringScan = useRef(scanned !== undefined);
  const [query, setQuery] = useState(scanned ?? FIRST_QUERY);
  const [navigatedId, setNavigatedId] = useState<string>();
  const [popupId, setPopupId] = useState<string>();
  const stockMap = useStore(counter, "stockMap");
  const { results: found, loading } = useProductSearch(query);

  const results = found.map((product) => applyStockMap(product, stockMap));
  const addable = results.filter((product) => remainingStock(product, sale.items) > 0);
  const selected: CounterProduct | undefined = addable.find(({ id }) => id === navigatedId) ?? addable[0];
  const popupProduct = results.find(({ id }) => id === popupId);
  const pharmacy = useStore(modes, "pharmacy") || results.some(isPharmacyItem);
  const wording = WORDING[pharmacy ? "pharmacy" : "retail"];
  const searched = query.trim();

  // The next scan must replace the last one.
  useLayoutEffect(() => {
    if (!popupId) focusAndSelect(input.current);
  }, [popupId]);

  // Once the scanned code has its product, the next scan may come.
  useEffect(() => {
    if (popupId) scanDealtWith(scan);
  }, [popupId, scan]);

  const enter = useSearchEnter(query, loading, () => {
    const exact = exactCodeMatches(results, query);
    if (answeringScan.current) {
      answeringScan.current = false;
      if (exact.length === 1) return setPopupId(exact[0].id);
      showNotice("danger", missedScanText(searched, exact.length));
      return focusAndSelect(input.current);
    }
    const isCode = !navigatedId && (/^\d+$/.test(searched) || exact.length > 0);
    const product = isCode ? exact.length === 1 && exact[0] : selected;
    if (product) setPopupId(product.id);
    else focusAndSelect(input.current);
  });

  // A scan that misses the search field, landing on a result or a button, is still a search.
  useScanTaker(input, findScanned);

  const enterScanned = useEffectEvent(() => {
    if (scanned) enter();
  });
  useEffect(() => enterScanned(), []);

  function search(text: string) {
    // The scanner guard putting the text back as it was is no edit of the cashier's.
    if (text === query) return;
    answeringScan.current = false;
    setQuery(text);
    setNavigatedId(undefined);
    setPopupId(undefined);
  }

  function onSearchKey(event: KeyboardEvent) {
    const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
    if (step || event.key === "Enter") event.preventDefault();
    if (step) answeringScan.current = false;
    if (step && selected) setNavigatedId(addable.at((addable.indexOf(selected) + step) % addable.length)?.id);
    if (event.key === "Enter" && !event.repeat && !event.nativeEvent.isComposing) enter();
  }

  function onDialogKey(event: KeyboardEvent) {
    if (event.key === "F2" || event.key === "F12") event.preventDefault();
    if (event.key === "F2") focusAndSelect(input.current);
  }

  const empty = loading ? (
    <LoadingState title="Searching...">Please wait.</LoadingState>
  ) : (
    <EmptyState icon="barcode" title={searched ? "No items found" : "Find your next item"}>
      {searched ? wording.nothingFound : wording.prompt}
    </EmptyState>
  );

  return (
    <Dialog
      title="Find Item"
      icon="barcode"
      size="wide"
      className="find-dialog"
      closeLabel="Close Find Item"
      onClose={closeDialog}
      onKeyDown={onDialogKey}
      footer={
        <>
          {selected && <Selection product={selected} pharmacy={pharmacy} />}
          <FindNotice pending={sale.recoveryPending === true} />
          <Button keyHint="Esc" onClick={closeDialog}>
            Close
          </Button>
          <Button
            variant="primary"
            icon="plus"
            keyHint="Enter"
            disabled={!selected || loading}
            onClick={() => enter()}
          >
            Add to Sale
          </Button>
        </>
      }
    >
      <SearchInput
        takesScans
        ref={input}
        className="input-large"
        placeholder={wording.placeholder}
        value={query}
        onValue={search}
        onKeyDown={onSearchKey}
      />
      <div className="find-heading">
        <h3>Search Results</h3>
        <span className="push">{searched && `“${searched}”`}</span>
        {loading ? "Searching..." : `${results.length} matches`}
      </div>
      <SearchResults
        products={results}
        lines={sale.items}
        pharmacy={pharmacy}
        selectedId={selected?.id}
        empty={results.length === 0 && empty}
        onPick={setPopupId}
      />
      {popupProduct && (
        <QuickQuantityDialog
          product={popupProduct}
          available={Math.floor(remainingStock(popupProduct, sale.items))}
          onAdd={(quantity) => addProductToSale(popupProduct, quantity)}
          onClose={() => setPopupId(undefined)}
        />
      )}
    </Dialog>
  );
}

function Selection({ product, pharmacy }: { product: CounterProduct; pharmacy: boolean }) {
  const unit = pharmacy ? unitLabelOf(product) : "";
  return (
    <div className="find-selection">
      <span>
        Selected: <strong>{product.name}</strong>
      </span>
      <small>
        {pharmacy && !unit ? "Catalog price" : perUnit("Price", unit)}{" "}
        {priceText(() => saleUnitPrice(product))}
      </small>
    </div>
  );
}

function FindNotice({ pending }: { pending: boolean }) {
  const { tone, message } = useStore(counter, "notice");
  const variant = pending || tone === "info" ? "pending" : tone;
  return (
    <div className="find-notice" aria-live="polite">
      <StatusBanner message={message} variant={variant} onDismiss={dismissNotice} />
    </div>
  );
}
