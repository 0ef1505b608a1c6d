-- The stock authority of one shop: in the coordinator PC's database, or in a mesh counter's memory.

CREATE TABLE IF NOT EXISTS coordinator_scope (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  merchant_id TEXT NOT NULL,
  store_id TEXT NOT NULL,
  authority_id TEXT NOT NULL,
  initialized INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS coordinator_devices (
  device_id TEXT PRIMARY KEY,
  register_id TEXT NOT NULL UNIQUE,
  active INTEGER NOT NULL CHECK (active IN (0, 1))
);

-- batch_id is empty for stock that is not kept by batch. A quantity is at most what a shop can hold.
CREATE TABLE IF NOT EXISTS coordinator_stock (
  product_id TEXT NOT NULL,
  batch_id TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity BETWEEN 0 AND 1000000000000),
  expiry_date TEXT,
  batch_required INTEGER NOT NULL,
  PRIMARY KEY (product_id, batch_id)
);

CREATE TABLE IF NOT EXISTS coordinator_requests (
  request_id TEXT PRIMARY KEY,
  device_id TEXT NOT NULL,
  register_id TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('AUTHORIZED', 'CONFIRMED', 'CANCELLED')),
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS coordinator_requests_open ON coordinator_requests (state) WHERE state = 'AUTHORIZED';

-- A claim counts against stock until a refresh brings the cloud's figures, which include its sale.
CREATE TABLE IF NOT EXISTS coordinator_claims (
  request_id TEXT NOT NULL REFERENCES coordinator_requests (request_id),
  product_id TEXT NOT NULL,
  batch_id TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity BETWEEN 1 AND 1000000000000),
  PRIMARY KEY (request_id, product_id, batch_id),
  FOREIGN KEY (product_id, batch_id) REFERENCES coordinator_stock (product_id, batch_id)
);
CREATE INDEX IF NOT EXISTS coordinator_claims_stock ON coordinator_claims (product_id, batch_id);

CREATE TABLE IF NOT EXISTS coordinator_outbox (
  request_id TEXT PRIMARY KEY REFERENCES coordinator_requests (request_id),
  sale_json TEXT NOT NULL,
  acknowledged INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS coordinator_outbox_waiting ON coordinator_outbox (acknowledged) WHERE acknowledged = 0;
CREATE UNIQUE INDEX IF NOT EXISTS coordinator_receipt_number_unique
  ON coordinator_outbox (json_extract(sale_json, '$.reply.result.receiptNo'))
  WHERE json_valid(sale_json) AND json_extract(sale_json, '$.reply.result.receiptNo') IS NOT NULL;
