-- Work that is under way, to the coordinator or to the cloud, and must survive a crash.

-- A sale that has been authorised: its request id is bound to this input for good.
CREATE TABLE IF NOT EXISTS pos_activation_intents (
  request_id TEXT PRIMARY KEY,
  input_hash TEXT NOT NULL,
  completed_at INTEGER NOT NULL,
  origin_user_id TEXT NOT NULL
);

-- The one sale that has been submitted and whose outcome is not stored yet.
CREATE TABLE IF NOT EXISTS mesh_attempt (
  id TEXT PRIMARY KEY CHECK (id = 'current'),
  request_id TEXT NOT NULL,
  payload_json TEXT NOT NULL
);

-- One envelope per stored sale, uploaded in rowid order until the cloud names its server_id.
CREATE TABLE IF NOT EXISTS pos_activation_receipts (
  request_id TEXT PRIMARY KEY,
  envelope_json TEXT NOT NULL,
  server_id TEXT,
  conflict TEXT,
  mesh_acked INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS sync_outbox (
  id TEXT PRIMARY KEY,
  event_type TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'QUEUED',
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  backend_record_id TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS sync_queue (
  id TEXT PRIMARY KEY,
  record_type TEXT NOT NULL,
  record_id TEXT,
  operation TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'QUEUED',
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  backend_record_id TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS sync_mutations (
  client_mutation_id TEXT PRIMARY KEY,
  device_id TEXT NOT NULL,
  register_id TEXT,
  session_id TEXT,
  entity_type TEXT NOT NULL,
  entity_id TEXT,
  action TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  base_version INTEGER,
  sync_status TEXT NOT NULL DEFAULT 'PENDING',
  retry_count INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  conflict_json TEXT,
  server_id TEXT,
  server_version INTEGER,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

-- How far each module has pulled.
CREATE TABLE IF NOT EXISTS sync_state (
  module TEXT PRIMARY KEY,
  cursor TEXT,
  updated_after TEXT,
  last_server_time TEXT,
  last_synced_at TEXT,
  notes TEXT
);

-- Every retry, archive and restore of a conflict, with what the conflict said before.
CREATE TABLE IF NOT EXISTS sync_conflict_audit (
  id TEXT PRIMARY KEY,
  client_mutation_id TEXT NOT NULL,
  action TEXT NOT NULL,
  previous_error TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

-- A stock change on its way to the cloud, kept until the page has seen its outcome.
CREATE TABLE IF NOT EXISTS pharmacy_management_pending (
  merchant_id TEXT NOT NULL,
  store_id TEXT NOT NULL,
  operation TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  response_json TEXT,
  PRIMARY KEY (merchant_id, store_id, operation)
);
