// What a counter's books may lack, kept in its database until an owner has dealt with it: the sales made
// after a backup that was put back while it was the shop's only counter, and the sales that the shop's log
// confirmed here and its database then lost (a power cut that took the database's -wal file, say).
#pragma once

#include <string>
#include <vector>

#include "db/connection.h"

namespace pos::mesh {

// Both keep what an earlier finding kept, and add to it.
void note_books_put_back(db::Connection& db);
void note_sales_lost(db::Connection& db, const std::vector<std::string>& receipt_numbers);

// What the owner must read and do, or "" when nothing is kept.
std::string books_gap_notice(db::Connection& db);

void forget_books_gap(db::Connection& db);

}  // namespace pos::mesh
