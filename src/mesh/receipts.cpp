#include "mesh/receipts.h"

#include "base/debug_log.h"
#include "coordinator/command.h"
#include "coordinator/open_sales.h"
#include "coordinator/refusal.h"
#include "journal/sale_ledger.h"
#include "mesh/books_gap.h"
#include "mesh/cloud_stock.h"
#include "mesh/sale_from_log.h"
#include "mesh/sale_request.h"

namespace pos::mesh {
namespace {

constexpr std::size_t kRowsPerPass = 20;
constexpr std::size_t kMaxReceiptLookups = 200;  // as many as the leader answers at once

void record_receipt_conflict(db::Connection& db, const std::string& id, const std::string& message) {
  db.run("INSERT OR REPLACE INTO mesh_receipt_conflicts VALUES(?1,?2)", id, message);
  db.run("UPDATE mesh_offline_sales SET conflict=?2 WHERE request_id=?1", id, message);
  db.run(
      "UPDATE sales SET sync_state='CONFLICT',sync_status='CONFLICT' WHERE id=?1 AND sync_state!='ARCHIVED_UNSYNCED'",
      id);
}

// What stands against the sale for good, if anything. A failure that may pass is thrown.
std::optional<std::string> submit_offline_sale(MeshHandle& engine, const std::string& command_text) {
  const auto command = Json::try_parse(command_text);
  if (!command) return "The journalled sale cannot be read";
  const Json& journalled = (*command)["canonical"]["reply"];
  try {
    const Json committed = engine.submit_to_leader(*command);
    if (committed["inputHash"] != journalled["inputHash"]) throw coordinator::IdempotencyConflict();
    if (committed["result"]["batchAllocations"] == journalled["result"]["batchAllocations"])
      return std::nullopt;
    return "Offline receipt allocation differs from the previously committed receipt; review required";
  } catch (const pricing::SaleRefusal& refusal) {
    return refusal.what();
  } catch (const Error& failure) {
    if (failure.text() != coordinator::IdempotencyConflict::kText) throw;
    return failure.what();
  }
}

// A sale is the pending attempt from before the log hears of it until it is stored, so one that is neither
// was refused. One query reads both, or a sale that is being stored could slip between them. A sale that the
// cloud answered with another sale's booking will never be booked under its id: the owner settles it here,
// and the shop's stock refreshes need not wait for it.
std::vector<std::string> find_abandoned(db::Connection db, const std::vector<std::string>& ids) {
  return db.values<std::string>(
      "SELECT value FROM json_each(?1) j WHERE NOT EXISTS(SELECT 1 FROM mesh_attempt WHERE request_id=j.value) "
      "AND NOT EXISTS(SELECT 1 FROM sales s WHERE s.id=j.value AND s.sync_state!='ARCHIVED_UNSYNCED' AND "
      "NOT EXISTS(SELECT 1 FROM pos_activation_receipts r WHERE r.request_id=s.id AND r.conflict=?2) AND "
      "NOT EXISTS(SELECT 1 FROM mesh_receipt_conflicts c WHERE c.request_id=s.id AND c.message=?2))",
      Json(ids).dump(), journal::kAnotherSalesBooking);
}

// Those that the books never held, nor the pending attempt: the database lost them, or was put back. The
// owner hears of them before they are set aside.
void note_lost_sales(db::Connection db, const std::vector<coordinator::LicensedSale>& sales,
                     const std::vector<std::string>& abandoned) {
  std::vector<std::string> lost;
  for (const auto& sale : sales) {
    if (std::ranges::count(abandoned, sale.request_id) != 0 &&
        !db.has_row("SELECT 1 FROM sales WHERE id=?1", sale.request_id))
      lost.push_back(sale.receipt_no);
  }
  if (!lost.empty()) note_sales_lost(db, lost);
}

// An offline sale is acknowledged only once its import has been answered: acknowledged, the state may forget
// it, and a repeated import would then bring it back as a sale that nobody acknowledges. An Ack for a sale
// that this counter's state lacks otherwise was forgotten once it had been acknowledged, or never made it
// into the log: the leader's answer settles it once.
std::vector<coordinator::Ack> due_for_the_log(MeshHandle& engine, const std::vector<coordinator::Ack>& acks) {
  if (acks.empty()) return {};
  auto due = acks;
  auto db = db::open_db(engine.app.db_path);
  std::erase_if(due, [&](const auto& ack) {
    return db.has_row("SELECT 1 FROM mesh_offline_sales WHERE request_id=?1 AND imported=0", ack.id);
  });
  return due;
}

// Short connections, so that waiting for the leader never keeps a factory reset out.
db::Connection open(const MeshHandle& engine) {
  return db::open_db(engine.app.db_path);
}

struct HeldSale {
  std::string id;
  std::string input;
  std::string origin_user_id;
};

// This counter's sales (those with an intent here) that the cloud has not booked, so that no stock figure of
// the cloud counts them yet, and that no offline import is still to bring to the log.
std::vector<HeldSale> unsynced_held_sales(db::Connection db) {
  std::vector<HeldSale> held;
  for (const auto& row :
       db.query("SELECT s.id,s.receipt_json,i.origin_user_id FROM sales s JOIN pos_activation_intents i ON "
                "i.request_id=s.id WHERE s.sync_state='PENDING_UPLOAD' AND NOT EXISTS(SELECT 1 "
                "FROM mesh_offline_sales o WHERE o.request_id=s.id AND o.imported=0) ORDER BY s.rowid")) {
    held.push_back({row.text(0), row.text(1), row.text(2)});
  }
  return held;
}

// Those of this counter's sales in a history of the log that it gave up that the cloud may have booked too:
// the shop's log may lack them all the same, and its stock counts them only once it has them.
void add_given_up_sales(db::Connection db, const std::vector<std::string>& given_up,
                        std::vector<HeldSale>& held) {
  for (const auto& row :
       db.query("SELECT s.id,s.receipt_json,i.origin_user_id FROM sales s JOIN pos_activation_intents i ON "
                "i.request_id=s.id WHERE s.id IN (SELECT value FROM json_each(?1)) AND s.sync_state='SYNCED' "
                "ORDER BY s.rowid",
                Json(given_up).dump())) {
    held.push_back({row.text(0), row.text(1), row.text(2)});
  }
}

std::vector<std::string> ids_of(const std::vector<HeldSale>& sales) {
  std::vector<std::string> ids;
  for (const auto& sale : sales) ids.push_back(sale.id);
  return ids;
}

// Whether the log holds the sale now. One that it refuses, as a log that went back may until it has the
// catalogue and stock again, is handed back once more later; until then the counter's own view counts it.
// One whose id the log holds another sale under was never this log's to lose.
bool hand_back(MeshHandle& engine, const HeldSale& sale) {
  pricing::CompleteSaleInput input;
  try {
    input = from_json_text<pricing::CompleteSaleInput>(sale.input);
  } catch (const Error&) {
    return true;  // unreadable here too, so it never counted
  }
  const CounterSaleRequest request{{sale.id, input}, engine.config.node_id, sale.origin_user_id, true};
  try {
    engine.submit_to_leader(to_json(request));
    return true;
  } catch (const pricing::SaleRefusal& refusal) {
    write_debug_entry("mesh.held_sale.refused",
                      Json::object({{"requestId", sale.id}, {"error", refusal.what()}}));
    return false;
  } catch (const Error& failure) {
    if (failure.text() != coordinator::IdempotencyConflict::kText) throw;
    return true;
  }
}

}  // namespace

void take_back_held_sales(MeshHandle& engine) {
  if (engine.took_back_held_sales) return;
  auto held = unsynced_held_sales(open(engine));
  // Those of a history that this counter gave up wait until it holds the shop's log, which tells which of
  // them the log lacks.
  const auto given_up = engine.given_up_sales();
  const bool offers_given_up = !given_up.empty() && !engine.gone_back;
  if (offers_given_up) add_given_up_sales(open(engine), given_up, held);
  const auto lacked = engine.request_engine([ids = ids_of(held)](auto& state, auto&) {
    std::vector<std::string> missing;
    for (const auto& id : ids) {
      if (!state.store.has_row("SELECT 1 FROM coordinator_requests WHERE request_id=?1", id))
        missing.push_back(id);
    }
    return missing;
  });
  std::erase_if(held, [&](const auto& sale) { return std::ranges::count(lacked, sale.id) == 0; });
  bool all_taken = true;
  for (const auto& sale : held) all_taken = hand_back(engine, sale) && all_taken;
  if (!held.empty())
    write_debug_entry("mesh.held_sales.handed_back", Json::object({{"sales", ids_of(held)}}));
  if (offers_given_up && all_taken) engine.forget_given_up_sales(given_up);
  engine.took_back_held_sales = all_taken && (given_up.empty() || offers_given_up);
  engine.offered_held_sales = true;
}

void import_offline_sales(MeshHandle& engine) {
  const auto ids = open(engine).values<std::string>(
      "SELECT request_id FROM mesh_offline_sales WHERE imported=0 ORDER BY rowid LIMIT ?1", kRowsPerPass);
  for (const auto& id : ids) {
    const auto command = open(engine).value<std::string>(
        "SELECT command_json FROM mesh_offline_sales WHERE request_id=?1", id);
    const auto conflict = submit_offline_sale(engine, command);
    auto db = open(engine);
    auto transaction = db.begin_immediate();
    db.run("UPDATE mesh_offline_sales SET imported=1 WHERE request_id=?1", id);
    if (conflict) record_receipt_conflict(db, id, *conflict);
    transaction.commit();
  }
}

void forward_cloud_confirmations(MeshHandle& engine, std::int64_t& cursor) {
  std::vector<coordinator::Ack> confirmations;
  for (auto db = open(engine);
       const auto& row :
       db.query("SELECT rowid,request_id,server_id FROM pos_activation_receipts "
                "WHERE server_id IS NOT NULL AND mesh_acked=0 AND rowid>?1 ORDER BY rowid LIMIT ?2",
                cursor, kRowsPerPass)) {
    cursor = row.integer(0);
    confirmations.push_back({row.text(1), row.text(2)});
  }
  if (confirmations.size() < kRowsPerPass) cursor = 0;
  for (const auto& ack : due_for_the_log(engine, confirmations)) {
    const Json answer = engine.submit_to_leader(coordinator::command_to_value(ack));
    if (answer == Json(true) || answer.is_null()) {
      open(engine).run("UPDATE pos_activation_receipts SET mesh_acked=1 WHERE request_id=?1", ack.id);
    }
  }
}

void set_aside_abandoned_sales(MeshHandle& engine) {
  const auto* self = engine.config.own_member();
  if (self == nullptr) return;
  const auto sales = engine.request_engine([device_id = self->device_id](auto& state, auto&) {
    return coordinator::list_licensed_open_sales_of(state, device_id);
  });
  std::vector<std::string> ids;
  for (const auto& sale : sales) ids.push_back(sale.request_id);
  auto abandoned = find_abandoned(open(engine), ids);
  std::erase_if(abandoned, [&](const auto& id) { return take_sale_back_from_log(engine, id); });
  note_lost_sales(open(engine), sales, abandoned);
  for (const auto& id : abandoned) {
    engine.submit_to_leader(
        coordinator::command_to_value(coordinator::Conflict{id, std::string(coordinator::kSetAside)}));
  }
}

void confirm_booked_sales_again(MeshHandle& engine) {
  const auto* self = engine.config.own_member();
  if (self == nullptr) return;
  const auto open_here = engine.request_engine([device_id = self->device_id](auto& state, auto&) {
    return coordinator::list_open_sales_of(state, device_id);
  });
  if (open_here.empty()) return;
  const auto booked = open(engine).values<std::string>(
      "SELECT request_id FROM pos_activation_receipts WHERE request_id IN (SELECT value FROM json_each(?1)) "
      "AND server_id IS NOT NULL AND mesh_acked=1 ORDER BY rowid LIMIT ?2",
      Json(open_here).dump(), kMaxReceiptLookups);
  if (booked.empty()) return;
  // This counter's copy of the state may not have the acknowledgement yet; the leader's has what the log has.
  const Json states = read_from_leader(engine, booked);
  require(states["acknowledged"].is_object(), "Missing receipt acknowledgements");
  for (const auto& id : booked) {
    if (states["acknowledged"].contains(id)) continue;
    open(engine).run("UPDATE pos_activation_receipts SET mesh_acked=0 WHERE request_id=?1", id);
  }
}

void mirror_receipt_states(MeshHandle& engine) {
  const auto waiting = open(engine).values<std::string>(
      "SELECT id FROM sales WHERE sync_state IN ('PENDING_UPLOAD','CONFLICT') ORDER BY completed_at LIMIT 200");
  if (waiting.empty()) return;
  const Json states = read_from_leader(engine, waiting);
  require(states["receiptConflicts"].is_object(), "Missing receipt conflicts");
  require(states["acknowledged"].is_object(), "Missing receipt acknowledgements");

  auto db = open(engine);
  auto transaction = db.begin_immediate();
  for (const auto& [id, message] : states["receiptConflicts"].members()) {
    // The cloud may have taken the sale while the leader was being asked.
    if (db.has_row("SELECT 1 FROM sales WHERE id=?1 AND sync_state='SYNCED'", id)) continue;
    record_receipt_conflict(db, id, message.text());
  }
  for (const auto& [id, server_id] : states["acknowledged"].members()) {
    db.run(
        "UPDATE sales SET sync_state='SYNCED',sync_status='SYNCED',server_id=?2 WHERE id=?1 AND "
        "sync_state!='ARCHIVED_UNSYNCED' AND NOT EXISTS(SELECT 1 FROM mesh_offline_sales WHERE request_id=?1 "
        "AND conflict IS NOT NULL)",
        id, required(server_id.as_string(), "Invalid backend sale identity"));
  }
  transaction.commit();
}

}  // namespace pos::mesh
