// How counters find their coordinator on the shop's network.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "coordinator/records.h"
#include "net/mdns.h"

namespace pos::lan {

// Announces the coordinator for as long as the result lives.
std::unique_ptr<net::Mdns> announce_coordinator(const coordinator::Scope& scope, std::uint16_t port);

// The adverts heard so far of this coordinator's own name and properties, with their local addresses only:
// one service, whose port may have changed. The first call starts the listening, which then lasts as long as
// the process.
std::vector<net::Advert> find_coordinator_adverts(const coordinator::Scope& scope);

}  // namespace pos::lan
