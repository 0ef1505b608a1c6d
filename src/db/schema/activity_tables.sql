-- The cashier activity audit. Triggers keep it from being rewritten through the database.

-- One review summary per activity session, folded from its events.
CREATE TABLE IF NOT EXISTS cashier_activity_projection (
  session_id TEXT PRIMARY KEY,
  state TEXT NOT NULL CHECK (json_valid(state))
);

CREATE TABLE IF NOT EXISTS cashier_activity_alerts (
  id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  created_ms INTEGER NOT NULL,
  reviewed INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS desktop_activity_events (
  event_id TEXT PRIMARY KEY,
  merchant_id TEXT NOT NULL,
  actor_id TEXT NOT NULL,
  session_id TEXT NOT NULL,
  register_id TEXT NOT NULL,
  payload TEXT NOT NULL CHECK (json_valid(payload)),
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

-- Each event's place in its session and its way to the cloud.
CREATE TABLE IF NOT EXISTS desktop_activity_delivery (
  event_id TEXT PRIMARY KEY REFERENCES desktop_activity_events (event_id),
  sequence INTEGER NOT NULL CHECK (sequence > 0),
  acknowledged INTEGER NOT NULL DEFAULT 0,
  server_reply TEXT,
  delivery_kind TEXT NOT NULL DEFAULT 'NORMAL'
);

-- Each cashier's protected token pair, so that activity is delivered as the one who acted.
CREATE TABLE IF NOT EXISTS desktop_activity_auth (
  merchant_id TEXT NOT NULL,
  actor_id TEXT NOT NULL,
  protected BLOB NOT NULL,
  PRIMARY KEY (merchant_id, actor_id)
);

-- Cashiers whose saved sign-in the cloud refused to renew: their activity waits until they sign in again.
-- `refused` is the SHA-256 of the refresh token that was turned away; a new pair for the cashier ends the wait.
CREATE TABLE IF NOT EXISTS desktop_activity_sign_in_needed (
  merchant_id TEXT NOT NULL,
  actor_id TEXT NOT NULL,
  refused TEXT NOT NULL,
  PRIMARY KEY (merchant_id, actor_id)
);

-- The first failure of the last delivery pass, or NULL.
CREATE TABLE IF NOT EXISTS desktop_activity_status (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  message TEXT
);

-- Register openings and closings, to be replayed to the cloud.
CREATE TABLE IF NOT EXISTS desktop_register_delivery (
  request_id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  register_id TEXT NOT NULL,
  merchant_id TEXT NOT NULL,
  actor_id TEXT NOT NULL,
  action TEXT NOT NULL,
  payload TEXT NOT NULL,
  acknowledged INTEGER NOT NULL DEFAULT 0,
  reply TEXT
);

CREATE TABLE IF NOT EXISTS desktop_print_requests (
  request_id TEXT PRIMARY KEY,
  sale_id TEXT NOT NULL,
  actor_id TEXT NOT NULL,
  register_id TEXT NOT NULL,
  number INTEGER NOT NULL,
  status TEXT NOT NULL,
  session_id TEXT NOT NULL
);

-- Hand-overs of a cart from one activity session to another.
CREATE TABLE IF NOT EXISTS desktop_activity_bridges (
  request_id TEXT PRIMARY KEY,
  original_session TEXT NOT NULL,
  session_id TEXT NOT NULL,
  register_id TEXT NOT NULL,
  merchant_id TEXT NOT NULL,
  actor_id TEXT NOT NULL,
  payload TEXT NOT NULL,
  acknowledged INTEGER NOT NULL DEFAULT 0
);

-- Who opened each register session, where, and with how much cash.
CREATE TABLE IF NOT EXISTS desktop_register_origins (
  session_id TEXT PRIMARY KEY,
  register_id TEXT NOT NULL,
  merchant_id TEXT NOT NULL,
  actor_id TEXT NOT NULL,
  opening_minor INTEGER NOT NULL CHECK (opening_minor >= 0),
  source TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS desktop_register_recovery_status (
  session_id TEXT PRIMARY KEY,
  code TEXT,
  message TEXT
);

CREATE TRIGGER IF NOT EXISTS desktop_activity_no_update
BEFORE UPDATE ON desktop_activity_events
BEGIN SELECT RAISE(ABORT, 'Cashier activity is append-only'); END;

CREATE TRIGGER IF NOT EXISTS desktop_activity_no_delete
BEFORE DELETE ON desktop_activity_events
BEGIN SELECT RAISE(ABORT, 'Cashier activity is append-only'); END;

CREATE TRIGGER IF NOT EXISTS desktop_activity_ack_frozen
BEFORE UPDATE ON desktop_activity_delivery WHEN OLD.acknowledged = 1
BEGIN SELECT RAISE(ABORT, 'Acknowledged activity is immutable'); END;

CREATE TRIGGER IF NOT EXISTS desktop_activity_delivery_no_delete
BEFORE DELETE ON desktop_activity_delivery
BEGIN SELECT RAISE(ABORT, 'Activity delivery history is immutable'); END;

CREATE TRIGGER IF NOT EXISTS desktop_register_payload_frozen
BEFORE UPDATE OF request_id, session_id, register_id, merchant_id, actor_id, action, payload
ON desktop_register_delivery
BEGIN SELECT RAISE(ABORT, 'Register request is immutable'); END;

CREATE TRIGGER IF NOT EXISTS desktop_print_payload_frozen
BEFORE UPDATE ON desktop_print_requests
BEGIN SELECT RAISE(ABORT, 'Print request is immutable'); END;

CREATE TRIGGER IF NOT EXISTS desktop_bridge_payload_frozen
BEFORE UPDATE OF request_id, original_session, session_id, register_id, merchant_id, actor_id, payload
ON desktop_activity_bridges
BEGIN SELECT RAISE(ABORT, 'Cart transfer request is immutable'); END;

CREATE TRIGGER IF NOT EXISTS desktop_register_origin_no_update
BEFORE UPDATE ON desktop_register_origins
BEGIN SELECT RAISE(ABORT, 'Original register identity is immutable'); END;

CREATE TRIGGER IF NOT EXISTS desktop_register_origin_no_delete
BEFORE DELETE ON desktop_register_origins
BEGIN SELECT RAISE(ABORT, 'Original register identity is immutable'); END;

-- The newest event that start-up has checked the summaries against, and with which version of them. Each
-- event is folded into its summary as it is stored, so only later events can have left one behind.
CREATE TABLE IF NOT EXISTS cashier_activity_checkpoint (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  event_rowid INTEGER NOT NULL,
  projection_version INTEGER NOT NULL
);

-- How many summaries each shop has, kept by the two triggers below so that the owner's report need not count.
CREATE TABLE IF NOT EXISTS cashier_activity_session_counts (
  merchant_id TEXT PRIMARY KEY NOT NULL,
  sessions INTEGER NOT NULL CHECK (sessions >= 0)
);

CREATE TRIGGER IF NOT EXISTS cashier_activity_session_added
AFTER INSERT ON cashier_activity_projection
BEGIN
  INSERT INTO cashier_activity_session_counts(merchant_id, sessions)
  SELECT merchant_id, 1 FROM desktop_activity_events WHERE session_id = NEW.session_id LIMIT 1
  ON CONFLICT (merchant_id) DO UPDATE SET sessions = sessions + 1;
END;

CREATE TRIGGER IF NOT EXISTS cashier_activity_session_removed
AFTER DELETE ON cashier_activity_projection
BEGIN
  UPDATE cashier_activity_session_counts SET sessions = sessions - 1
  WHERE merchant_id = (SELECT merchant_id FROM desktop_activity_events WHERE session_id = OLD.session_id LIMIT 1);
END;
