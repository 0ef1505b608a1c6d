// Fills the local catalogue and stock from the cloud, a page to a transaction. One import runs at a time;
// a second is refused at once.
#pragma once

#include "base/record.h"
#include "db/app_state.h"

namespace pos::catalog {

struct CatalogPullResult {
  std::int64_t products = 0;
  std::int64_t inventory = 0;
  std::int64_t pending_outbox = 0;

  static constexpr auto json() {
    using R = CatalogPullResult;
    return record("CatalogPullResult", field("products", &R::products), field("inventory", &R::inventory),
                  field("pendingOutbox", &R::pending_outbox));
  }
};

// Pulls the bootstrap and then everything, from the first page.
CatalogPullResult pull_catalog(const AppState& state);

// Pulls only if no pull has finished for this merchant and store, and once more to repair zero prices.
void ensure_catalog_seeded(const AppState& state);

}  // namespace pos::catalog
