// A stock change is recorded, under a key of the counter's own, before it is sent, and stays recorded until
// the page has seen its outcome. There is one record for each merchant, store and operation.
#pragma once

#include "db/connection.h"

namespace pos::management {

struct PendingSlot {
  std::string merchant_id;
  std::string store_id;
  std::string operation;
};

struct PendingRecord {
  Json payload;
  std::optional<Json> response;  // none while the cloud has not confirmed it
};

bool is_stock_submission(std::string_view operation);

std::optional<PendingRecord> read_pending_management(db::Connection& db, const PendingSlot& slot);

// Records the request, or finds it recorded, and returns it with its key. Refuses while another is recorded.
Json save_pending_management(db::Connection& db, const PendingSlot& slot, Json payload);

void complete_pending_management(db::Connection& db, const PendingSlot& slot, const Json& response);

// For a request that the cloud has certainly not applied.
void drop_unconfirmed_management(db::Connection& db, const PendingSlot& slot);

// Removes the record if it is completed and has this key.
void acknowledge_management(db::Connection& db, const PendingSlot& slot, std::string_view key);

}  // namespace pos::management
