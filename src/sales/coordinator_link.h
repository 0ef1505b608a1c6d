// How a counter reaches the authority over the shop's stock: through its counter group, or the counter mesh.
#pragma once

#include <vector>

#include "db/app_state.h"
#include "db/connection.h"
#include "pricing/sale.h"

namespace pos::sales {

class CoordinatorLink {
 public:
  virtual ~CoordinatorLink() = default;

  // Whether this counter can sell through this link.
  virtual bool serves(db::Connection& db) const = 0;

  // Refuses a register other than the one to which this link has bound the counter. Every link is asked.
  virtual void check_register(db::Connection& db, const std::string& register_id) const = 0;

  // Makes the link ready for a register that is about to be opened.
  virtual void prepare_register(const AppState& /*state*/, const std::string& /*register_id*/) const {}

  // Refuses a sale that could not be committed now, before it is authorised.
  virtual void check_sale_ready(const AppState& /*state*/, db::Connection& /*db*/,
                                const pricing::CompleteSaleInput& /*input*/) const {}

  // Has the coordinator confirm the sale and stores its reply with `record_completed_sale`. Safe to repeat.
  virtual pricing::CompleteSaleResult commit_sale(const AppState& state, db::Connection& db,
                                                  const pricing::CompleteSaleInput& input) const = 0;

  // Whether none but this counter sends its sales to the cloud, so that it alone decides under which number.
  virtual bool uploads_own_sales_alone(db::Connection& /*db*/) const { return false; }

  // The name of the commit in the debug log.
  virtual std::string_view commit_stage() const = 0;
};

// Names the links, in order of preference, before any command runs. They must outlive every command.
void connect_coordinator_links(std::vector<const CoordinatorLink*> links);

const std::vector<const CoordinatorLink*>& coordinator_links();

// The first link that serves this counter.
const CoordinatorLink& active_coordinator_link(db::Connection& db);

}  // namespace pos::sales
