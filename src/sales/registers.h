// A register session is one cashier's shift at one till, from its opening float to its counted cash. It is
// opened and closed locally; the cloud learns of both through the activity delivery.
#pragma once

#include "base/record.h"
#include "db/app_state.h"

namespace pos::sales {

struct OpenRegisterInput {
  std::optional<std::string> register_id;
  std::optional<std::string> store_id;
  std::string register_name;
  std::string cashier;
  double opening_cash = 0;
  std::optional<std::string> note;

  static constexpr auto json() {
    using T = OpenRegisterInput;
    return record("OpenRegisterInput", field("registerId", &T::register_id), field("storeId", &T::store_id),
                  field("registerName", &T::register_name), field("cashier", &T::cashier),
                  field("openingCash", &T::opening_cash), field("note", &T::note))
        .allow_short_arrays();
  }
};

struct CloseRegisterInput {
  std::string session_id;
  double closing_cash = 0;
  double expected_cash = 0;
  double variance = 0;
  std::optional<std::string> note;

  static constexpr auto json() {
    using T = CloseRegisterInput;
    return record("CloseRegisterInput", field("sessionId", &T::session_id),
                  field("closingCash", &T::closing_cash), field("expectedCash", &T::expected_cash),
                  field("variance", &T::variance), field("note", &T::note))
        .allow_short_arrays();
  }
};

struct RegisterSessionRecord : OpenRegisterInput {
  std::string id;
  std::string opened_at;

  static constexpr auto json() {
    using T = RegisterSessionRecord;
    return record("RegisterSessionRecord", field("id", &T::id), field("registerId", &T::register_id),
                  field("storeId", &T::store_id), field("registerName", &T::register_name),
                  field("cashier", &T::cashier), field("openingCash", &T::opening_cash),
                  field("openedAt", &T::opened_at), field("note", &T::note));
  }
};

struct RegisterRecord {
  std::string id;
  std::optional<std::string> store_id;
  std::string name;
  std::string status;
  std::optional<std::string> device_id;
  std::optional<std::string> current_session_id;
  std::optional<std::string> updated_at;

  static constexpr auto json() {
    using T = RegisterRecord;
    return record("RegisterRecord", field("id", &T::id), field("storeId", &T::store_id),
                  field("name", &T::name), field("status", &T::status), field("deviceId", &T::device_id),
                  field("currentSessionId", &T::current_session_id), field("updatedAt", &T::updated_at));
  }
};

struct RegisterCloseSummary {
  double cash_sales = 0;
  double card_sales = 0;
  double easypaisa_sales = 0;
  double credit_sales = 0;
  double refunds = 0;
  double discounts = 0;
  double total_sales = 0;
  double expected_cash = 0;
  std::int64_t transaction_count = 0;

  static constexpr auto json() {
    using T = RegisterCloseSummary;
    return record("RegisterCloseSummary", field("cashSales", &T::cash_sales),
                  field("cardSales", &T::card_sales), field("easypaisaSales", &T::easypaisa_sales),
                  field("creditSales", &T::credit_sales), field("refunds", &T::refunds),
                  field("discounts", &T::discounts), field("totalSales", &T::total_sales),
                  field("expectedCash", &T::expected_cash), field("transactionCount", &T::transaction_count));
  }
};

// The registers that can be opened, by name.
std::vector<RegisterRecord> list_registers(const AppState& state);

// Needs the cloud only on a counter's first opening, when it joins the counter mesh.
RegisterSessionRecord open_register_session(const AppState& state, const OpenRegisterInput& input);

// May be repeated with the same counted cash.
void close_register_session(const AppState& state, const CloseRegisterInput& input);

// The figures of one session, or of all when none is named.
RegisterCloseSummary register_close_summary(const AppState& state,
                                            const std::optional<std::string>& session_id,
                                            double opening_cash);

}  // namespace pos::sales
