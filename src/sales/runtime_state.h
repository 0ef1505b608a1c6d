// The page keeps the counter's whole working state in one record, which a restart brings back. Only a cart
// audit or a held-sale transition advances its revision; a page with an older copy cannot overwrite it.
#pragma once

#include "base/record.h"
#include "db/app_state.h"
#include "db/connection.h"

namespace pos::sales {

struct RuntimeStateInput {
  Json payload;

  static constexpr auto json() {
    return record("RuntimeStateInput", field("payload", &RuntimeStateInput::payload));
  }
};

// Null when none is stored. A pending sale takes the cart's place, and a cart that was sold comes back empty.
Json read_runtime_state(const AppState& state);

// Stores the record, but for what the page does not own: the held carts, and the cart of a pending sale.
void write_runtime_state(const AppState& state, RuntimeStateInput input);

void require_revision(const Json& record, std::uint64_t expected_revision);

Json new_empty_cart();

// Every waiting held cart, newest first.
Json list_held_sale_payloads(db::Connection& db);

}  // namespace pos::sales
