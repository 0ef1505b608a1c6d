/*
 * Reads one batch and sends it by the first road that applies: audited refunds, then financial
 * rows, then everything else. The first two return early, so rows of other kinds in the batch are
 * neither sent nor marked and are read again later. The remaining road replays events one by one
 * if each row has an event type, and otherwise posts the batch in one request. Each row that is
 * sent adds one outcome to the result.
 */
#include "sync/push/mutations.h"

#include <algorithm>

#include "activity/delivery/sale_gate.h"
#include "auth/tokens.h"
#include "base/text.h"
#include "sync/push/financial.h"
#include "sync/push/legacy_replay.h"
#include "sync/push/offline_events.h"

namespace pos::sync {
namespace {

using Batch = std::vector<SyncMutationRow>;

// The batch is taken by value, so erasing rows leaves the caller's batch whole for the next road.
Batch rows_where(Batch batch, auto belongs) {
  std::erase_if(batch, std::not_fn(belongs));
  return batch;
}

// The cloud takes such a refund only from the cashier who made it.
Batch audited_refunds(db::Connection& db, const Batch& batch) {
  return rows_where(batch, [&](const SyncMutationRow& row) {
    // Pharmacy refunds are left out here and go by the financial road, which accepts a payload
    // with pharmacy set to true. The database is asked last, only for rows that pass both cheap
    // tests.
    return row.entity_type == "REFUND" && row.payload["pharmacy"] != true &&
           recorded_activity_kind(db, row) == "REFUND";
  });
}

Outcome replay_refund(SyncSession& session, const SyncMutationRow& row) {
  // entity_id has a value here, because audited_refunds keeps only rows whose id matched an
  // activity event.
  const auto token = required(activity::load_refund_activity_authorization(session.state, *row.entity_id),
                              "Original refund authorization missing.");
  return replay_mutation_as_event(session, token, row);
}

void replay_all(SyncSession& session, const Batch& batch, SyncRunResult& result) {
  for (const auto& row : batch) result.count(replay_mutation_as_event(session, session.token(), row));
}

Outcome record_verdict(db::Connection& db, const SyncMutationRow& row, const Json& verdict) {
  // Silence is not success: a row that the reply omits becomes FAILED and so is read again.
  if (verdict.is_null())
    return mark_mutation_failed(db, row, "Backend did not return a result for this mutation");
  const auto error = verdict["error"].as_string();
  if (is_one_of(verdict["status"].text(), {"ACCEPTED", "SYNCED"})) {
    return mark_mutation_synced(db, row, verdict["serverId"].as_string(), verdict["serverVersion"].as_int());
  }
  if (verdict["status"] == "CONFLICT")
    return mark_mutation_conflict(db, row, error.value_or("Sync conflict"), verdict.find("conflict"));
  return mark_mutation_failed(db, row, error.value_or("Mutation rejected"));
}

void post_batch(SyncSession& session, const Batch& batch, SyncRunResult& result) {
  const auto body = Json::object({{"deviceId", session.device_id}, {"mutations", to_json(batch)}});
  auto token = session.token();
  Json reply;
  try {
    reply = auth::post_json_with_token_refresh(session.state, "/merchant/desktop/sync/mutations", token, body,
                                               auth::kOn401InSync);
  } catch (const api::ApiError& error) {
    // A 404 is taken to mean that the batch endpoint does not exist, so each row is replayed as an
    // event; rows without an event type are marked failed there. Other API errors fail the whole
    // batch with the same text.
    if (error.status() == 404) return replay_all(session, batch, result);
    for (const auto& row : batch) result.count(mark_mutation_failed(session.db, row, error.text()));
    return;
  }
  for (const auto& row : batch) {
    // Verdicts are matched by mutation id, so their order in the reply does not matter.
    result.count(
        record_verdict(session.db, row, find_verdict(reply, "clientMutationId", row.client_mutation_id)));
  }
}

}  // namespace

void push_sync_mutations(SyncSession& session, SyncRunResult& result) {
  const auto batch = read_push_batch(session.db);
  if (const auto refunds = audited_refunds(session.db, batch); !refunds.empty()) {
    for (const auto& row : refunds) result.count(replay_refund(session, row));
    return;
  }
  if (const auto financial = rows_where(batch, is_financial_mutation); !financial.empty()) {
    for (const auto& row : financial) result.count(commit_financial_mutation(session, row));
    return;
  }
  // Marking waits until both early returns are past; otherwise rows left for a later run would be
  // SYNCING and read_push_batch would not pick them up.
  for (const auto& row : batch) mark_mutation_syncing(session.db, row);
  // This is also true of an empty batch, which then replays nothing and makes no request.
  if (std::ranges::all_of(batch, [](const auto& row) { return legacy_event_type(row).has_value(); })) {
    replay_all(session, batch, result);
  } else {
    post_batch(session, batch, result);
  }
}

}  // namespace pos::sync
