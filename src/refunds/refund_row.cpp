/*
 * Writes the stored form of a refund together with its activity entry, and defines when two rupee
 * amounts count as equal.
 */
#include "refunds/refund_row.h"

#include <cmath>

#include "activity/sale_events.h"

namespace pos::refunds {

void store_refund(db::Connection& db, const Refund& refund, Upload upload, const Json& actor) {
  const auto& payload = refund.payload;
  const bool uploaded = upload == Upload::kDone;
  // cash_refund_total reads this label to decide whether and how the refund counts as cash, so a
  // changed wording must change there too.
  const auto method = uploaded && payload.contains("creditSettlement")
                          ? "Credit settlement"
                          : payload["refundMethod"].as_string().value_or("Original payment");
  db.run(
      "INSERT INTO returns_refunds(id,idempotency_key,local_id,sale_id,method,reason,restock,total_amount,"
      "payload_json,device_id,sync_state,sync_status) VALUES(?1,?1,?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)",
      refund.id, refund.sale_id, method, payload["reason"].as_string(), refund.restocks(),
      payload["totalAmount"].as_double().value_or(0), payload.dump(), refund.device_id,
      uploaded ? "SYNCED" : "PENDING_UPLOAD", uploaded ? "SYNCED" : "PENDING");
  activity::write_refund_activity(db, refund.id, refund.sale_id, payload, actor);
}

// Testing `a` alone is enough: an infinite or NaN `b` never equals a finite value.
bool same_amount(std::optional<double> a, std::optional<double> b) {
  return a && b && std::isfinite(*a) && std::round(*a * 100) == std::round(*b * 100);
}

}  // namespace pos::refunds
