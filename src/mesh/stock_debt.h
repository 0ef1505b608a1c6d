// After the owner let the shop go on without the sales that no copy of its log held, the shop's stock is that
// of the copy it went on from, which still counts the units that those sales took. The shop then owes itself
// the cloud's figures: every counter that knows of it says so in its messages, and a leader takes no sale
// until a recount from the cloud is in the log, for ten seconds at most, so that no till waits for a cloud
// that does not answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "coordinator/state.h"
#include "db/connection.h"

namespace pos::mesh {

class CloudStockDebt {
 public:
  using Clock = std::chrono::steady_clock;

  struct Standing {
    std::uint64_t owed_since = 0;  // 0 when nothing is owed
    bool holds_sales = false;
  };

  // Takes up what this counter kept of it before a restart, in the counter's database.
  explicit CloudStockDebt(std::function<db::Connection()> open_db);

  // The owner's step was taken at this counter, whose copy's last entry is at `since`: the cloud's stock is
  // owed from there, since no copy held the sales made after it. Kept until it is settled, also through a
  // restart.
  void owe_from_here(std::uint64_t since, Clock::time_point now);

  // What another counter said of it; 0 for nothing.
  void hear(std::uint64_t since, Clock::time_point now);

  // Settles it once the state has applied a recount past it. Sales wait from when this counter hears of it,
  // and again from when it comes to lead.
  Standing keep_up(const coordinator::CoordinatorState& state, bool leads, Clock::time_point now);

  std::uint64_t owed_since() const { return since_; }

 private:
  template <class Work>
  void keep(Work work);

  std::function<db::Connection()> open_db_;
  std::uint64_t since_ = 0;
  std::uint64_t recounted_at_ = 0;
  Clock::time_point holds_from_;
  bool leads_ = false;
  bool kept_ = false;
};

}  // namespace pos::mesh
