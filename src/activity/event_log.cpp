/*
 * Writes signed events to the log and reads them back by event or by session. An append signs the
 * event, looks for an earlier copy, checks who may write to the session, numbers the event, stores
 * it with its delivery row and updates the projection. That order matters: the signed text is what
 * a repeat is compared with, and a repeat must return before a second number is taken. The owner
 * of a session is not stored separately but read from its first event.
 */
#include "activity/event_log.h"

#include "activity/projection.h"
#include "base/time.h"
#include "base/uuid.h"

namespace pos::activity {
namespace {

// Measured on the signed payload, in bytes; exactly 131072 still passes.
constexpr std::size_t kMaxEventBytes = 131072;

// Overwrites whatever the caller put in these members, so an event cannot name an actor or
// register other than the ones it is stored under.
void sign_event(Json& event, const Json& actor, const std::string& register_id) {
  event.set("actor", Json::object({{"id", actor["id"]}, {"name", actor["name"]}, {"role", actor["role"]}}));
  event.set("merchantId", actor["merchantId"]);
  event.set("cashierUserId", actor["id"]);
  for (const auto* key : {"counterId", "counterName", "registerId"}) event.set(key, register_id);
  // The number lives in the delivery row. Left in the payload, it could make a repeat differ from
  // the stored text.
  event.erase("sequence");
}

// Only an owner's review and a cart's hand-over may enter another cashier's session.
void check_session_accepts(db::Connection& db, const Json& event, SessionOwner author) {
  const auto owner = find_session_owner(db, event["sessionId"].text());
  const bool is_review = event["kind"] == "REVIEWED";
  if (is_review) {
    require(owner && event["actor"]["role"] == "OWNER",
            "Only the owner can review an existing cashier session.");
  }
  // A session without events accepts its first author, who becomes the owner.
  if (!owner) return;
  // Only the actor is excused here; merchant and register must still match. The author is a copy,
  // so the stored row keeps the real writer.
  if (is_review || event["kind"] == "TRANSFERRED") author.actor_id = owner->actor_id;
  require(author == *owner, "Activity belongs to another cashier, counter or shop.");
}

std::optional<Json> parse_if_found(const std::optional<std::string>& text, std::string_view invalid) {
  if (!text) return std::nullopt;
  return parse_saved(*text, invalid);
}

std::optional<std::string> find_payload(db::Connection& db, std::string_view event_id) {
  return db.find<std::string>("SELECT payload FROM desktop_activity_events WHERE event_id=?1", event_id);
}

}  // namespace

std::string bridge_delivery(const std::string& request_id) {
  return "BRIDGE:" + request_id;
}

std::string register_delivery(const std::string& request_id) {
  return "REGISTER:" + request_id;
}

Json current_cashier(db::Connection& db) {
  try {
    const auto row = db.row(
        "SELECT user_id,display_name,membership_kind,merchant_id FROM auth_session WHERE id='current'");
    // Every membership other than OWNER is recorded as CASHIER.
    return Json::object({{"id", row.text(0)},
                         {"name", row.text(1)},
                         {"role", row.text(2) == "OWNER" ? "OWNER" : "CASHIER"},
                         {"merchantId", row.text(3)}});
  } catch (const db::DatabaseError&) {
    throw Error("Sign in before recording cashier activity.");
  }
}

// Reverses sign_event, so an event can be followed by another in the same name without anybody
// being signed in.
Json actor_of(const Json& event) {
  return Json::object({{"id", event["cashierUserId"]},
                       {"name", event["actor"]["name"]},
                       {"role", event["actor"]["role"]},
                       {"merchantId", event["merchantId"]}});
}

SessionOwner owner_for(const Json& actor, const std::string& register_id) {
  auto actor_id = required(actor["id"].as_string(), "Cashier identity missing.");
  return {required(actor["merchantId"].as_string(), "Merchant identity missing."), std::move(actor_id),
          register_id};
}

Json new_event(std::string_view kind, std::string_view event_id, std::string_view session_id) {
  return Json::object(
      {{"eventId", event_id}, {"sessionId", session_id}, {"kind", kind}, {"occurredAt", iso_millis(now())}});
}

// The delivery kind is not part of the payload: a repeat with another kind returns early and
// leaves the stored one. The size limit has its own exception type, so callers can tell it from
// other errors.
void append_activity_event(db::Connection& db, Json event, const std::string& register_id,
                           std::string_view delivery_kind, const Json& actor) {
  const auto author = owner_for(actor, register_id);
  const auto event_id = required(event["eventId"].as_string(), "Activity ID missing.");
  const auto session_id = required(event["sessionId"].as_string(), "Activity session missing.");
  require(is_uuid(event_id) && is_uuid(session_id) && is_uuid(register_id), "Invalid activity identity.");

  sign_event(event, actor, register_id);
  const auto payload = event.dump();
  if (payload.size() > kMaxEventBytes) throw EventTooLarge("Cashier activity exceeds supported size.");
  // The whole text must match, including occurredAt. A retry therefore has to pass the same event
  // again and not build a new one under the old id.
  if (const auto stored = find_payload(db, event_id)) {
    require(*stored == payload, "Activity request already used with different details.");
    return;
  }
  check_session_accepts(db, event, author);

  // Starts at 1 for a new session; after 1, 2 and 3 the next is 4. The write lock keeps two
  // writers from reading the same maximum.
  const auto sequence = db.value<std::int64_t>(
      "SELECT coalesce(max(d.sequence),0)+1 FROM desktop_activity_events e "
      "JOIN desktop_activity_delivery d USING(event_id) WHERE e.session_id=?1",
      session_id);
  db.run(
      "INSERT INTO desktop_activity_events(event_id,merchant_id,actor_id,session_id,register_id,payload) "
      "VALUES(?1,?2,?3,?4,?5,?6)",
      event_id, author.merchant_id, author.actor_id, session_id, register_id, payload);
  db.run("INSERT INTO desktop_activity_delivery(event_id,sequence,delivery_kind) VALUES(?1,?2,?3)", event_id,
         sequence, delivery_kind);
  apply_activity_event(db, event);
}

void append_current_cashier_event(db::Connection& db, Json event, const std::string& register_id,
                                  std::string_view delivery_kind) {
  append_activity_event(db, std::move(event), register_id, delivery_kind, current_cashier(db));
}

// The lowest rowid decides, so a later review or hand-over by someone else does not change the
// owner.
std::optional<SessionOwner> find_session_owner(db::Connection& db,
                                               const std::optional<std::string>& session_id) {
  auto row = db.query(
      "SELECT merchant_id,actor_id,register_id FROM desktop_activity_events WHERE session_id=?1 "
      "ORDER BY rowid LIMIT 1",
      session_id);
  if (!row.next()) return std::nullopt;
  return SessionOwner{row.text(0), row.text(1), row.text(2)};
}

std::optional<Json> find_event(db::Connection& db, std::string_view event_id, std::string_view invalid) {
  return parse_if_found(find_payload(db, event_id), invalid);
}

// Gives the whole event, not just its basket. If events 1 and 2 carry a basket object and event 3
// does not, the result is event 2.
std::optional<Json> find_baseline(db::Connection& db, std::string_view session_id, std::string_view invalid) {
  const auto payload = db.find<std::string>(
      "SELECT payload FROM desktop_activity_events WHERE session_id=?1 "
      "AND json_type(payload,'$.basket')='object' ORDER BY rowid DESC LIMIT 1",
      session_id);
  return parse_if_found(payload, invalid);
}

// Text that cannot be parsed throws with the caller's message, whereas an event that does not
// exist is an empty result in the finders above.
Json parse_saved(std::string_view text, std::string_view invalid) {
  return required(Json::try_parse(text), invalid);
}

}  // namespace pos::activity
