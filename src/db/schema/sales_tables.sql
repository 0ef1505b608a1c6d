-- The counter's own business: shifts, sales, refunds, held carts and online orders.

CREATE TABLE IF NOT EXISTS register_sessions (
  id TEXT PRIMARY KEY,
  register_id TEXT,
  register_name TEXT,
  cashier TEXT,
  status TEXT NOT NULL DEFAULT 'OPEN',
  opening_cash REAL NOT NULL DEFAULT 0,
  closing_cash REAL,
  expected_cash REAL,
  variance REAL,
  note TEXT,
  opened_at TEXT NOT NULL,
  closed_at TEXT,
  sync_state TEXT NOT NULL DEFAULT 'LOCAL_ONLY',
  device_id TEXT,
  server_id TEXT,
  server_version INTEGER NOT NULL DEFAULT 0,
  sync_status TEXT NOT NULL DEFAULT 'PENDING'
);

-- A sale's id is its request id; receipt_json is the sale as it was confirmed.
CREATE TABLE IF NOT EXISTS sales (
  id TEXT PRIMARY KEY,
  sale_number TEXT,
  idempotency_key TEXT NOT NULL UNIQUE,
  register_id TEXT,
  session_id TEXT,
  cashier TEXT,
  counter TEXT,
  status TEXT NOT NULL DEFAULT 'COMPLETED',
  payment_status TEXT NOT NULL DEFAULT 'PAID',
  payment_method TEXT NOT NULL,
  subtotal REAL NOT NULL,
  discount_total REAL NOT NULL DEFAULT 0,
  tax_amount REAL NOT NULL DEFAULT 0,
  grand_total REAL NOT NULL,
  cash_received REAL,
  change_due REAL,
  customer_name TEXT,
  customer_phone TEXT,
  receipt_json TEXT NOT NULL,
  sync_state TEXT NOT NULL DEFAULT 'PENDING_UPLOAD',
  completed_at TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  device_id TEXT,
  server_id TEXT,
  local_id TEXT,
  server_version INTEGER NOT NULL DEFAULT 0,
  base_version INTEGER,
  sync_status TEXT NOT NULL DEFAULT 'PENDING'
);

CREATE TABLE IF NOT EXISTS sale_items (
  id TEXT PRIMARY KEY,
  sale_id TEXT NOT NULL REFERENCES sales (id) ON DELETE CASCADE,
  product_id TEXT,
  product_name TEXT NOT NULL,
  sku_snapshot TEXT,
  barcode_snapshot TEXT,
  quantity INTEGER NOT NULL,
  unit_price REAL NOT NULL,
  discount_amount REAL NOT NULL DEFAULT 0,
  final_unit_price REAL NOT NULL,
  line_total REAL NOT NULL
);

-- How much of the amount paid belongs to each line, fixed at sale time.
CREATE TABLE IF NOT EXISTS sale_refund_basis (
  sale_item_id TEXT PRIMARY KEY REFERENCES sale_items (id),
  version INTEGER NOT NULL CHECK (version = 1),
  paid_minor INTEGER NOT NULL CHECK (paid_minor >= 0),
  basis_minor INTEGER NOT NULL CHECK (basis_minor >= 0),
  allocation TEXT NOT NULL CHECK (allocation IN ('PROPORTIONAL_AFTER_ITEM_DISCOUNT', 'ORIGINAL_POLICY'))
);

CREATE TABLE IF NOT EXISTS sale_batch_reservations (
  sale_id TEXT NOT NULL,
  batch_id TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  PRIMARY KEY (sale_id, batch_id)
);

CREATE TABLE IF NOT EXISTS payments (
  id TEXT PRIMARY KEY,
  sale_id TEXT NOT NULL REFERENCES sales (id) ON DELETE CASCADE,
  method TEXT NOT NULL,
  amount REAL NOT NULL,
  reference TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS returns_refunds (
  id TEXT PRIMARY KEY,
  sale_id TEXT,
  idempotency_key TEXT UNIQUE,
  method TEXT NOT NULL DEFAULT 'CASH',
  reason TEXT,
  restock INTEGER NOT NULL DEFAULT 0,
  total_amount REAL NOT NULL DEFAULT 0,
  payload_json TEXT NOT NULL,
  sync_state TEXT NOT NULL DEFAULT 'PENDING_UPLOAD',
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  device_id TEXT,
  server_id TEXT,
  local_id TEXT,
  server_version INTEGER NOT NULL DEFAULT 0,
  base_version INTEGER,
  sync_status TEXT NOT NULL DEFAULT 'PENDING'
);

CREATE TABLE IF NOT EXISTS held_sales (
  id TEXT PRIMARY KEY,
  note TEXT,
  payload_json TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'HELD',
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS online_orders (
  id TEXT PRIMARY KEY,
  order_number TEXT,
  customer_name TEXT,
  customer_phone TEXT,
  status TEXT NOT NULL,
  payment_label TEXT,
  payload_json TEXT NOT NULL,
  sync_state TEXT NOT NULL DEFAULT 'SYNCED',
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
