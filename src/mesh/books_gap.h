// What a counter's books may lack, kept in its database until an owner has dealt with it: the sales made
// after a backup that was put back while it was the shop's only counter, those that no copy of the shop's log
// held when the owner let the shop go on without them, and the sales that the shop's log
// confirmed here and its database then lost (a power cut that took the database's -wal file, say).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"

namespace pos::mesh {

// Each keeps what an earlier finding kept, and adds to it.
void note_books_put_back(db::Connection& db);
// The owner let the shop go on from the copies of its log that its counters held, none of which held all;
// this counter's copy held sales up to `newest_in_log`, if any.
void note_shop_log_gone_on(db::Connection& db, const std::optional<std::string>& newest_in_log);
void note_sales_lost(db::Connection& db, const std::vector<std::string>& receipt_numbers);

// What the owner must read and do, or "" when nothing is kept.
std::string books_gap_notice(db::Connection& db);

void forget_books_gap(db::Connection& db);

}  // namespace pos::mesh
