// The owner reviews one summary per activity session, not the raw log. It counts holds, removed units and
// reprints, raises alerts, and decides whether the session needs a review.
#pragma once

#include "db/connection.h"

namespace pos::activity {

// Folds one stored event into its session's summary, inside the transaction that stores the event.
void apply_activity_event(db::Connection& db, const Json& event);

// Alerts every cart that has been on hold for more than two minutes. Runs in an immediate transaction of its
// own, so that it cannot overwrite a resume or a review.
void sweep_long_holds(db::Connection& db, std::int64_t now_ms);

// Folds again, in a transaction of its own, every session whose summary is missing, of another version or
// behind its newest event. Each event is folded as it is stored, so only the sessions with events after the
// last check are looked at, unless the summaries were never checked or belong to another version.
void rebuild_activity_projections(db::Connection& db);

// The basket with which the session's cart was first put on hold; null when it never was.
Json first_held_basket(db::Connection& db, std::string_view session_id);

}  // namespace pos::activity
