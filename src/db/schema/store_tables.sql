-- What the cloud says about the store: configuration, catalogue, stock, customers and registers.
-- Money is REAL in rupees unless a name ends in _minor; quantities are whole base units.

CREATE TABLE IF NOT EXISTS store_settings (
  store_id TEXT PRIMARY KEY,
  merchant_id TEXT,
  settings_json TEXT NOT NULL,
  theme_json TEXT,
  receipt_json TEXT,
  updated_at TEXT,
  synced_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  server_version INTEGER NOT NULL DEFAULT 0
);

-- The store's capability contract and the state of its batch seed.
CREATE TABLE IF NOT EXISTS pharmacy_config (
  store_id TEXT PRIMARY KEY,
  merchant_id TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  seed_version INTEGER,
  seeded INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS products (
  id TEXT PRIMARY KEY,
  store_id TEXT,
  category_id TEXT,
  category_name TEXT,
  name TEXT NOT NULL,
  sku TEXT,
  barcode TEXT,
  regular_price REAL NOT NULL DEFAULT 0,
  sale_price REAL,
  effective_price REAL NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  available_to_customers INTEGER NOT NULL DEFAULT 0,
  archived_at TEXT,
  updated_at TEXT,
  server_id TEXT,
  local_id TEXT,
  server_version INTEGER NOT NULL DEFAULT 0,
  sync_status TEXT NOT NULL DEFAULT 'SYNCED',
  deleted INTEGER NOT NULL DEFAULT 0,
  details_json TEXT
);

CREATE TABLE IF NOT EXISTS categories (
  id TEXT PRIMARY KEY,
  parent_id TEXT,
  name TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  sort_order INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT,
  server_id TEXT,
  local_id TEXT,
  server_version INTEGER NOT NULL DEFAULT 0,
  sync_status TEXT NOT NULL DEFAULT 'SYNCED',
  deleted INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS inventory (
  product_id TEXT NOT NULL,
  store_id TEXT NOT NULL,
  quantity INTEGER NOT NULL DEFAULT 0,
  low_stock_threshold INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT,
  server_id TEXT,
  local_id TEXT,
  server_version INTEGER NOT NULL DEFAULT 0,
  sync_status TEXT NOT NULL DEFAULT 'SYNCED',
  deleted INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (product_id, store_id)
);

CREATE TABLE IF NOT EXISTS inventory_batches (
  id TEXT PRIMARY KEY,
  merchant_id TEXT NOT NULL,
  store_id TEXT NOT NULL,
  product_id TEXT NOT NULL,
  batch_no TEXT NOT NULL,
  available_qty INTEGER NOT NULL,
  expiry_date TEXT,
  received_at TEXT NOT NULL,
  status TEXT NOT NULL,
  server_version INTEGER NOT NULL DEFAULT 0,
  payload_json TEXT NOT NULL
);

-- Batches of a seed that has been received but not yet applied.
CREATE TABLE IF NOT EXISTS inventory_batch_stage (
  store_id TEXT NOT NULL,
  id TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  PRIMARY KEY (store_id, id)
);

CREATE TABLE IF NOT EXISTS customers (
  id TEXT PRIMARY KEY,
  store_id TEXT,
  customer_name TEXT NOT NULL,
  customer_phone TEXT NOT NULL,
  credit_limit REAL NOT NULL DEFAULT 0,
  balance REAL NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  notes TEXT,
  updated_at TEXT,
  server_id TEXT,
  local_id TEXT,
  server_version INTEGER NOT NULL DEFAULT 0,
  sync_status TEXT NOT NULL DEFAULT 'SYNCED',
  deleted INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS credit_ledger (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  sale_id TEXT,
  type TEXT NOT NULL,
  amount REAL NOT NULL,
  balance_before REAL NOT NULL DEFAULT 0,
  balance_after REAL NOT NULL DEFAULT 0,
  reference TEXT,
  notes TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS registers (
  id TEXT PRIMARY KEY,
  store_id TEXT,
  name TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'AVAILABLE',
  device_id TEXT,
  current_session_id TEXT,
  server_version INTEGER NOT NULL DEFAULT 0,
  sync_status TEXT NOT NULL DEFAULT 'SYNCED',
  updated_at TEXT,
  deleted INTEGER NOT NULL DEFAULT 0
);

-- A thumbnail for each product, good for as long as its picture stays at source_url.
CREATE TABLE IF NOT EXISTS dairy_product_images (
  merchant_id TEXT NOT NULL,
  store_id TEXT NOT NULL,
  product_id TEXT NOT NULL,
  source_url TEXT NOT NULL,
  mime TEXT NOT NULL,
  bytes BLOB NOT NULL,
  PRIMARY KEY (merchant_id, store_id, product_id)
);
