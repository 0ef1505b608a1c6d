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

}  // namespace pos::pricing
