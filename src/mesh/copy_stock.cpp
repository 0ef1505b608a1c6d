#include "mesh/copy_stock.h"

#include <thread>

#include "activity/left_behind.h"
#include "base/debug_log.h"
#include "mesh/cloud_stock.h"
#include "mesh/replica/restore_timings.h"

namespace pos::mesh {
namespace {

using namespace std::chrono_literals;

// A download that another caller runs, or whose pages changed under it, passes in a moment.
constexpr int kAttempts = 3;
constexpr auto kPauseBetweenAttempts = 200ms;

bool may_pass_at_once(const Error& failure) {
  return failure.text().starts_with("Counter stock download already running") ||
         failure.text().starts_with("Batch snapshot changed");
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool doubts_its_copy(const MeshHandle& engine) {
  return engine.gone_back || engine.stock_of_a_copy || engine.unsure_alone;
}

StockFigures figures_taken(const MeshHandle& engine) {
  return doubts_its_copy(engine) && engine.copy_took_cloud_stock ? StockFigures::kCloud : StockFigures::kOwn;
}

void take_the_clouds_word(MeshHandle& engine) {
  const auto findings = activity::cloud_findings_of_going_back();
  if (engine.cloud_findings_taken.exchange(findings) == findings) return;
  // The log that the counter follows may be a copy as old: when every counter was put back, nothing in it nor
  // in the others' copies shows it. So the shop owes itself the cloud's stock (stock_debt.h); a shop whose
  // log went on pays one recount for it.
  engine.cloud_found_gone_back = true;
  // A counter that follows a leader sells from the shop's log, which takes the cloud's stock for it.
  if (engine.leader_id != 0) return;
  engine.stock_of_a_copy = true;
  write_debug_entry("mesh.copy.cloud_found_gone_back", Json::object({{"findings", findings}}));
}

StockFigures figures_for_offline_sale(MeshHandle& engine) {
  take_the_clouds_word(engine);
  if (!doubts_its_copy(engine)) {
    engine.copy_took_cloud_stock = false;  // a later doubt asks the cloud afresh
    return StockFigures::kOwn;
  }
  if (engine.copy_took_cloud_stock) return StockFigures::kCloud;
  const auto asked_at = engine.cloud_stock_asked_at.load();
  if (asked_at != 0 &&
      now_ms() - asked_at < std::chrono::milliseconds(kAskTheCloudForStockAgainAfter).count())
    return StockFigures::kOwn;
  engine.cloud_stock_asked_at = now_ms();
  for (int attempt = 1;; ++attempt) {
    try {
      sync_cloud_stock_snapshot(engine);
      engine.copy_took_cloud_stock = true;
      write_debug_entry("mesh.copy.cloud_stock", Json::object({{"attempts", attempt}}));
      return StockFigures::kCloud;
    } catch (const Error& failure) {
      if (attempt < kAttempts && may_pass_at_once(failure)) {
        std::this_thread::sleep_for(kPauseBetweenAttempts);
        continue;
      }
      // With the cloud out of reach, it bills from what it has, as any counter without a leader does.
      write_debug_entry("mesh.copy.cloud_stock_unreachable", Json::object({{"error", failure.what()}}));
      return StockFigures::kOwn;
    }
  }
}

}  // namespace pos::mesh
