#pragma once

#include <string_view>

#include "base/error.h"
#include "db/statement.h"
#include "pricing/refusal.h"

namespace pos::coordinator {

// The request id belongs to another sale, which may well exist. So this is never a final refusal.
class IdempotencyConflict : public Error {
 public:
  static constexpr std::string_view kText = "IDEMPOTENCY_KEY_CONFLICT";

  IdempotencyConflict() : Error(kText) {}
};

// Runs checks of a sale. Whatever they object to is a SaleRefusal; a fault keeps its own type.
template <class Checks>
auto refusing_sale(Checks checks) {
  try {
    return checks();
  } catch (const db::DatabaseError&) {
    throw;
  } catch (const IdempotencyConflict&) {
    throw;
  } catch (const Error& objection) {
    throw pricing::SaleRefusal(objection.text());
  }
}

}  // namespace pos::coordinator
