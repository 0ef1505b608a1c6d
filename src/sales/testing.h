// Support for unit tests.
#pragma once

#include "activity/testing.h"
#include "journal/pending_attempt.h"
#include "sales/complete_sale.h"
#include "sales/coordinator_link.h"
#include "sales/registers.h"
#include "sales/runtime_state.h"
#include "sales/sale_store.h"

namespace pos::sales {

// Confirms every sale at once, or leaves it pending while it is unreachable.
struct TestCoordinator : CoordinatorLink {
  bool serves(db::Connection&) const override { return true; }
  void check_register(db::Connection&, const std::string&) const override {}
  std::string_view commit_stage() const override { return "test_commit"; }

  pricing::CompleteSaleResult commit_sale(const AppState&, db::Connection& db,
                                          const pricing::CompleteSaleInput& input) const override {
    journal::store_mesh_attempt(db, *input.request_id, input, "user");
    require(reachable, "No answer");
    const pricing::SaleReply reply{
        "", input, {*input.request_id, "R-" + *input.request_id, "PENDING_UPLOAD"}};
    record_completed_sale(db, reply);
    journal::remove_mesh_attempt(db, *input.request_id);
    return reply.result;
  }

  bool reachable = true;
};

// A shop whose register was opened with 100 rupees.
struct TestTill : activity::TestShop {
  TestTill() {
    connect_coordinator_links({&coordinator});
    shift = open_register_session(state, {.register_id = till, .opening_cash = 100}).id;
  }

  // Scans the lines, and returns the sale that the page would submit.
  pricing::CompleteSaleInput checkout(const activity::TestLines& lines, double discount = 0,
                                      const char* method = "CASH") {
    pricing::CompleteSaleInput sale{.activity_session_id = scan(lines),
                                    .request_id = cart()["attemptId"].text(),
                                    .payment_method = method,
                                    .register_id = till,
                                    .session_id = shift};
    for (const auto& [product, quantity] : lines) {
      sale.items.push_back({.product_id = product, .name = product, .quantity = quantity, .unit_price = 10});
      sale.totals.subtotal += 10 * static_cast<double>(quantity);
    }
    sale.totals.discount_total = discount;
    sale.cash_received = sale.totals.grand_total = sale.totals.subtotal - discount;
    return sale;
  }

  // Completes the sale and moves on to an empty cart; returns the sale's id.
  std::string sell(const pricing::CompleteSaleInput& sale) {
    auto id = complete_sale(state, sale).sale_id;
    write_runtime_state(state, {read_runtime_state(state)});
    return id;
  }

  TestCoordinator coordinator;
  std::string shift;
};

}  // namespace pos::sales
