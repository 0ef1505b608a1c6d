-- Made last, once an older file has gained the columns that they cover.

-- Catalogue and stock.
CREATE INDEX IF NOT EXISTS idx_products_search_name ON products (name);
CREATE INDEX IF NOT EXISTS idx_products_sku ON products (sku);
CREATE INDEX IF NOT EXISTS idx_products_barcode ON products (barcode);
CREATE INDEX IF NOT EXISTS idx_products_lower_sku ON products (lower(COALESCE(sku, '')));
CREATE INDEX IF NOT EXISTS idx_products_lower_barcode ON products (lower(COALESCE(barcode, '')));
CREATE INDEX IF NOT EXISTS idx_products_active_text ON products (name, sku, barcode)
  WHERE status = 'ACTIVE' AND archived_at IS NULL AND COALESCE(deleted, 0) = 0;
CREATE INDEX IF NOT EXISTS idx_products_updated ON products (updated_at);
CREATE INDEX IF NOT EXISTS idx_categories_status_sort ON categories (status, sort_order);
CREATE INDEX IF NOT EXISTS idx_categories_updated ON categories (updated_at);
CREATE INDEX IF NOT EXISTS idx_inventory_updated ON inventory (updated_at);
CREATE INDEX IF NOT EXISTS idx_inventory_store_quantity ON inventory (store_id, quantity);
CREATE INDEX IF NOT EXISTS idx_batch_fefo
  ON inventory_batches (store_id, product_id, status, expiry_date, received_at, id);
CREATE INDEX IF NOT EXISTS idx_batch_reservations_batch ON sale_batch_reservations (batch_id);

-- Registers, sales and refunds.
CREATE INDEX IF NOT EXISTS idx_registers_store_status ON registers (store_id, status, name);
CREATE INDEX IF NOT EXISTS idx_register_sessions_status ON register_sessions (status, opened_at);
CREATE INDEX IF NOT EXISTS idx_sales_completed ON sales (datetime(completed_at));
CREATE INDEX IF NOT EXISTS idx_sales_session ON sales (session_id);
CREATE INDEX IF NOT EXISTS idx_sales_sync_state ON sales (sync_state);
CREATE INDEX IF NOT EXISTS idx_sale_items_sale ON sale_items (sale_id);
CREATE INDEX IF NOT EXISTS idx_payments_sale ON payments (sale_id);
CREATE INDEX IF NOT EXISTS idx_returns_refunds_sale ON returns_refunds (sale_id);
CREATE INDEX IF NOT EXISTS idx_held_sales_status ON held_sales (status, created_at);
CREATE INDEX IF NOT EXISTS idx_online_orders_status_updated ON online_orders (status, updated_at);
CREATE INDEX IF NOT EXISTS idx_online_orders_stage ON online_orders (UPPER(TRIM(status)));
CREATE INDEX IF NOT EXISTS idx_online_orders_updated ON online_orders (updated_at);

-- What waits for the cloud.
CREATE INDEX IF NOT EXISTS idx_receipts_unconfirmed
  ON pos_activation_receipts (conflict) WHERE server_id IS NULL;
CREATE INDEX IF NOT EXISTS idx_receipts_confirmed
  ON pos_activation_receipts (mesh_acked) WHERE server_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_sync_outbox_status ON sync_outbox (status, created_at);
CREATE INDEX IF NOT EXISTS idx_sync_queue_status ON sync_queue (status, created_at);
CREATE INDEX IF NOT EXISTS idx_sync_queue_record ON sync_queue (record_type, record_id);
CREATE INDEX IF NOT EXISTS idx_sync_mutations_status ON sync_mutations (sync_status, created_at);
CREATE INDEX IF NOT EXISTS idx_sync_mutations_entity ON sync_mutations (entity_type, entity_id);
CREATE INDEX IF NOT EXISTS idx_sync_state_synced ON sync_state (last_synced_at);

-- Cashier activity.
CREATE INDEX IF NOT EXISTS idx_activity_events_session ON desktop_activity_events (session_id);
CREATE INDEX IF NOT EXISTS idx_activity_events_merchant ON desktop_activity_events (merchant_id, session_id);
CREATE INDEX IF NOT EXISTS idx_activity_delivery_state
  ON desktop_activity_delivery (acknowledged, delivery_kind);
CREATE INDEX IF NOT EXISTS idx_activity_alerts_session ON cashier_activity_alerts (session_id);
CREATE INDEX IF NOT EXISTS idx_activity_projection_held
  ON cashier_activity_projection (json_extract(state, '$.heldAt'))
  WHERE json_type(state, '$.heldAt') = 'integer';
CREATE INDEX IF NOT EXISTS idx_activity_projection_review
  ON cashier_activity_projection (session_id) WHERE json_extract(state, '$.needsReview') = 1;
CREATE INDEX IF NOT EXISTS idx_activity_projection_last
  ON cashier_activity_projection (json_extract(state, '$.lastAt') DESC, session_id);
CREATE INDEX IF NOT EXISTS idx_activity_bridges_state ON desktop_activity_bridges (acknowledged, session_id);
CREATE INDEX IF NOT EXISTS idx_register_delivery_state ON desktop_register_delivery (acknowledged, action);
CREATE INDEX IF NOT EXISTS idx_register_delivery_session ON desktop_register_delivery (session_id);
CREATE INDEX IF NOT EXISTS idx_print_requests_sale ON desktop_print_requests (sale_id);
