#include "coordinator/open_sales.h"

namespace pos::coordinator {

bool has_open_sales(CoordinatorState& state) {
  return state.store.has_row("SELECT 1 FROM coordinator_outbox WHERE acknowledged=0 AND conflict IS NOT ?1",
                             kSetAside) ||
         state.store.has_row("SELECT 1 FROM coordinator_requests WHERE state='AUTHORIZED'");
}

std::vector<std::string> list_open_sales_of(CoordinatorState& state, std::string_view device_id) {
  return state.store.values<std::string>(
      "SELECT request_id FROM coordinator_outbox JOIN coordinator_requests USING(request_id) "
      "WHERE acknowledged=0 AND conflict IS NOT ?1 AND device_id=?2 AND json_extract(sale_json,'$.licensed')",
      kSetAside, device_id);
}

}  // namespace pos::coordinator
