// Keeps this counter's own receipts and the replicated state in step.
#pragma once

#include <cstdint>

#include "mesh/handle.h"

namespace pos::mesh {

// Hands the 20 oldest offline sales to the leader. One that the log refuses is kept as a receipt conflict,
// and holds up no other.
void import_offline_sales(MeshHandle& engine);

// Hands the leader again, after the start, each sale that the database holds and the cloud lacks and that
// the shop's log lost since it confirmed it (its -wal went with a power cut): it counts against the stock as
// before. After this counter gave up a history of the log for the shop's, the same again, with the sales of
// that history that the cloud has booked, once it holds the shop's log. Done once the log holds them all; a
// failure that may pass is thrown.
void take_back_held_sales(MeshHandle& engine);

// Tells the leader of up to 20 sales that the cloud has confirmed, starting after the row `cursor`, which it
// moves on and round: sales that the log does not know cannot starve the rest.
void forward_cloud_confirmations(MeshHandle& engine, std::int64_t& cursor);

// Tells the leader of the sales in the log that this counter will not upload: those that the owner archived,
// and those that were committed only after the cashier had been refused. Each would hold up every stock
// refresh of the shop.
void set_aside_abandoned_sales(MeshHandle& engine);

// Sends again the confirmation of each sale of this counter that the cloud has booked and the leader was told
// of, but that the leader still holds open: a late copy of it may have come back after the state forgot it.
void confirm_booked_sales_again(MeshHandle& engine);

// Copies the replicated acknowledgements and conflicts onto this counter's waiting sales.
void mirror_receipt_states(MeshHandle& engine);

}  // namespace pos::mesh
