#include "mesh/books_gap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "db/device.h"
#include "db/testing.h"

namespace pos::mesh {
namespace {

void sell_at(db::Connection& db, std::string_view completed_at) {
  db.run(
      "INSERT INTO sales(id,idempotency_key,payment_method,subtotal,grand_total,receipt_json,completed_at) "
      "VALUES(?1,?1,'CASH',1,1,'{}',?1)",
      completed_at);
}

// The shop's log lost sales after the newest that both the books and the copy of the log held; unknown either
// way, any sale may be missing.
TEST(BooksGap, AShopLogGoneOnIsMissingSalesAfterTheEarlierOfTheBooksAndTheLog) {
  struct Case {
    std::string name;
    std::optional<std::string> newest_in_books;
    std::optional<std::string> newest_in_log;
    std::string since;
  };
  const std::vector<Case> cases{
      {"the books end first", "2026-12-30 09:00:00", "2026-12-30 10:00:00",
       "after Wed, Dec 30, 2026  09:00 AM"},
      {"the log ends first", "2026-12-30 10:00:00", "2026-12-30 09:00:00",
       "after Wed, Dec 30, 2026  09:00 AM"},
      {"no sale in the log", "2026-12-30 10:00:00", std::nullopt, "since the shop's first sale"},
      {"no sale in the books", std::nullopt, "2026-12-30 09:00:00", "since the shop's first sale"},
  };
  for (const auto& [name, newest_in_books, newest_in_log, since] : cases) {
    db::TestCounter counter;
    if (newest_in_books) sell_at(counter.db, *newest_in_books);
    note_shop_log_gone_on(counter.db, newest_in_log);
    EXPECT_NE(books_gap_notice(counter.db).find("the sales made " + since + " on any counter"),
              std::string::npos)
        << name << ": " << books_gap_notice(counter.db);
  }
}

// The time is the receipts' own, on the PC's clock: a shop in Pakistan reads its own evening.
TEST(BooksGap, NamesTheTimeAsTheReceiptsDo) {
  const std::string kept = std::getenv("TZ") ? std::getenv("TZ") : "";
  setenv("TZ", "PKT-5", 1);
  tzset();
  db::TestCounter counter;
  sell_at(counter.db, "2026-12-30 15:02:13");
  note_shop_log_gone_on(counter.db, "2026-12-30 16:00:00");
  const auto notice = books_gap_notice(counter.db);
  kept.empty() ? unsetenv("TZ") : setenv("TZ", kept.c_str(), 1);
  tzset();
  EXPECT_NE(notice.find("the sales made after Wed, Dec 30, 2026  08:02 PM on any counter"), std::string::npos)
      << notice;
}

// A row of the version before, which knew nothing of a shop's log gone on, reads as it stands.
TEST(BooksGap, ReadsARowOfTheVersionBefore) {
  db::TestCounter counter;
  db::write_device_setting(counter.db, "mesh_books_gap_v1",
                           R"({"since":"2026-12-30 09:00:00","putBack":false,"lostReceipts":["R-7"]})");
  const auto notice = books_gap_notice(counter.db);
  EXPECT_TRUE(notice.starts_with("This counter's database lost a sale")) << notice;
  EXPECT_EQ(notice.find("put back"), std::string::npos) << notice;
}

}  // namespace
}  // namespace pos::mesh
