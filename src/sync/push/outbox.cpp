/*
 * Drains the outbox in order of creation, marking each event as pending, sending it and then
 * recording SYNCED or FAILED. Event types that start with ONLINE_ORDER are replayed as order
 * calls, and the others go through the offline-event channel. Both senders return no value on
 * success and a Failure otherwise, which also says whether the same error is to be expected again.
 * That flag decides whether the event uses up part of the run's allowance.
 */
#include "sync/push/outbox.h"

#include "auth/tokens.h"
#include "base/text.h"
#include "base/uuid.h"
#include "orders/replay.h"
#include "sync/push/offline_events.h"

namespace pos::sync {
namespace {

struct OutboxEventRow {
  std::string id;
  std::string event_type;
  Json payload;  // null when the stored text is not JSON
};

constexpr int kEventsPerRun = 25;

struct Failure {
  std::string text;
  // True unless an API error is something other than a refusal; a recurring failure does not count
  // towards kEventsPerRun.
  bool will_recur = true;

  static Failure of(const api::ApiError& error) { return {error.what(), error.is_refusal()}; }
};

std::vector<OutboxEventRow> unsynced_events(db::Connection& db) {
  // PENDING_SYNC is included so that an event cut off between its two status updates is sent
  // again. There is no LIMIT, because the caller can't know in advance how many events will fail
  // for good.
  constexpr std::string_view kUnsynced = R"(
      SELECT id,event_type,payload_json FROM sync_outbox WHERE status IN ('QUEUED','FAILED','PENDING_SYNC')
      ORDER BY created_at, rowid)";
  std::vector<OutboxEventRow> events;
  for (const auto& row : db.query(kUnsynced))
    events.push_back({row.text(0), row.text(1), Json::try_parse(row.text(2))});
  return events;
}

std::optional<Failure> replay_order_event(const AppState& state, const OutboxEventRow& event) {
  // The change may be nested under "payload" or be the whole object; orderId is read from the
  // outer object either way.
  const auto& change = event.payload.contains("payload") ? event.payload["payload"] : event.payload;
  try {
    orders::replay_online_order_event(state, event.payload["orderId"].text(), event.event_type, change);
    return std::nullopt;
  } catch (const api::ApiError& error) {
    return Failure::of(error);
  } catch (const Error& error) {
    return Failure{error.what()};
  }
}

// "Counter 2 - Front" gives "counter 2".
std::string name_key(std::string_view name) {
  // Without a hyphen, find gives npos and substr keeps the whole name.
  return unicode_lower(trim(name.substr(0, name.find('-'))));
}

// An event may know its register only by name.
Json with_register_id(const AppState& state, const std::string& token, Json payload) {
  if (!payload.is_object() || is_uuid(payload["registerId"].text())) return payload;
  // A counter given as text is preferred to registerName.
  const auto wanted = payload["counter"].as_string().value_or(payload["registerName"].text());
  try {
    // If no name matches, choose_register gives the first register, so an event with an unknown
    // name is still assigned to one.
    const auto chosen =
        choose_register(api::get_json(state, auth::bootstrap_path(), token)["registers"].items(), wanted);
    if (chosen["id"].is_string()) payload.set("registerId", chosen["id"]);
  } catch (const api::ApiError&) {
    // The cloud gets the event as it was recorded.
  }
  return payload;
}

std::optional<Failure> push_offline_event(SyncSession& session, const OutboxEventRow& event) {
  const auto& state = session.state;
  auto token = session.token();
  const auto payload = with_register_id(state, token, event.payload);
  const auto envelope =
      Json::object({{"clientEventId", event.id},
                    {"eventType", event.event_type},
                    {"registerId", is_blank(payload["registerId"].text()) ? Json() : payload["registerId"]},
                    {"sessionId", is_uuid(payload["sessionId"].text()) ? payload["sessionId"] : Json()},
                    {"payload", payload}});
  try {
    // Both requests are in one lambda, so running it again repeats the post as well as the
    // trigger, under the same clientEventId. The token is captured by reference and read afresh on
    // each run.
    const auto reply = auth::with_token_refresh(state, token, auth::kOn401InSync, [&] {
      api::post_json(state, kOfflineEventsPath, token, envelope);
      return trigger_offline_event_sync(state, token);
    });
    const auto verdict = find_verdict(reply, "clientEventId", event.id);
    // Only an explicit FAILED or CONFLICT is a failure; any other status lets the event be marked
    // as synced.
    if (!is_one_of(verdict["status"].text(), {"FAILED", "CONFLICT"})) return std::nullopt;
    return Failure{verdict["errorMessage"].as_string().value_or("Backend rejected offline event")};
  } catch (const api::ApiError& error) {
    return Failure::of(error);
  }
}

}  // namespace

void push_outbox_events(SyncSession& session, SyncRunResult& result) {
  int sent = 0;
  for (const auto& event : unsynced_events(session.db)) {
    try_write(
        session.db,
        "UPDATE sync_outbox SET status='PENDING_SYNC',attempts=attempts+1,updated_at=CURRENT_TIMESTAMP WHERE id=?1",
        event.id);
    const auto failure = event.event_type.starts_with("ONLINE_ORDER")
                             ? replay_order_event(session.state, event)
                             : push_offline_event(session, event);
    try_write(session.db,
              "UPDATE sync_outbox SET status=?2,last_error=?3,updated_at=CURRENT_TIMESTAMP WHERE id=?1",
              event.id, failure ? "FAILED" : "SYNCED", failure ? std::optional(failure->text) : std::nullopt);
    result.count(failure ? Outcome::kFailed : Outcome::kSynced);
    // Refused events must not block those behind them. With 30 refused events ahead of 40 good
    // ones, the run tries the 30, sends 25 and leaves 15 for later. Failures that may pass do
    // count, so a run ends after 25 of them.
    if (failure && failure->will_recur) continue;
    if (++sent == kEventsPerRun) break;
  }
}

void retire_legacy_register_events(db::Connection& db) {
  // Marks open and close events as synced without sending them, which takes them out of the
  // selection in unsynced_events.
  try_write(db, R"(
      UPDATE sync_outbox SET status='SYNCED', last_error=NULL, updated_at=CURRENT_TIMESTAMP
      WHERE event_type IN ('POS_REGISTER_OPENED','POS_REGISTER_CLOSED')
        AND status IN ('QUEUED','FAILED','PENDING_SYNC'))");
}

Json choose_register(const Json::Array& registers, std::string_view wanted_name) {
  const auto wanted = name_key(wanted_name);
  for (const auto& candidate : registers) {
    const auto key = name_key(candidate["name"].text());
    // Either name may be a prefix of the other, and the first match in list order wins. Empty keys
    // are skipped because every name starts with an empty one. An empty wanted name matches the
    // first register that has a key.
    if (!key.empty() && (wanted.starts_with(key) || key.starts_with(wanted))) return candidate;
  }
  // Null comes back only when the list is empty.
  return registers.empty() ? Json() : registers.front();
}

}  // namespace pos::sync
