/*
 * Holds borrowed pointers to the connected links, which a new call replaces as a whole, and asks
 * them afresh at each lookup, so the choice follows the counter's current database.
 */
#include "sales/coordinator_link.h"

namespace pos::sales {
namespace {

std::vector<const CoordinatorLink*> connected_links;

}  // namespace

void connect_coordinator_links(std::vector<const CoordinatorLink*> links) {
  connected_links = std::move(links);
}

const std::vector<const CoordinatorLink*>& coordinator_links() {
  return connected_links;
}

const CoordinatorLink& active_coordinator_link(db::Connection& db) {
  for (const auto* link : connected_links) {
    if (link->serves(db)) return *link;
  }
  throw Error("Counter network unavailable");
}

}  // namespace pos::sales
