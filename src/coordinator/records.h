// The records that counters and their stock authority exchange. The store checks their contents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/record.h"

namespace pos::coordinator {

// A shop and its stock authority: a coordinator PC's id, or a mesh's cluster id.
struct Scope {
  std::string merchant_id;
  std::string store_id;
  std::string authority_id;

  bool operator==(const Scope&) const = default;

  static constexpr auto json() {
    return record("Scope", field("merchantId", &Scope::merchant_id), field("storeId", &Scope::store_id),
                  field("authorityId", &Scope::authority_id))
        .refuse_unknown_keys();
  }
};

// The counter that asks.
struct Principal {
  Scope scope;
  std::string device_id;
  std::string register_id;

  static constexpr auto json() {
    return record("Principal", field("scope", &Principal::scope), field("device_id", &Principal::device_id),
                  field("register_id", &Principal::register_id));
  }
};

// The most units of one product or batch that a shop can hold, in one stock row or one sale line. It is far
// above any real stock (a million tonnes counted in grams), and so far below 2^63 that the claims of millions
// of sales on one row still add up without overflow; a quantity above it is refused wherever it enters.
inline constexpr std::int64_t kMaxStockQuantity = 1'000'000'000'000;

struct StockRow {
  std::string product_id;
  std::string batch_id;  // empty for stock that is not kept by batch
  std::int64_t quantity = 0;
  std::optional<std::string> expiry_date;
  bool batch_required = false;

  bool operator==(const StockRow&) const = default;

  // A batch is still sold on its expiry day.
  bool is_expired_on(std::string_view day) const { return expiry_date && *expiry_date < day; }

  static constexpr auto json() {
    return record("StockRow", field("productId", &StockRow::product_id),
                  field("batchId", &StockRow::batch_id), field("quantity", &StockRow::quantity),
                  field("expiryDate", &StockRow::expiry_date),
                  field("batchRequired", &StockRow::batch_required))
        .refuse_unknown_keys();
  }
};

struct RequestedStock {
  std::string product_id;
  std::string batch_id;
  std::int64_t quantity = 0;

  auto operator<=>(const RequestedStock&) const = default;

  bool draws_on(const StockRow& row) const {
    return row.product_id == product_id && row.batch_id == batch_id;
  }

  static constexpr auto json() {
    return record("RequestedStock", field("productId", &RequestedStock::product_id),
                  field("batchId", &RequestedStock::batch_id), field("quantity", &RequestedStock::quantity))
        .refuse_unknown_keys();
  }
};

struct SaleRequest {
  std::string request_id;
  std::string sale_fingerprint;  // SHA-256 of the canonical sale's text
  std::vector<RequestedStock> stock;

  static constexpr auto json() {
    return record("SaleRequest", field("requestId", &SaleRequest::request_id),
                  field("saleFingerprint", &SaleRequest::sale_fingerprint),
                  field("stock", &SaleRequest::stock))
        .refuse_unknown_keys();
  }
};

// One counter of a mesh's roster.
struct Member {
  std::string id;  // its node id, in decimal
  std::string device_id;
  std::string register_id;

  bool operator==(const Member&) const = default;

  static constexpr auto json() {
    return record("Member", field("id", &Member::id), field("deviceId", &Member::device_id),
                  field("registerId", &Member::register_id));
  }
};

}  // namespace pos::coordinator
