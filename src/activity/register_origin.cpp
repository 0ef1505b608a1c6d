/*
 * Keeps the opening of a register session as one row and holds later accounts of it against that
 * row. Cash is turned into whole hundredths first, so that all comparisons are between integers.
 * recover_register_origin rebuilds an origin from stored events but does not save it.
 * verify_register_acknowledgement compares the cloud's reply with an origin member by member.
 */
#include "activity/register_origin.h"

#include <cmath>

#include "activity/amounts.h"
#include "base/text.h"
#include "base/uuid.h"

namespace pos::activity {

std::optional<std::int64_t> exact_opening_minor(std::optional<double> amount) {
  // This is 2^53 - 1. Above it, neighbouring whole numbers can share one double.
  constexpr double kLargestExactInteger = 9007199254740991;
  if (!amount) return std::nullopt;
  const double minor = *amount * 100;
  // The tolerance admits binary noise: 0.29 * 100 comes out just below 29 and passes, while 10.005
  // lies half a hundredth off and is refused. NaN fails the comparisons and gives none.
  const bool exact =
      minor >= 0 && minor <= kLargestExactInteger && std::abs(minor - std::round(minor)) <= 1e-6;
  return exact ? to_minor(amount) : std::nullopt;
}

std::int64_t opening_cash_to_minor(double amount) {
  return required(exact_opening_minor(amount),
                  "Saved register opening cash is invalid. Nothing was changed.");
}

void record_register_origin(db::Connection& db, const RegisterOrigin& origin, std::string_view source) {
  // The names bind by position, so they must follow the order of SessionOwner's members, as must
  // the braces in read_register_origin.
  const auto& [merchant_id, actor_id, register_id] = origin.opener;
  require(is_uuid(origin.session_id) && is_uuid(register_id) && is_uuid(merchant_id) && is_uuid(actor_id),
          "Original register identity is incomplete.");
  require(origin.opening_minor >= 0, "Original opening cash is invalid.");
  if (const auto stored = read_register_origin(db, origin.session_id)) {
    // The source is not compared, so a repeat from another source is accepted and the first source
    // stays.
    require(*stored == origin, "Saved register opening details changed. Recovery remains pending.");
    return;
  }
  db.run(
      "INSERT INTO desktop_register_origins(session_id,register_id,merchant_id,actor_id,opening_minor,source) "
      "VALUES(?1,?2,?3,?4,?5,?6)",
      origin.session_id, register_id, merchant_id, actor_id, origin.opening_minor, source);
}

std::optional<RegisterOrigin> read_register_origin(db::Connection& db, std::string_view session_id) {
  auto row = db.query(
      "SELECT session_id,merchant_id,actor_id,register_id,opening_minor FROM desktop_register_origins "
      "WHERE session_id=?1",
      session_id);
  if (!row.next()) return std::nullopt;
  return RegisterOrigin{row.text(0), {row.text(1), row.text(2), row.text(3)}, row.integer(4)};
}

std::optional<RegisterOrigin> recover_register_origin(db::Connection& db, const RegisterOrigin& expected) {
  std::optional<RegisterOrigin> found;
  for (const auto& row :
       db.query("SELECT actor_id,register_id,merchant_id,payload FROM desktop_activity_events "
                "WHERE json_extract(payload,'$.kind')='REGISTER_OPEN' "
                "AND json_extract(payload,'$.details.registerSessionId')=?1",
                expected.session_id)) {
    const auto event = parse_saved(row.text(3), "Original register opening record is invalid.");
    // Each event found must agree on register, merchant and cash. One that differs stops the
    // recovery instead of being passed over.
    require(row.text(1) == expected.opener.register_id && row.text(2) == expected.opener.merchant_id &&
                event["details"]["cashMinor"] == expected.opening_minor,
            "Original register opening records conflict. Recovery remains pending.");
    auto candidate = expected;
    candidate.opener.actor_id = row.text(0);
    // Several events by the same cashier are fine, but two events by different cashiers leave no
    // single opener.
    require(!found || *found == candidate, "Register opener is ambiguous. Recovery remains pending.");
    found = candidate;
  }
  return found;
}

void verify_register_acknowledgement(const RegisterOrigin& origin, const Json& reply) {
  // The session may be wrapped in a "session" member or be the reply itself.
  const auto& session = reply.contains("session") ? reply["session"] : reply;
  // Opening cash that is absent or not a whole number of hundredths becomes none, which equals no
  // stored amount and so is refused. CLOSED passes too, so the opening can still be confirmed once
  // the session has ended.
  require(session["id"] == origin.session_id && session["registerId"] == origin.opener.register_id &&
              session["merchantId"] == origin.opener.merchant_id &&
              session["cashierUserId"] == origin.opener.actor_id &&
              exact_opening_minor(decimal_of(session["openingCash"])) == origin.opening_minor &&
              is_one_of(session["status"].text(), {"OPEN", "CLOSED"}),
          "Register acknowledgement does not match the original cashier and opening cash.");
}

}  // namespace pos::activity
