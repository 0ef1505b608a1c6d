#include "journal/mutations.h"

#include "base/uuid.h"
#include "db/device.h"

namespace pos::journal {

std::string insert_sync_mutation(db::Connection& db, const EnqueueMutationInput& input) {
  auto id = input.client_mutation_id.value_or(new_uuid());
  db.run(
      "INSERT OR IGNORE INTO sync_mutations(client_mutation_id,device_id,register_id,session_id,entity_type,"
      "entity_id,action,payload_json,base_version) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)",
      id, db::ensure_device_id(db), input.register_id, input.session_id, input.entity_type, input.entity_id,
      input.action, input.payload.dump(), input.base_version);
  return id;
}

std::string enqueue_mutation(const AppState& state, const EnqueueMutationInput& input) {
  auto db = db::open_db(state.db_path);
  return insert_sync_mutation(db, input);
}

}  // namespace pos::journal
