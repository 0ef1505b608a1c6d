/*
 * Tracks one log position from which the cloud's stock is owed, 0 for none. `hear` can only raise
 * it and `keep_up` clears it, while database work goes through `keep`, which logs an `Error` and
 * carries on.
 */
#include "mesh/stock_debt.h"

#include <algorithm>

#include "base/debug_log.h"
#include "base/text.h"
#include "db/device.h"
#include "mesh/replica/restore_timings.h"

namespace pos::mesh {
namespace {

constexpr std::string_view kSetting = "mesh_stock_owed_since";

}  // namespace

CloudStockDebt::CloudStockDebt(std::function<db::Connection()> open_db) : open_db_(std::move(open_db)) {
  std::uint64_t kept = 0;
  keep([&](db::Connection& db) {
    kept = parse_uint(db::read_device_setting(db, kSetting).value_or("")).value_or(0);
  });
  kept_ = kept != 0;
  // The ten seconds start afresh after a restart, since a steady clock's times mean nothing in
  // another run.
  hear(kept, Clock::now());
}

void CloudStockDebt::owe_from_here(std::uint64_t since, Clock::time_point now) {
  hear(since, now);
  // Stores `since_`, not the argument: if 57 was already heard, owing from 40 keeps 57.
  keep([&](db::Connection& db) { db::write_device_setting(db, kSetting, std::to_string(since_)); });
  kept_ = true;
}

void CloudStockDebt::hear(std::uint64_t since, Clock::time_point now) {
  // A repeat of the same position returns here, so repeated messages do not prolong the wait.
  if (since == 0 || since < recounted_at_ || since <= since_) return;
  since_ = since;
  holds_from_ = now;
}

CloudStockDebt::Standing CloudStockDebt::keep_up(const coordinator::CoordinatorState& state, bool leads,
                                                 Clock::time_point now) {
  if (leads && !leads_) holds_from_ = now;
  leads_ = leads;
  // Never goes down, so an older state cannot let a settled debt be heard again.
  recounted_at_ = std::max(recounted_at_, state.recounted_at);
  // Strictly past: a recount at 40 leaves a debt from 40 standing, one at 41 settles it.
  if (since_ != 0 && recounted_at_ > since_) {
    since_ = 0;
    if (std::exchange(kept_, false))
      keep([](db::Connection& db) { db::remove_device_setting(db, kSetting); });
  }
  return {since_, since_ != 0 && now - holds_from_ < kSalesWaitForCloudStockAtMost};
}

// A database that cannot be written stops nothing here: the counter that leads still hears of it from the
// others until it is settled.
template <class Work>
void CloudStockDebt::keep(Work work) {
  try {
    auto db = open_db_();
    work(db);
  } catch (const Error& failure) {
    write_debug_entry("mesh.stock.debt.error", Json::object({{"error", failure.what()}}));
  }
}

}  // namespace pos::mesh
