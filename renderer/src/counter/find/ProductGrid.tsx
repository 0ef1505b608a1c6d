import "./find.css";
import { type RefObject, useCallback, useEffect, useEffectEvent, useRef, useState } from "react";
import { matchesSearch } from "../../bridge/values";
import {
  type CartLine,
  type CounterProduct,
  exactCodeMatches,
  findLine,
  formatMoney,
  productDisplayName,
} from "../../pricing";
import { useProductImages } from "../../products/images";
import { ProductThumbnail } from "../../products/ProductThumbnail";
import {
  Badge,
  Button,
  Card,
  Choices,
  classes,
  EmptyState,
  focusAndSelect,
  Icon,
  KeyHint,
  LoadingState,
  SearchInput,
  Select,
  StatusBanner,
  unbrokenMeasures,
  usePageEvent,
  useScreenRefresh,
  useScreenScanTaker,
  useStore,
} from "../../ui";
import { applyStockMap } from "../availability";
import { addProductToSale } from "../sale";
import { counter, showNotice } from "../state";
import { categoriesOf, gridProductState, loadGridProducts, productCategory } from "./grid-products";
import { missedScanText } from "./missed-scan";
import { useProductSearch, useSearchEnter } from "./product-search";

interface ProductGridProps {
  lines: CartLine[];
  disabled: boolean;
  input: RefObject<HTMLInputElement | null>;
}

/** The list stays as it is while it is being read again. */
function useGridProducts() {
  const [grid, setGrid] = useState({
    products: [] as CounterProduct[],
    count: 0,
    loading: true,
    failed: false,
  });
  const reload = useCallback(() => {
    loadGridProducts().then(
      (loaded) => setGrid({ ...loaded, loading: false, failed: false }),
      () => setGrid((last) => ({ ...last, loading: false, failed: true })),
    );
  }, []);
  useEffect(reload, [reload]);
  usePageEvent("brimvale:catalog-updated", reload);
  useScreenRefresh(reload);
  return { ...grid, reload };
}

