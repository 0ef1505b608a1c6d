// The commands of the replicated log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "coordinator/records.h"

namespace pos::coordinator {

// Sets the roster. Members are added, never dropped or rebound.
struct Roster {
  std::vector<Member> nodes;

  static constexpr auto json() { return record("Roster", field("nodes", &Roster::nodes)); }
};

// The first stock.
struct Seed {
  std::vector<StockRow> rows;

  static constexpr auto json() { return record("Seed", field("rows", &Seed::rows)); }
};

// A sale to authorise and confirm in one step.
struct Sale {
  Principal principal;
  SaleRequest request;
  Json canonical;
  std::string day;  // the business day travels along, so that no replica asks its clock

  static constexpr auto json(std::string_view kind = "Sale") {
    return record(kind, field("principal", &Sale::principal), field("request", &Sale::request),
                  field("canonical", &Sale::canonical), field("day", &Sale::day));
  }
};

// A sale that a counter already made offline.
struct Deferred : Sale {
  static constexpr auto json() { return Sale::json("Deferred"); }
};

// The cloud has accepted a sale.
struct Ack {
  std::string id;
  std::string server_id;

  static constexpr auto json() {
    return record("Ack", field("id", &Ack::id), field("server_id", &Ack::server_id));
  }
};

// The cloud has refused a sale.
struct Conflict {
  std::string id;
  std::string message;

  static constexpr auto json() {
    return record("Conflict", field("id", &Conflict::id), field("message", &Conflict::message));
  }
};

// Newer stock from the cloud, valid only while the state still has the expected version.
struct Refresh {
  std::uint64_t expected = 0;
  std::vector<StockRow> rows;

  static constexpr auto json() {
    return record("Refresh", field("expected", &Refresh::expected), field("rows", &Refresh::rows));
  }
};

// The cloud's stock taken while some sales may not have reached the cloud yet: those keep their units, which
// the cloud's figures may lack. Valid only while the state still has the expected version.
struct Recount {
  std::uint64_t expected = 0;
  std::vector<StockRow> rows;

  static constexpr auto json() {
    return record("Recount", field("expected", &Recount::expected), field("rows", &Recount::rows));
  }
};

struct Read {
  std::vector<std::string> receipts;

  static constexpr auto json() { return record("Read", field("receipts", &Read::receipts).or_default()); }
};

// A counter says that its copy of the state forgets acknowledged sales. Its proposal id is always
// `forgetting_announcement_id` of the node.
struct Forgets {
  std::uint64_t node = 0;

  static constexpr auto json() { return record("Forgets", field("node", &Forgets::node)); }
};

// In JSON, one object whose "kind" names the alternative.
using Command = std::variant<Roster, Seed, Sale, Deferred, Ack, Conflict, Refresh, Read, Forgets, Recount>;

Command deserialize_command_from_value(const Json& value);
Json command_to_value(const Command& command);

// The compact text: "kind" first, then the fields in their order.
std::string write_command_json(const Command& command);

// The data of a log entry. The state keeps the command's result under the id.
struct Proposal {
  std::string id;
  Json payload;

  static constexpr auto json() {
    return record("Proposal", field("id", &Proposal::id), field("payload", &Proposal::payload));
  }
};

// Followed by the request id. Only these results are kept, so that a repeated sale gets its first answer.
inline constexpr std::string_view kSaleProposalPrefix = "sale:";

inline std::string sale_proposal_id(const std::string& request_id) {
  return std::string(kSaleProposalPrefix) + request_id;
}

}  // namespace pos::coordinator
