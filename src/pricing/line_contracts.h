// The checks of a whole sale's lines. Each throws SaleRefusal at the first line that fails.
#pragma once

#include "db/connection.h"
#include "pricing/sale.h"

namespace pos::pricing {

// Against the catalogue and the store's capabilities as they are now.
void validate_sale_item_contracts(db::Connection& db, const CompleteSaleInput& sale);

// Against nothing but the lines' own snapshots, so that every replica gives the same verdict.
void validate_saved_unit_pricing(const CompleteSaleInput& sale);

}  // namespace pos::pricing
