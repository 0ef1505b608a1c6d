-- The counter's identity, its saved sign-in and what it remembers across a restart.

CREATE TABLE IF NOT EXISTS schema_migrations (
  version INTEGER PRIMARY KEY,
  applied_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

-- The one saved sign-in, in the row 'current'.
CREATE TABLE IF NOT EXISTS auth_session (
  id TEXT PRIMARY KEY DEFAULT 'current',
  user_id TEXT,
  merchant_id TEXT,
  merchant_type TEXT,
  merchant_slug TEXT,
  membership_id TEXT,
  membership_kind TEXT,
  display_name TEXT,
  email TEXT,
  phone_e164 TEXT,
  permissions_json TEXT NOT NULL DEFAULT '[]',
  must_change_password INTEGER NOT NULL DEFAULT 0,
  verifier_hash TEXT,
  last_live_login_at TEXT,
  last_offline_login_at TEXT,
  live_rejected_at TEXT,
  access_token TEXT,
  refresh_token TEXT,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  install_locked_at TEXT,
  remembered_password BLOB
);

CREATE TABLE IF NOT EXISTS device_metadata (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

-- This device's register binding and its progress in the cloud's changes feed.
CREATE TABLE IF NOT EXISTS device_sync_state (
  device_id TEXT PRIMARY KEY,
  store_id TEXT,
  register_id TEXT,
  register_name TEXT,
  session_id TEXT,
  last_pulled_version INTEGER NOT NULL DEFAULT 0,
  last_acked_version INTEGER NOT NULL DEFAULT 0,
  last_sync_at TEXT,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  pending_ack_version INTEGER,
  pending_ack_store_id TEXT,
  last_sync_error TEXT
);

-- JSON documents by key: the counter's runtime record, refund drafts and confirmations.
CREATE TABLE IF NOT EXISTS runtime_state (
  key TEXT PRIMARY KEY,
  payload_json TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
