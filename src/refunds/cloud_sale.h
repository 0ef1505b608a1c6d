// The cloud's copy of a sale, which is the authority for refunds that the counter cannot price.
#pragma once

#include "db/app_state.h"
#include "db/connection.h"

namespace pos::refunds {

struct CloudSale {
  std::string server_id;
  Json document;

  bool is_credit() const;
};

std::string cloud_sale_path(std::string_view server_id);
CloudSale fetch_cloud_sale(const AppState& state, const std::string& server_id);

// The same for a local sale id; refuses a sale that is not synced.
CloudSale resolve_cloud_sale(const AppState& state, db::Connection& db, std::string_view sale_id);

// Whether a sale line was priced by its stock units.
bool has_pack_pricing(const Json& line);

// The requested returns as the lines that the cloud takes, counted in base units.
Json build_credit_refund_lines(const CloudSale& sale, const Json& items);

// The cloud's quote, with its `creditSettlement` for a credit sale.
Json verify_credit_refund_quote(const AppState& state, db::Connection& db, std::string_view sale_id,
                                const Json& items);

}  // namespace pos::refunds
