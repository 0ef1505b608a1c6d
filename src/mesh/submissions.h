#pragma once

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "coordinator/summary.h"
#include "mesh/handle.h"
#include "mesh/replica/replica.h"
#include "mesh/shop_database.h"

namespace pos::mesh {

// Turns submitted requests into proposals and reads, and answers each once the log has decided it.
// A request is a read ({"read": true, "receipts": ids, "stock": false}; the last two are optional), a
// CounterSaleRequest, or a command.
class Submissions {
 public:
  Submissions(const MeshHandle& handle, Replica& replica)
      : handle_(handle), database_(handle.app, handle.config), replica_(replica) {}

  void take(Submit request);

  // Answers whoever can be answered now.
  void answer_waiters();

 private:
  using Clock = std::chrono::steady_clock;
  using Reply = std::promise<Json>;

  struct WaitingRead {
    std::vector<std::string> receipts;
    coordinator::WithStock with_stock;
    Reply reply;
    Clock::time_point since;
  };

  // Each of these either throws or takes the reply over.
  void start_read(const Json& body, Reply& reply);
  void submit(db::Connection& db, const Json& body, Reply& reply);
  void submit_sale(db::Connection& db, const Json& body, Reply& reply);
  void submit_deferred_sale(const Json& body, Reply& reply);
  void submit_command(const Json& body, Reply& reply);
  void propose(const std::string& id, const coordinator::Command& command, Reply& reply);

  void answer_pending_reads();
  void answer_proposals();

  const MeshHandle& handle_;
  ShopDatabase database_;
  Replica& replica_;
  std::map<std::string, std::vector<Reply>> proposals_;
  std::map<std::string, WaitingRead> reads_;
};

}  // namespace pos::mesh
