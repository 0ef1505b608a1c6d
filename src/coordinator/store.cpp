/*
 * Sets up and guards the SQLite store of one coordinator. init_coordinator_store has to run first,
 * because the other functions read the tables and the scope row that it creates. Access checks
 * build on each other: a principal must match the scope before its device is looked up. Writers go
 * through begin_write, which lets a function work alone or as part of a caller's transaction.
 */
#include "coordinator/store.h"

#include "base/text.h"

namespace pos::coordinator {

namespace sql {
extern const std::string_view schema;
}

void validate_coordinator_id(std::string_view id) {
  require(!is_blank(id) && id.size() <= 200 && !has_control_character(id), "INVALID_IDENTITY");
}

void validate_stock_ids(std::string_view product_id, std::string_view batch_id) {
  validate_coordinator_id(product_id);
  if (!batch_id.empty()) validate_coordinator_id(batch_id);
}

void init_coordinator_store(db::Connection& store, const Scope& scope) {
  for (const auto& id : {scope.merchant_id, scope.store_id, scope.authority_id}) validate_coordinator_id(id);
  // The timeout comes first, so that the statements after it wait up to three seconds for a lock
  // instead of failing at once.
  store.execute("PRAGMA busy_timeout=3000; PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL");
  store.execute(sql::schema);
  // Only the first scope is ever stored. A later call with another one changes nothing here and
  // fails in the check below.
  store.run(
      "INSERT OR IGNORE INTO coordinator_scope(id,merchant_id,store_id,authority_id) VALUES(1,?1,?2,?3)",
      scope.merchant_id, scope.store_id, scope.authority_id);
  check_coordinator_scope(store, scope);
}

void check_coordinator_scope(db::Connection& store, const Scope& scope) {
  const auto row = store.row("SELECT merchant_id,store_id,authority_id FROM coordinator_scope WHERE id=1");
  require(Scope{row.text(0), row.text(1), row.text(2)} == scope, "COORDINATOR_SCOPE_MISMATCH");
}

void check_coordinator_principal(db::Connection& store, const Principal& principal) {
  check_coordinator_scope(store, principal.scope);
  // Both ids must be in the same active row, so a paired device under another register is refused
  // like an unknown one.
  require(
      store.has_row("SELECT 1 FROM coordinator_devices WHERE device_id=?1 AND register_id=?2 AND active=1",
                    principal.device_id, principal.register_id),
      "DEVICE_NOT_PAIRED");
}

void register_coordinator_device(db::Connection& store, const Principal& principal) {
  validate_coordinator_id(principal.device_id);
  validate_coordinator_id(principal.register_id);
  // The write lock is taken before the lookup, so that no other connection can pair the device
  // between the check and the insert.
  auto transaction = begin_write(store);
  check_coordinator_scope(store, principal.scope);
  const auto paired = store.find<std::string>(
      "SELECT register_id FROM coordinator_devices WHERE device_id=?1", principal.device_id);
  require(!paired || *paired == principal.register_id, "DEVICE_REGISTER_CONFLICT");
  // On a repeat only `active` changes: the check above has already shown that the register is the
  // same.
  store.run(
      "INSERT INTO coordinator_devices(device_id,register_id,active) VALUES(?1,?2,1) "
      "ON CONFLICT(device_id) DO UPDATE SET active=1",
      principal.device_id, principal.register_id);
  transaction.commit();
}

bool is_initialized(db::Connection& store) {
  return store.value<bool>("SELECT initialized FROM coordinator_scope");
}

bool outbox_holds(db::Connection& store, std::string_view request_id) {
  return store.has_row("SELECT 1 FROM coordinator_outbox WHERE request_id=?1", request_id);
}

// SQLite does not allow BEGIN inside a transaction, hence the savepoint, whose changes last only
// if the outer transaction commits.
db::Transaction begin_write(db::Connection& store) {
  return store.in_transaction() ? store.savepoint() : store.begin_immediate();
}

}  // namespace pos::coordinator
