#pragma once

#include "db/connection.h"

namespace pos::refunds {

// A refund that is being saved. Its id is also its idempotency key, here and in the cloud.
struct Refund {
  std::string id;
  std::string sale_id;
  std::string device_id;
  Json payload;

  bool restocks() const { return payload["restock"] == true; }
};

enum class Upload { kPending, kDone };

// Writes the refund's row and logs it in the name of `actor`, inside the caller's transaction.
void store_refund(db::Connection& db, const Refund& refund, Upload upload, const Json& actor);

// Whether both are finite amounts that round to the same minor unit.
bool same_amount(std::optional<double> a, std::optional<double> b);

}  // namespace pos::refunds
