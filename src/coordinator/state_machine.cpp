#include "coordinator/state_machine.h"

#include <algorithm>
#include <set>

#include "base/text.h"
#include "coordinator/allocation.h"
#include "coordinator/claims.h"
#include "coordinator/deferred_sale.h"
#include "coordinator/forgetting.h"
#include "coordinator/open_sales.h"
#include "coordinator/stock.h"
#include "coordinator/store.h"
#include "coordinator/summary.h"

namespace pos::coordinator {
namespace {

bool is_business_refusal(std::string_view text) {
  const auto prefixes = {"INVALID_",
                         "IDEMPOTENCY_",
                         "REQUEST_",
                         "BATCH_",
                         "INSUFFICIENT_",
                         "STOCK_",
                         "SALE_",
                         "DEVICE_",
                         "COORDINATOR_",
                         "AUTHORITY_",
                         "EMPTY_",
                         "Invalid sale",
                         "Invalid stock",
                         "Too many receipt",
                         "New sales invalidate",
                         "Counter store mismatch"};
  return std::ranges::any_of(prefixes, [&](const char* prefix) { return text.starts_with(prefix); });
}

bool is_acceptable_now(CoordinatorState& state, const Refresh& refresh) {
  return refresh.expected == state.version && !has_open_sales(state);
}

Json carry_out(CoordinatorState& state, const Roster& roster) {
  std::set<std::string_view> ids, devices, registers;
  for (const auto& member : roster.nodes) {
    require(parse_uint(member.id).value_or(0) != 0 && ids.insert(member.id).second &&
                devices.insert(member.device_id).second && registers.insert(member.register_id).second,
            "INVALID_COUNTER_ROSTER");
  }
  for (const auto& member : state.members) {
    require(std::ranges::count(roster.nodes, member) == 1, "INVALID_COUNTER_ROSTER_REBIND");
  }
  state.members = roster.nodes;
  return {};
}

Json carry_out(CoordinatorState& state, const Seed& seed) {
  if (!is_initialized(state.store)) seed_state(state, seed.rows);
  return {};
}

Json carry_out(CoordinatorState& state, const Sale& sale) {
  require(sale.principal.scope == state.scope, "Counter store mismatch");
  require(state.find_member(sale.principal) != nullptr, "DEVICE_NOT_PAIRED");
  // The cloud booked it and its units were counted: a copy that comes late is answered as a repeat.
  if (is_copy_of_forgotten_sale(state, sale.principal, sale.request.request_id,
                                sale.canonical["reply"]["inputHash"].text())) {
    return sale.canonical["reply"];
  }
  register_coordinator_device(state.store, sale.principal);
  claim_and_confirm_sale(state.store, sale);
  return sale.canonical["reply"];
}

Json carry_out(CoordinatorState& state, const Deferred& sale) {
  return apply_deferred_sale(state, sale);
}

// The cloud has the sale now, so only what answers a repeated request is kept.
Json carry_out(CoordinatorState& state, const Ack& ack) {
  const auto sale =
      state.store.find<Json>("SELECT sale_json FROM coordinator_outbox WHERE request_id=?1", ack.id);
  if (!sale) return {};
  Json reply = (*sale)["reply"];
  reply.erase("input");
  state.store.run(
      "UPDATE coordinator_outbox SET acknowledged=1,conflict=NULL,server_id=?2,sale_json=?3 WHERE request_id=?1",
      ack.id, ack.server_id, Json::object({{"reply", reply}}).dump());
  state.results.erase(sale_proposal_id(ack.id));
  return true;
}

Json carry_out(CoordinatorState& state, const Conflict& conflict) {
  state.store.run("UPDATE coordinator_outbox SET conflict=?2 WHERE request_id=?1 AND acknowledged=0",
                  conflict.id, conflict.message);
  return {};
}

Json carry_out(CoordinatorState& state, const Refresh& refresh) {
  require(is_acceptable_now(state, refresh), "New sales invalidate this stock snapshot");
  state.store.run("DELETE FROM coordinator_claims");
  replace_stock(state.store, refresh.rows);
  for (const auto& row : refresh.rows) add_product(state, row.product_id);
  return {};
}

// What the cloud may not know of yet keeps its claim: a sale not acknowledged, and not set aside by its
// counter. Every other sale's units are in the cloud's figures.
Json carry_out(CoordinatorState& state, const Recount& recount) {
  require(recount.expected == state.version, "New sales invalidate this stock snapshot");
  release_claims_of_closed_sales(state);
  replace_stock(state.store, recount.rows);
  for (const auto& row : recount.rows) add_product(state, row.product_id);
  return {};
}

Json carry_out(CoordinatorState& state, const Read& read) {
  return read_receipt_states(state, read.receipts);
}

Json carry_out(CoordinatorState&, const Forgets& announcement) {
  return announcement.node;
}

// All of the command's writes, or none of them.
CommandResult attempt(CoordinatorState& state, const Command& command) {
  try {
    auto transaction = begin_write(state.store);
    Json value = std::visit([&](const auto& kind) { return carry_out(state, kind); }, command);
    transaction.commit();
    return {.value = std::move(value)};
  } catch (const Error& failure) {
    const auto* database = dynamic_cast<const db::DatabaseError*>(&failure);
    if (database == nullptr && is_business_refusal(failure.text())) return {.error = failure.what()};
    const auto text = std::string("Replicated state application failed: ") + failure.what();
    if (database != nullptr && database->is_environmental()) throw Error(text);
    return {.error = text};
  }
}

bool moves_version(const Command& command, const CommandResult& result) {
  // Counters of the version before cannot read an announcement, and leave their version as it is.
  return !std::holds_alternative<Roster>(command) && !std::holds_alternative<Read>(command) &&
         !std::holds_alternative<Forgets>(command) && (!result.error || is_business_refusal(*result.error));
}

}  // namespace

void apply_committed_command(CoordinatorState& state, std::uint64_t index, const Proposal& proposal,
                             const std::set<std::uint64_t>& voters) {
  // Before anything is decided, also a repeat's answer, so that a copy whose snapshot was written before some
  // of the others' forgetting drops the same rows first.
  const bool forgetting = is_forgetting_on(state, voters);
  if (forgetting) forget_acknowledged_sales(state);
  // Other results are dropped at moments that differ between counters, so they must decide nothing.
  if (proposal.id.starts_with(kSaleProposalPrefix) && state.results.contains(proposal.id)) return;
  Command command;
  try {
    command = deserialize_command_from_value(proposal.payload);
  } catch (const JsonError& failure) {
    state.results[proposal.id] = {.error = failure.what()};
    return;
  }
  CommandResult result = attempt(state, command);
  if (forgetting) forget_acknowledged_sales(state);
  if (moves_version(command, result)) state.version = index;
  if (std::holds_alternative<Recount>(command) && !result.error) state.recounted_at = index;
  state.results[proposal.id] = std::move(result);
}

bool refresh_changes_nothing(CoordinatorState& state, const Refresh& refresh) {
  const auto is_sellable = [&](const StockRow& row) {
    return is_product_active(state.store, row.product_id);
  };
  return is_acceptable_now(state, refresh) && stock_is_exactly(state.store, refresh.rows) &&
         std::ranges::all_of(refresh.rows, is_sellable);
}

}  // namespace pos::coordinator