/** A dairy sells few products all day, so they are listed for tapping. A search reaches all the others. */
export function ProductGrid({ lines, disabled, input }: ProductGridProps) {
  const { products, count, loading, failed, reload } = useGridProducts();
  const [search, setSearch] = useState("");
  const [wantedCategory, setCategory] = useState("");
  const { results, loading: searching } = useProductSearch(search);
  const stockMap = useStore(counter, "stockMap");
  useEffect(() => input.current?.focus(), [input]);

  const categories = categoriesOf(products);
  const category = categories.some(({ value }) => value === wantedCategory) ? wantedCategory : "";
  const unlisted = results.filter((result) => !products.some(({ id }) => id === result.id));
  const listedImages = useProductImages(products.map(({ id }) => id));
  const images = { ...useProductImages(unlisted.map(({ id }) => id)), ...listedImages };
  const shown = products
    .filter((product) => matchesSearch(search, [productDisplayName(product), product.sku, product.barcode]))
    .concat(unlisted)
    .filter((product) => !category || productCategory(product).value === category)
    .map((product) => applyStockMap(product, stockMap));

  function add(product: CounterProduct) {
    if (!disabled && !failed && addProductToSale(product)) setSearch("");
    focusAndSelect(input.current);
  }

  // A listed product's own code needs no search, so quick scans in a row are all taken.
  const listedCode = exactCodeMatches(products, search).length > 0;
  /** Settles the scan being looked up, so that the next one may come. */
  const scanAnswered = useRef<{ code: string; answered: () => void }>(undefined);
  const answerScan = () => {
    scanAnswered.current?.answered();
    scanAnswered.current = undefined;
  };
  useEffect(() => answerScan, []);

  const enter = useSearchEnter(search, searching && !listedCode, () => {
    const exact = exactCodeMatches(shown, search);
    const candidates = exact.length > 0 ? exact : shown;
    if (candidates.length === 1) add(candidates[0]);
    else {
      focusAndSelect(input.current);
      // A scan that found no product, or several, is named until the cashier acts on it; the scans
      // after it wait meanwhile.
      if (scanAnswered.current) return nameMissedScan(missedScanText(search.trim(), exact.length));
      if (exact.length === 0 && search.trim() && shown.length > 1)
        showNotice("info", `${shown.length} products match. Tap one, or type more of its name.`);
    }
    answerScan();
  });
  /** Settles the scan once its notice goes, as when the cashier dismisses it or adds a product. */
  function nameMissedScan(message: string) {
    showNotice("danger", message);
    const named = counter.get().notice;
    const scan = scanAnswered.current;
    const stop = counter.subscribe(({ notice }) => {
      if (notice === named) return;
      stop();
      if (scanAnswered.current === scan) answerScan();
    });
  }

  // A scan that lands anywhere else on the counter is looked up here, as if it had been typed here.
  const [scanned, setScanned] = useState<{ code: string; answered: () => void }>();
  useScreenScanTaker(
    (code) =>
      new Promise<void>((answered) => {
        setSearch(code);
        setScanned({ code, answered });
      }),
  );
  const enterScanned = useEffectEvent((answering: { code: string; answered: () => void }) => {
    scanAnswered.current = answering;
    enter();
  });
  useEffect(() => {
    if (scanned === undefined || scanned.code !== search) return;
    setScanned(undefined);
    enterScanned(scanned);
  }, [scanned, search]);
  // A search typed over a scan that is still looked up ends it.
  useEffect(() => {
    if (scanAnswered.current && scanAnswered.current.code !== search) answerScan();
  }, [search]);

  const countBadge = (
    <span role="img" aria-label={loading ? "Loading product count" : `${count} total products`}>
      <Badge>{loading ? "…" : `${count.toLocaleString()} ${count === 1 ? "product" : "products"}`}</Badge>
    </span>
  );

  return (
    <Card flush title="Products" icon="inventory" className="dairy-products-panel" actions={countBadge}>
      <div className="grid-filters">
        <SearchInput
          ref={input}
          data-screen-focus
          aria-label="Search counter products"
          placeholder="Search item or scan barcode"
          takesScans
          suffix={<KeyHint>F2</KeyHint>}
          value={search}
          onValue={setSearch}
          onKeyDown={(event) =>
            event.key === "Enter" && !event.repeat && !event.nativeEvent.isComposing && enter()
          }
        />
        <CategoryFilter categories={categories} value={category} onValue={setCategory} />
        <StatusBanner variant="danger" message={failed && "Unable to load products. Please retry."}>
          <Button size="small" onClick={reload}>
            Retry
          </Button>
        </StatusBanner>
      </div>
      <div className="table-scroll">
        {shown.map((product) => (
          <ProductRow
            key={product.id}
            product={product}
            lines={lines}
            image={images[product.id]}
            disabled={disabled || failed}
            onAdd={add}
          />
        ))}
        {shown.length === 0 && (
          <NoProducts loading={loading || searching} filtered={Boolean(search.trim() || category)} />
        )}
      </div>
    </Card>
  );
}

function CategoryFilter(props: {
  categories: { value: string; label: string }[];
  value: string;
  onValue: (value: string) => void;
}) {
  const { categories, ...chosen } = props;
  const all = { value: "", label: "All" };
  const label = "Counter product categories";
  if (categories.length <= 2) return <Choices label={label} choices={[all, ...categories]} {...chosen} />;
  return (
    <div className="grid-categories">
      <Choices label={label} choices={[all]} {...chosen} />
      <Select
        aria-label="Filter products by category"
        options={[{ value: "", label: "All categories" }, ...categories]}
        {...chosen}
      />
    </div>
  );
}

function NoProducts({ loading, filtered }: { loading: boolean; filtered: boolean }) {
  if (loading) return <LoadingState title="Loading products…" />;
  return (
    <EmptyState
      title={
        filtered
          ? "No matching products found."
          : "No products available. Refresh after syncing your catalog."
      }
    />
  );
}

interface ProductRowProps {
  product: CounterProduct;
  lines: CartLine[];
  image?: string;
  disabled: boolean;
  onAdd: (product: CounterProduct) => void;
}

function ProductRow({ product, lines, image, disabled, onAdd }: ProductRowProps) {
  const name = productDisplayName(product);
  const { price, reason } = gridProductState(product, lines);
  const action = `Add ${name} to sale`;
  return (
    <button
      type="button"
      className={classes("dairy-product-row", findLine(lines, product.id) && "in-sale")}
      aria-label={action}
      title={reason || action}
      disabled={disabled || reason !== ""}
      onClick={() => onAdd(product)}
    >
      <ProductThumbnail image={image} imageUrl={product.details?.imageUrl} />
      <span className="push">
        <strong>{unbrokenMeasures(name)}</strong>
        {reason && <small>{reason}</small>}
      </span>
      <b>{price === undefined ? "—" : formatMoney(price)}</b>
      <Icon name="plus" />
    </button>
  );
}
