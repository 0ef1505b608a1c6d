#include "activity/delivery/carried_over_cart.h"

#include <future>
#include <mutex>
#include <thread>

#include "activity/delivery/pass.h"
#include "activity/delivery/queue.h"
#include "activity/left_behind.h"
#include "journal/sale_ledger.h"

namespace pos::activity {
namespace {

bool waits_to_be_heard(const AppState& state, const std::string& session, const std::string& attempt) {
  if (!was_noted_at_start(attempt)) return false;
  auto db = db::open_db(state.db_path);
  return !is_left_behind(db, attempt) && !journal::has_sale_intent(db, attempt) &&
         has_pending_normal_events(db, session);
}

// One delivery at a time: a cashier who presses again while the cloud is silent waits for the same one.
std::shared_future<void> delivery_under_way(const AppState& state) {
  static std::mutex lock;
  static std::shared_future<void> under_way;
  const std::lock_guard guard(lock);
  using namespace std::chrono_literals;
  if (under_way.valid() && under_way.wait_for(0s) != std::future_status::ready) return under_way;
  std::packaged_task<void()> delivery([&state] {
    try {
      deliver_cashier_activity(state);
    } catch (const Error&) {
      // Kept for the owner's report; the sale goes on under what the counter knows.
    }
  });
  under_way = delivery.get_future().share();
  std::thread(std::move(delivery)).detach();
  return under_way;
}

}  // namespace

bool goes_unheard_by_the_cloud(const AppState& state, const std::optional<std::string>& session,
                               const std::optional<std::string>& attempt) {
  if (!session || !attempt || !waits_to_be_heard(state, *session, *attempt)) return false;
  delivery_under_way(state).wait_for(kCarriedOverCartWaitsAtMost);
  return waits_to_be_heard(state, *session, *attempt);
}

}  // namespace pos::activity
