// The append-only log of what each cashier does. Events are grouped in activity sessions: one per cart, one
// per run of printouts, one per refund and per register event. All of this runs inside the caller's
// transaction, which must hold the write lock.
#pragma once

#include "db/connection.h"

namespace pos::activity {

// An event's delivery kind decides which step of the delivery carries it to the cloud.
inline constexpr std::string_view kNormalDelivery = "NORMAL";
inline constexpr std::string_view kFinancialDelivery = "FINANCIAL";
inline constexpr std::string_view kRefundDelivery = "REFUND";
inline constexpr std::string_view kReviewDelivery = "REVIEW";
inline constexpr std::string_view kTransferDelivery = "TRANSFER";
std::string bridge_delivery(const std::string& request_id);
std::string register_delivery(const std::string& request_id);

class EventTooLarge : public Error {
 public:
  using Error::Error;
};

// Whose activity a session is: the actor, merchant and register of its first event.
struct SessionOwner {
  std::string merchant_id;
  std::string actor_id;
  std::string register_id;

  bool operator==(const SessionOwner&) const = default;
};

// The signed-in user as an actor: {id, name, role, merchantId}.
Json current_cashier(db::Connection& db);
// The actor in whose name a stored event was written.
Json actor_of(const Json& event);

// The owner that a session of this actor at this register would have.
SessionOwner owner_for(const Json& actor, const std::string& register_id);

// An event that happens now, for the caller to add its own members to.
Json new_event(std::string_view kind, std::string_view event_id, std::string_view session_id);

// Stores the event with the next sequence of its session and folds it into the session's projection.
// Repeating an identical event changes nothing.
void append_activity_event(db::Connection& db, Json event, const std::string& register_id,
                           std::string_view delivery_kind, const Json& actor);
void append_current_cashier_event(db::Connection& db, Json event, const std::string& register_id,
                                  std::string_view delivery_kind);

std::optional<SessionOwner> find_session_owner(db::Connection& db,
                                               const std::optional<std::string>& session_id);

// These fail with `invalid` when the stored text is not JSON.
std::optional<Json> find_event(db::Connection& db, std::string_view event_id, std::string_view invalid);
// The session's last event that carries a basket.
std::optional<Json> find_baseline(db::Connection& db, std::string_view session_id, std::string_view invalid);
Json parse_saved(std::string_view text, std::string_view invalid);

}  // namespace pos::activity
