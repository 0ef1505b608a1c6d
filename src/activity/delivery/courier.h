// What the steps of a delivery share: the cloud as seen by the cashier who acted.
#pragma once

#include <exception>

#include "activity/event_log.h"
#include "auth/cashier.h"

namespace pos::activity {

// Calls the cloud as one session's cashier, whoever is signed in by now.
class Courier {
 public:
  Courier(const AppState& state, db::Connection& db, SessionOwner owner)
      : state_(state), db_(db), owner_(std::move(owner)) {}

  // The answer of any status.
  auth::CashierReply call(std::string_view method, std::string_view path, const Json& body = {}) const;
  // The body of an answer that accepts the request.
  Json send(std::string_view method, std::string_view path, const Json& body = {}) const;

  // The bootstrap of the register's store; fails unless the cloud takes activity.
  Json probe() const;
  // Fails with `not_ready` unless the register's store has this capability.
  void require_capability(std::string_view flag, std::string_view not_ready) const;
  // Fails with `mismatch` unless the cloud knows the saved tokens as this cashier's.
  void verify_identity(std::string_view mismatch) const;

 private:
  const AppState& state_;
  db::Connection& db_;
  SessionOwner owner_;
};

Json accepted_body(auth::CashierReply reply);

// Whether the cloud holds another outcome of what was sent, which no retry changes: a cart sold or handed
// over there, as a counter put back from a backup meets it. Anything else, an error of the cloud's own
// included, may pass.
bool refused_for_good(const auth::CashierReply& reply);

// "/merchant/pos/activity/" followed by the section, the encoded id and the action.
std::string activity_path(std::string_view section, std::string_view id, std::string_view action = {});

// Mark waiting deliveries as acknowledged with the cloud's reply, which freezes them.
void acknowledge_event(db::Connection& db, std::string_view event_id, const Json& reply);
void acknowledge_delivery_kind(db::Connection& db, std::string_view delivery_kind, const Json& reply);

// Lets work go on past failures, and keeps the first.
class FirstFailure {
 public:
  // Whether `work` succeeded.
  bool attempt(const auto& work) {
    try {
      work();
      unanswered_in_a_row_ = 0;
      return true;
    } catch (const Error& error) {
      unanswered_in_a_row_ = error.text().ends_with("Connection unavailable.") ? unanswered_in_a_row_ + 1 : 0;
      if (!failure_) failure_ = std::current_exception();
      return false;
    }
  }

  // Each further attempt would most likely only wait for its time-out as well.
  bool cloud_is_unreachable() const { return unanswered_in_a_row_ >= 3; }

  void throw_if_any() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::exception_ptr failure_;
  int unanswered_in_a_row_ = 0;
};

}  // namespace pos::activity
