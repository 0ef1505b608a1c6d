#include "mesh/upload.h"

#include "activity/delivery/sale_gate.h"
#include "activity/left_behind.h"
#include "api/request.h"
#include "auth/tokens.h"
#include "coordinator/cloud_receipt.h"
#include "coordinator/command.h"
#include "journal/sale_ledger.h"
#include "mesh/cloud_stock.h"

namespace pos::mesh {
namespace {

void submit(MeshHandle& engine, const coordinator::Command& command) {
  engine.submit_to_leader(coordinator::command_to_value(command));
}

// None when the sale waits for its counter's cashier activity; the next pass sends it again.
std::optional<Json> post_sale(MeshHandle& engine, const std::string& id, const Json& canonical,
                              const Json& sale, bool is_own) {
  const Json body = Json::object({{"clusterId", engine.config.cluster_id},
                                  {"credential", engine.config.credential},
                                  {"originUserId", canonical["originUserId"]},
                                  {"originNodeId", canonical["originNodeId"]},
                                  {"sale", sale}});
  try {
    return api::post_json(engine.app, "/merchant/pos/counter-sales", auth::read_access_token(engine.app),
                          body);
  } catch (const api::ApiError& failure) {
    if (!is_own && activity::awaits_sale_activity(failure, sale)) return std::nullopt;
    if (failure.status() == 409) submit(engine, coordinator::Conflict{id, failure.what()});
    throw;
  }
}

bool is_sold_over_a_copys_sale(MeshHandle& engine, const std::string& id, const Json& sale) {
  auto db = open_mesh_db(engine.app, engine.config);
  return activity::is_sold_over_a_copys_sale(db, id, sale["activitySessionId"].as_string()) &&
         uploads_its_sales_alone(db);
}

void upload_sale(MeshHandle& engine, const std::string& id, const Json& canonical) {
  Json sale = journal::cloud_sale_document(canonical["reply"]["input"], id, engine.config.store_id);
  // The activity behind another counter's sale lies on that counter, which delivers it in its own time.
  const bool is_own = canonical["originNodeId"] == Json(engine.config.node_id);
  if (is_own) activity::ensure_sale_activity_delivered(engine.app, sale);
  // Sold by a copy put back over a sale that the cloud may hold under its number, as its receipt goes too.
  const bool renumbered = is_own && is_sold_over_a_copys_sale(engine, id, sale);
  if (renumbered) sale.set("idempotencyKey", coordinator::own_number_of(sale));
  auto answer = post_sale(engine, id, canonical, sale, is_own);
  if (!answer) return;
  // A counter put back sold it under a number the cloud had booked another sale under. It goes once more
  // under a number of its own, which every leader derives alike, so that it is booked once.
  if (!renumbered && coordinator::is_booking_of_another_sale(sale, *answer)) {
    sale.set("idempotencyKey", coordinator::own_number_of(sale));
    answer = post_sale(engine, id, canonical, sale, is_own);
    if (!answer) return;
  }
  const Json& receipt = *answer;
  const auto server_id = required(coordinator::cloud_sale_id(receipt), "Backend did not confirm sale");
  // Its counter sets it aside once it hears, so that it holds up no stock refresh; the owner settles it
  // there.
  if (coordinator::is_booking_of_another_sale(sale, receipt)) {
    submit(engine, coordinator::Conflict{id, std::string(journal::kAnotherSalesBooking)});
    return;
  }
  if (is_own) activity::acknowledge_sale_activity(engine.app, sale, server_id);
  require(sale["items"].is_array(), "Missing items");
  if (!coordinator::allocations_match(sale["items"], receipt["items"])) {
    submit(engine, coordinator::Conflict{id, "Backend lot mismatch"});
    throw Error("Backend lot mismatch; stock claims retained");
  }
  submit(engine, coordinator::Ack{id, server_id});
}

}  // namespace

void upload_mesh_outbox(MeshHandle& engine) {
  const Json summary = read_from_leader(engine);
  require(summary["outbox"].is_array(), "Missing replicated outbox");
  for (const Json& entry : summary["outbox"].items()) {
    const auto id = required(entry[0].as_string(), "Missing sale identity");
    const Json canonical = Json::parse(required(entry[1].as_string(), "Missing sale"));
    if (canonical["licensed"] != Json(true)) upload_sale(engine, id, canonical);
  }
  refresh_replicated_stock(engine);
}

}  // namespace pos::mesh
