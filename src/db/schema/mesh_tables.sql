-- The counter mesh. Its consensus log is in a file of its own.

-- Sales billed without a leader. imported: 0 waiting, 1 decided by the log, 2 seen in this counter's replica.
CREATE TABLE IF NOT EXISTS mesh_offline_sales (
  request_id TEXT PRIMARY KEY,
  command_json TEXT NOT NULL,
  imported INTEGER NOT NULL DEFAULT 0,
  conflict TEXT
);
CREATE INDEX IF NOT EXISTS mesh_offline_pending ON mesh_offline_sales (imported);

CREATE TABLE IF NOT EXISTS mesh_receipt_conflicts (
  request_id TEXT PRIMARY KEY,
  message TEXT NOT NULL
);

-- The cloud's stock, from which a counter bills until the replicated stock is seeded.
CREATE TABLE IF NOT EXISTS mesh_cloud_stock (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  payload_json TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

-- What this counter has seen of each other counter, so that one gone for good can be told from one that is
-- away. silent_ms adds up the time that this counter watched, with the mesh working, without hearing it.
CREATE TABLE IF NOT EXISTS mesh_peer_contacts (
  node_id TEXT PRIMARY KEY,
  watched_since INTEGER NOT NULL,
  watched_at INTEGER NOT NULL,
  heard_at INTEGER,
  silent_ms INTEGER NOT NULL DEFAULT 0
);

-- When this counter first saw each open sale that only another counter can upload. The log's own time of a
-- sale is taken again whenever the log is replayed, so it cannot tell whether a counter sold after it fell
-- silent.
CREATE TABLE IF NOT EXISTS mesh_sales_seen (
  request_id TEXT PRIMARY KEY,
  seen_at INTEGER NOT NULL
);
