/*
 * Settles a refused hand-over in one transaction, so the new session is never released without its
 * first event.
 */
#include "activity/delivery/refused_bridge.h"

#include "activity/delivery/courier.h"

namespace pos::activity {

void recover_refused_bridge(db::Connection& db, std::string_view request_id, const Json& refusal) {
  auto transaction = db.begin_immediate();
  db.run("UPDATE desktop_activity_bridges SET acknowledged=1 WHERE request_id=?1", request_id);
  acknowledge_delivery_kind(db, bridge_delivery(std::string(request_id)), refusal);
  // The request id is that first event's id; as a normal delivery, `upload_activity_events` picks
  // it up.
  db.run("UPDATE desktop_activity_delivery SET delivery_kind=?2 WHERE event_id=?1 AND acknowledged=0",
         request_id, kNormalDelivery);
  transaction.commit();
}

}  // namespace pos::activity
