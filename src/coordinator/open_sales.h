// The sales of the replicated outbox that the cloud is still expected to book. While there is one, the
// cloud's stock cannot be trusted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/record.h"
#include "coordinator/state.h"

namespace pos::coordinator {

// The message of the Conflict by which a counter says that it will not upload its sale. The sale stays in the
// outbox and can still be acknowledged, but is no longer open.
inline constexpr std::string_view kSetAside = "Set aside by its counter";

bool has_open_sales(CoordinatorState& state);

// Drops the claims of every sale that is not open: the cloud's figures hold those, or never will.
void release_claims_of_closed_sales(CoordinatorState& state);

// The request ids of those that only this device can upload.
std::vector<std::string> list_open_sales_of(CoordinatorState& state, std::string_view device_id);

// An open sale that only its own counter can upload, as the owner sees it before setting it aside.
struct LicensedSale {
  std::string request_id;
  std::string device_id;
  std::string receipt_no;
  std::string sold_at;  // when the log took it, "YYYY-MM-DD HH:MM:SS" in UTC; again after a replay
  double amount = 0;
  std::optional<std::string> conflict;  // the cloud's refusal, if it refused the sale

  static constexpr auto json() {
    using Sale = LicensedSale;
    return record("LicensedSale", field("requestId", &Sale::request_id),
                  field("receiptNo", &Sale::receipt_no), field("soldAt", &Sale::sold_at),
                  field("amount", &Sale::amount), field("conflict", &Sale::conflict));
  }
};

// Every such sale of every counter, oldest first.
std::vector<LicensedSale> list_licensed_open_sales(CoordinatorState& state);
std::vector<LicensedSale> list_licensed_open_sales_of(CoordinatorState& state, std::string_view device_id);

}  // namespace pos::coordinator
