#include "mesh/books_gap.h"

#include <fmt/core.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>

#include "activity/left_behind.h"
#include "base/record.h"
#include "base/time.h"
#include "db/device.h"

namespace pos::mesh {
namespace {

constexpr std::string_view kKey = "mesh_books_gap_v1";
constexpr std::size_t kReceiptsNamed = 5;

struct BooksGap {
  std::optional<std::string> since;  // the newest sale that the books held when it was found
  bool put_back = false;
  std::vector<std::string> lost_receipts;
  bool log_gone_on = false;

  static constexpr auto json() {
    return record("BooksGap", field("since", &BooksGap::since), field("putBack", &BooksGap::put_back),
                  field("lostReceipts", &BooksGap::lost_receipts),
                  field("logGoneOn", &BooksGap::log_gone_on).or_default());
  }
};

// A row that cannot be read still says that the books may lack sales.
std::optional<BooksGap> read_gap(db::Connection& db) {
  const auto stored = db::read_device_setting(db, kKey);
  if (!stored) return std::nullopt;
  try {
    return from_json_text<BooksGap>(*stored);
  } catch (const Error&) {
    return BooksGap{.put_back = true};
  }
}

// Sales made after it may be missing; those before it are all there.
std::optional<std::string> newest_sale_held(db::Connection& db) {
  return db.find_non_null<std::string>("SELECT MAX(completed_at) FROM sales");
}

void note(db::Connection& db, const std::function<void(BooksGap&)>& finding) {
  auto transaction = db.begin_immediate();
  auto gap = read_gap(db);
  if (!gap) gap = BooksGap{.since = newest_sale_held(db)};
  finding(*gap);
  db::write_device_setting(db, kKey, to_json_text(*gap));
  transaction.commit();
}

std::string named(const std::vector<std::string>& receipts) {
  if (receipts.size() <= kReceiptsNamed) return fmt::format("{}", fmt::join(receipts, ", "));
  return fmt::format("{} and {} more", fmt::join(receipts.begin(), receipts.begin() + kReceiptsNamed, ", "),
                     receipts.size() - kReceiptsNamed);
}

// A sale's time as its receipt shows it, on this PC's clock: "Wed, Dec 30, 2026  08:02 PM".
std::string receipt_time_text(const std::string& completed_at) {
  const auto time = parse_rfc3339(completed_at + "Z");
  if (!time) return completed_at;
  const std::time_t unix_seconds = floor<std::chrono::seconds>(*time).time_since_epoch().count();
  std::tm fields{};
  localtime_r(&unix_seconds, &fields);
  char day[16];
  char rest[32];
  const auto day_size = std::strftime(day, sizeof day, "%a, %b", &fields);
  const auto rest_size = std::strftime(rest, sizeof rest, "%Y  %I:%M %p", &fields);
  return fmt::format("{} {}, {}", std::string_view(day, day_size), fields.tm_mday,
                     std::string_view(rest, rest_size));
}

}  // namespace

void note_books_put_back(db::Connection& db) {
  note(db, [](BooksGap& gap) { gap.put_back = true; });
}

// The sales that the shop's log lost came after the newest entry of this counter's copy was stored. The
// books' newest sale bounds it too, unless the books went back with the log; with either unknown, any sale
// may be missing.
void note_shop_log_gone_on(db::Connection& db, const std::optional<std::string>& newest_in_log) {
  note(db, [&](BooksGap& gap) {
    gap.since =
        gap.since && newest_in_log ? std::optional(std::min(*gap.since, *newest_in_log)) : std::nullopt;
    gap.log_gone_on = true;
  });
}

// The carts that the database kept may have been sold in the sales that it lost.
void note_sales_lost(db::Connection& db, const std::vector<std::string>& receipt_numbers) {
  note(db, [&](BooksGap& gap) {
    for (const auto& receipt : receipt_numbers) {
      if (std::ranges::count(gap.lost_receipts, receipt) == 0) gap.lost_receipts.push_back(receipt);
    }
  });
  activity::leave_carts_behind(db);
}

std::string books_gap_notice(db::Connection& db) {
  const auto gap = read_gap(db);
  if (!gap) return "";
  const auto since = gap->since ? "after " + receipt_time_text(*gap->since) : "since its first sale";
  const auto shop_since = gap->since ? since : "since the shop's first sale";
  std::string notice;
  if (gap->put_back) {
    notice = fmt::format(
        "This counter was put back from a backup while it was the shop's only counter: the sales made {} "
        "may be missing from its books, its drawer cash and its customers' credit, and the cloud may never have "
        "received them. ",
        since);
  }
  if (gap->log_gone_on) {
    notice += fmt::format(
        "The owner let the shop's counters go on from the copies of the shop's log that they held, as none held "
        "all of it: the sales made {} on any counter of the shop may be missing from the shop's log and its "
        "stock, from the books of the counters that were put back, and from the cloud. ",
        shop_since);
  }
  if (!gap->lost_receipts.empty()) {
    notice += fmt::format(
        "This counter's database lost {} that the shop's log confirmed here {} (receipts {}), as a power "
        "cut that takes the database's -wal file does: they are missing from its books, its drawer cash and its "
        "customers' credit, and the cloud may never have received them. ",
        gap->lost_receipts.size() == 1 ? std::string("a sale")
                                       : fmt::format("{} sales", gap->lost_receipts.size()),
        since, named(gap->lost_receipts));
  }
  return notice +
         "Count them from the printed receipts and enter them again, as the operations guide says under \"A "
         "counter whose books went back\"; then mark this dealt with.";
}

void forget_books_gap(db::Connection& db) {
  db::remove_device_setting(db, kKey);
}

}  // namespace pos::mesh
