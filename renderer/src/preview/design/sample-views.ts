import { sum } from "../../bridge/values";
import { formatMoney } from "../../pricing";

export type ViewId =
  | "sign-in"
  | "open-register"
  | "counter"
  | "receipt"
  | "sales-history"
  | "sale-detail"
  | "online-orders"
  | "partial-review"
  | "approved-partial"
  | "close-register";

export type PopupId = "refund" | "notify";

/** A view of the mock-up: a table, figures beside it, and buttons that lead on. */
export interface SampleView {
  title: string;
  subtitle: string;
  columns: string[];
  rows: string[][];
  figures: [label: string, value: string][];
  actions: [label: string, target: ViewId | PopupId][];
  shortcuts?: [keys: string, label: string, target?: ViewId][];
}

const STORE = "Brimvale Pharmacy";

const ITEMS: [name: string, quantity: number, price: number][] = [
  ["Paracetamol 500 mg", 20, 4],
  ["Cough Syrup 120 ml", 1, 185],
  ["Vitamin C 500 mg", 10, 12],
  ["Oral Rehydration Salts", 4, 35],
  ["Adhesive Bandages", 1, 150],
];

function totalOf(items: typeof ITEMS): string {
  return formatMoney(sum(items, ([, quantity, price]) => quantity * price));
}

function itemTable(items: typeof ITEMS) {
  const rows = items.map((item) => [item[0], String(item[1]), formatMoney(item[2]), totalOf([item])]);
  return { columns: ["Item", "Qty", "Unit Price", "Amount"], rows };
}

const TOTAL = totalOf(ITEMS);
const KEPT = ITEMS.slice(0, 4);

const SALES = [675, 1240, 310, 2890, 95, 560, 1475].map((total, index) => [
  `SALE-00${1207 - index}`,
  `${11 - Math.floor(index / 2)}:${index % 2 ? "05" : "40"} AM`,
  index % 3 === 1 ? "Card" : "Cash",
  formatMoney(total),
]);

const ORDERS = ["New", "Customer review", "Accepted", "Preparing", "Ready", "Completed"].map(
  (status, index) => [
    `#ORD-${1042 - index}`,
    ["Sana Malik", "Omar Farooq", "Hira Shah", "Usman Ali", "Zara Noor", "Adeel Raza"][index],
    status,
    formatMoney(675 + index * 215),
  ],
);

const HISTORY_KEYS: SampleView["shortcuts"] = [
  ["F2", "Search"],
  ["F5", "Refresh"],
  ["Enter", "View Sale", "sale-detail"],
];
const ORDER_KEYS: SampleView["shortcuts"] = [
  ["F2", "Search"],
  ["F5", "Refresh"],
  ["Enter", "Accept", "online-orders"],
  ["Esc", "Back", "counter"],
];

export const VIEWS: Record<Exclude<ViewId, "sign-in">, SampleView> = {
  "open-register": {
    title: "Open Register",
    subtitle: "Start a counter session before taking sales.",
    columns: ["Register", "Status"],
    rows: [
      ["Counter 1", "Available"],
      ["Counter 2", "In use"],
    ],
    figures: [
      ["Cashier", "Preview Cashier"],
      ["Opening cash", formatMoney(5000)],
    ],
    actions: [["Open Register", "counter"]],
  },
  counter: {
    title: "Current Sale",
    subtitle: STORE,
    ...itemTable(ITEMS),
    figures: [
      ["Subtotal", TOTAL],
      ["Discount", formatMoney(0)],
      ["Grand Total", TOTAL],
    ],
    actions: [
      ["Refund / Return", "refund"],
      ["Complete Sale", "receipt"],
    ],
    shortcuts: [
      ["F2", "Search / Scan"],
      ["F12", "Complete Sale", "receipt"],
    ],
  },
  receipt: {
    title: "Receipt / Print Preview",
    subtitle: `Sale ${SALES[0][0]} completed successfully`,
    ...itemTable(ITEMS),
    figures: [
      ["Cash received", formatMoney(1000)],
      ["Change given", formatMoney(325)],
      ["Grand Total", TOTAL],
    ],
    actions: [["New Sale", "counter"]],
  },
  "sales-history": {
    title: "Sales History",
    subtitle: "Receipts, reprints, returns and sync status",
    columns: ["Receipt", "Time", "Payment", "Total"],
    rows: SALES,
    figures: [
      ["Transactions", String(SALES.length)],
      ["Today", formatMoney(7245)],
    ],
    actions: [
      ["Refund / Return", "refund"],
      ["View Sale", "sale-detail"],
    ],
    shortcuts: HISTORY_KEYS,
  },
  "sale-detail": {
    title: "Sale Detail",
    subtitle: SALES[0][0],
    ...itemTable(ITEMS),
    figures: [
      ["Payment", "Cash"],
      ["Total", TOTAL],
    ],
    actions: [
      ["Back to Sales History", "sales-history"],
      ["Refund / Return", "refund"],
      ["Reprint Receipt", "receipt"],
    ],
    shortcuts: HISTORY_KEYS,
  },
  "online-orders": {
    title: "Online Orders",
    subtitle: STORE,
    columns: ["Order", "Customer", "Status", "Total"],
    rows: ORDERS,
    figures: [
      ["Order", ORDERS[0][0]],
      ["Original total", TOTAL],
    ],
    actions: [
      ["Notify Customer", "notify"],
      ["Partial Items", "partial-review"],
    ],
    shortcuts: ORDER_KEYS,
  },
  "partial-review": {
    title: "Partial Items Review",
    subtitle: `${ITEMS[4][0]} is unavailable.`,
    ...itemTable(ITEMS),
    figures: [
      ["Original total", TOTAL],
      ["Available total", totalOf(KEPT)],
    ],
    actions: [
      ["Cancel", "online-orders"],
      ["Notify Customer", "notify"],
    ],
    shortcuts: ORDER_KEYS,
  },
  "approved-partial": {
    title: "Customer Approved Partial Order",
    subtitle: ORDERS[0][0],
    ...itemTable(KEPT),
    figures: [
      ["Removed value", totalOf(ITEMS.slice(4))],
      ["Approved total", totalOf(KEPT)],
    ],
    actions: [["Accept Partial Order", "online-orders"]],
    shortcuts: ORDER_KEYS,
  },
  "close-register": {
    title: "Close Register",
    subtitle: "Review shift totals before closing Counter 1.",
    columns: ["Payment method", "Amount"],
    rows: [
      ["Cash sales", formatMoney(5910)],
      ["Card sales", formatMoney(1335)],
    ],
    figures: [
      ["Opening cash", formatMoney(5000)],
      ["Expected cash", formatMoney(10_910)],
    ],
    actions: [
      ["Cancel", "counter"],
      ["Close Register", "open-register"],
    ],
    shortcuts: [
      ["Esc", "Back", "counter"],
      ["Ctrl + P", "Print Report"],
      ["Enter", "Close Register", "open-register"],
    ],
  },
};

export const POPUPS = {
  refund: {
    title: "Refund / Return",
    table: itemTable(ITEMS.slice(1, 2)),
    action: "Complete Return",
    target: "sales-history",
  },
  notify: {
    title: "Notify Customer",
    table: itemTable(KEPT),
    action: "Mark Customer Approved",
    target: "approved-partial",
  },
} as const;
