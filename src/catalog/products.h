// The local copy of the products and their stock figures.
#pragma once

#include "catalog/seed_records.h"
#include "db/app_state.h"
#include "db/connection.h"

namespace pos::catalog {

// Where a row stands with the cloud. The seeds carry no version, and leave the stored one as it is.
struct CloudRevision {
  std::optional<std::int64_t> version;
  bool deleted = false;
};

// Stores a product as the cloud sent it. Its details are merged into the stored ones.
void upsert_product(db::Connection& db, const SeedProduct& product, CloudRevision revision);

void upsert_inventory(db::Connection& db, const SeedInventory& stock, std::string_view server_id,
                      CloudRevision revision);

// Those members of a cloud product that are kept as its details; "thumbnail" is kept as "imageUrl".
Json product_details_of(const Json& product);

// Replaces the details that the patch carries, and keeps the others.
void merge_product_details(db::Connection& db, std::string_view product_id, const Json& patch);

// The stored details and prices of those products of a cart that exist.
Json cart_product_metadata(const AppState& state, const std::vector<std::string>& ids);

// How many products can be sold.
std::int64_t local_product_count(const AppState& state);

}  // namespace pos::catalog
