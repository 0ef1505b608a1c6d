// How a register session was opened. The cloud must learn of it in the name of that cashier and with that
// cash, whoever is signed in by then, so it is written once and never changed.
#pragma once

#include "activity/event_log.h"

namespace pos::activity {

struct RegisterOrigin {
  std::string session_id;
  SessionOwner opener;
  std::int64_t opening_minor = 0;

  bool operator==(const RegisterOrigin&) const = default;
};

// None unless the amount is a whole number of hundredths that a double holds exactly.
std::optional<std::int64_t> exact_opening_minor(std::optional<double> amount);
// The same, but a refusal in place of none.
std::int64_t opening_cash_to_minor(double amount);

// Accepts an equal origin again, and refuses any other for the same session.
void record_register_origin(db::Connection& db, const RegisterOrigin& origin, std::string_view source);
std::optional<RegisterOrigin> read_register_origin(db::Connection& db, std::string_view session_id);

// Completes `expected`, which lacks its cashier, from the session's REGISTER_OPEN events; none without any.
std::optional<RegisterOrigin> recover_register_origin(db::Connection& db, const RegisterOrigin& expected);

// Refuses a reply of the cloud's that describes another opening than this one.
void verify_register_acknowledgement(const RegisterOrigin& origin, const Json& reply);

}  // namespace pos::activity
