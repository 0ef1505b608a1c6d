/*
 * Each request comes with a promise, which either waits here under an id or is answered at once.
 * Reads wait for the replica to confirm a read index, and proposals wait until their id appears in
 * the state's results; answer_waiters goes through both maps. Sales, deferred sales and
 * announcements have ids that follow from their content, so one sent again meets its earlier
 * result or joins the callers already waiting.
 */
#include "mesh/submissions.h"

#include "base/uuid.h"
#include "coordinator/forgetting.h"
#include "coordinator/refusal.h"
#include "coordinator/state_machine.h"
#include "mesh/sale_request.h"

namespace pos::mesh {
namespace {

using coordinator::WithStock;

// Counts ids, not callers, as one id can hold several replies.
constexpr std::size_t kMaxPendingProposals = 512;
constexpr std::chrono::seconds kReadLifetime{10};

// A command that the log refused has changed nothing, and would be refused again.
void answer(std::promise<Json>& reply, const coordinator::CommandResult& result) {
  if (!result.error) return reply.set_value(result.value);
  // The log keeps only the text of a refusal, so the type of the exception is chosen by comparing
  // that text.
  reply.set_exception(*result.error == coordinator::IdempotencyConflict::kText
                          ? std::make_exception_ptr(coordinator::IdempotencyConflict())
                          : std::make_exception_ptr(pricing::SaleRefusal(*result.error)));
}

}  // namespace

void Submissions::take(Submit request) {
  auto& [body, reply] = request;
  try {
    // The key alone makes it a read, whatever its value. Reads are let through before the two
    // checks below, which hold for proposals only.
    if (body.contains("read")) return start_read(body, reply);
    require(replica_.is_leader(),
            "Shop counters are choosing an active connection. Retry the same sale shortly.");
    // The stock that this counter would sell from may still count the units of sales that the shop lost.
    // Nothing else that moves the state's version comes before the recount either, which needs it unmoved.
    require(!handle_.holds_sales || body["kind"] == "Recount",
            "Shop counters are taking the cloud's stock. Retry the same sale shortly.");
    database_.use([&](db::Connection& db) { submit(db, request.body, request.reply); });
  } catch (const Error&) {
    // The promise must still be unanswered and in place here, so nothing below may throw an Error
    // once it has moved the reply away.
    reply.set_exception(std::current_exception());
  }
}

void Submissions::start_read(const Json& body, Reply& reply) {
  database_.check_scope();
  auto receipts = body.contains("receipts") ? from_json<std::vector<std::string>>(body["receipts"])
                                            : std::vector<std::string>();
  // Checked before anything is registered, so a rejected lookup leaves no read waiting.
  coordinator::check_receipt_lookups(receipts);
  const std::string id = new_uuid();
  replica_.request_read_index(id);
  // Only a literal false leaves the stock out.
  const auto with_stock = body["stock"] == Json(false) ? WithStock::kNo : WithStock::kYes;
  reads_.emplace(id, WaitingRead{std::move(receipts), with_stock, std::move(reply), Clock::now()});
}

void Submissions::submit(db::Connection& db, const Json& body, Reply& reply) {
  if (body["kind"] == "Deferred") return submit_deferred_sale(body, reply);
  body.contains("sale") ? submit_sale(db, body, reply) : submit_command(body, reply);
}

void Submissions::submit_sale(db::Connection& db, const Json& body, Reply& reply) {
  // Taken from the raw body, as the handler below needs the id even when the check throws.
  const std::string id = coordinator::sale_proposal_id(body["sale"]["requestId"].text());
  try {
    auto outcome = check_submitted_sale(replica_.state(), db, body);
    if (auto* replay = std::get_if<coordinator::Replay>(&outcome))
      return reply.set_value(std::move(replay->reply));
    auto& sale = std::get<coordinator::Sale>(outcome);
    const std::string sale_id = coordinator::sale_proposal_id(sale.request.request_id);
    propose(sale_id, std::move(sale), reply);
  } catch (const pricing::SaleRefusal&) {
    // While an earlier submission of this sale may still commit, only the log can refuse it for good.
    if (!proposals_.contains(id)) throw;
    // For example, a sale is proposed and its caller asks again before it commits. If the check
    // now refuses the second copy, that caller waits here and gets the first copy's result.
    proposals_[id].push_back(std::move(reply));
  }
}

void Submissions::submit_deferred_sale(const Json& body, Reply& reply) {
  const Json& request_id = body["request"]["requestId"];
  const auto command = coordinator::refusing_sale([&] {
    require(request_id.is_string(), "INVALID_DEFERRED_ID");
    return coordinator::deserialize_command_from_value(body);
  });
  // Request id "a1" is proposed as "deferred:a1", so a repeat finds the same entry.
  propose("deferred:" + request_id.text(), command, reply);
}

void Submissions::submit_command(const Json& body, Reply& reply) {
  const auto command = coordinator::deserialize_command_from_value(body);
  const auto* refresh = std::get_if<coordinator::Refresh>(&command);
  // Such a refresh is answered with null and adds nothing to the log.
  if (refresh != nullptr && coordinator::refresh_changes_nothing(replica_.state(), *refresh)) {
    return reply.set_value(Json());
  }
  // Under its fixed id an announcement enters the log once, however often it is sent.
  const auto* announcement = std::get_if<coordinator::Forgets>(&command);
  propose(announcement != nullptr ? coordinator::forgetting_announcement_id(announcement->node) : new_uuid(),
          command, reply);
}

void Submissions::propose(const std::string& id, const coordinator::Command& command, Reply& reply) {
  const auto& results = replica_.state().results;
  if (const auto decided = results.find(id); decided != results.end()) return answer(reply, decided->second);
  // Comes before the reply is stored: if it throws, the caller's promise is still there for take
  // to fail. An id that is already pending is proposed again, and its callers share one list.
  replica_.propose_command({id, coordinator::command_to_value(command)});
  proposals_[id].push_back(std::move(reply));
}

// Whatever has been decided is answered first, so clearing the map drops undecided proposals only.
// Dropping a promise breaks it, which its caller sees as a failed future.
void Submissions::answer_waiters() {
  answer_pending_reads();
  answer_proposals();
  coordinator::retain_sale_results(replica_.state());
  // A counter that has lost the lead cannot tell what became of its proposals. Their callers ask again.
  if (proposals_.size() > kMaxPendingProposals || (!proposals_.empty() && !replica_.is_leader()))
    proposals_.clear();
}

void Submissions::answer_pending_reads() {
  for (const auto& confirmed : replica_.take_answerable_reads()) {
    auto waiting = reads_.extract(confirmed.id);
    // A read may be confirmed after its lifetime has passed and it was dropped.
    if (!waiting) continue;
    auto& read = waiting.mapped();
    read.reply.set_value(coordinator::read_receipt_states(replica_.state(), read.receipts, read.with_stock));
  }
  // Runs after the answers, so a read confirmed in this pass is answered however long it waited.
  std::erase_if(reads_, [](const auto& read) { return Clock::now() - read.second.since >= kReadLifetime; });
}

void Submissions::answer_proposals() {
  const auto& results = replica_.state().results;
  for (auto pending = proposals_.begin(); pending != proposals_.end();) {
    const auto decided = results.find(pending->first);
    if (decided == results.end()) {
      ++pending;
      continue;
    }
    for (auto& reply : pending->second) answer(reply, decided->second);
    pending = proposals_.erase(pending);
  }
}

}  // namespace pos::mesh
