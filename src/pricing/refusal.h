#pragma once

#include "base/error.h"

namespace pos::pricing {

// A check's verdict on a sale. Unlike a fault of the database or the network, asking again changes nothing.
class SaleRefusal : public Error {
 public:
  using Error::Error;
};

inline void refuse_unless(bool condition, std::string_view text) {
  if (!condition) throw SaleRefusal(text);
}

// The shop's stock authority holds another sale under the sale's id, while this counter's own record left
// the id to this input: nothing of this sale was claimed, and the page takes a new id for it.
inline constexpr std::string_view kSaleIdTaken =
    "SALE_ID_TAKEN: The shop already holds another sale under this sale's number. Complete the sale again to "
    "sell it under a new number.";

// A cart that the counter held at its start, whose number the cloud could not say was still this counter's,
// in a shop where other counters may send the sale to the cloud under it: nothing was claimed, and the page
// takes a new id for it.
inline constexpr std::string_view kSaleIdUnconfirmed =
    "SALE_ID_UNCONFIRMED: The cloud has not confirmed yet that this cart's sale number is still this counter's. "
    "Complete the sale again to sell it under a new number.";

}  // namespace pos::pricing
