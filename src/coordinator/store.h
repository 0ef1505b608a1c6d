// The coordinator store: its tables, the shop that it is bound to, and the counters paired with it.
#pragma once

#include <string_view>

#include "coordinator/records.h"
#include "db/connection.h"

namespace pos::coordinator {

// Fails with "INVALID_IDENTITY" for a blank id, one over 200 bytes, or one with a control character.
void validate_coordinator_id(std::string_view id);

// The same for a product and, unless it is empty, its batch.
void validate_stock_ids(std::string_view product_id, std::string_view batch_id);

// Creates the tables when they are missing. A store can never be bound to another scope afterwards.
void init_coordinator_store(db::Connection& store, const Scope& scope);

void check_coordinator_scope(db::Connection& store, const Scope& scope);
void check_coordinator_principal(db::Connection& store, const Principal& principal);

// Pairs a device with a register, for good. Safe to repeat.
void register_coordinator_device(db::Connection& store, const Principal& principal);

// Whether the store has received its first stock.
bool is_initialized(db::Connection& store);

bool outbox_holds(db::Connection& store, std::string_view request_id);

// Takes the write lock, or nests in the caller's transaction, so that operations can commit as one.
[[nodiscard]] db::Transaction begin_write(db::Connection& store);

}  // namespace pos::coordinator
