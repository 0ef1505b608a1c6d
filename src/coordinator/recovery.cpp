#include "coordinator/recovery.h"

#include <fmt/format.h>

#include "base/text.h"
#include "coordinator/gzip.h"
#include "coordinator/store.h"

namespace pos::coordinator {
namespace {

constexpr std::size_t kMaxDocumentBytes = std::size_t{256} << 20;

struct Table {
  std::string_view name;
  std::string_view kinds;  // a letter for each column: text, integer, stock quantity or a JSON object's text

  int columns() const { return static_cast<int>(kinds.size()); }
};

// A table comes after those that it refers to.
constexpr Table kTables[] = {{"coordinator_devices", "tti"},     {"coordinator_stock", "ttqti"},
                             {"coordinator_requests", "tttttt"}, {"coordinator_claims", "tttq"},
                             {"coordinator_outbox", "tjitt"},    {"products", "ttti"},
                             {"coordinator_forgotten", "t"},     {"coordinator_forgotten_inputs", "ttt"}};

// Readers of the version before pass over it, and its snapshots lack it: that version never forgets.
constexpr std::string_view kForgottenTable = "coordinator_forgotten";
// Readers of the versions before pass over it, and their snapshots lack it: they kept no inputs.
constexpr std::string_view kForgottenInputsTable = "coordinator_forgotten_inputs";

bool is_part_of_the_version_before(const Table& table) {
  return table.name == kForgottenTable || table.name == kForgottenInputsTable;
}

// The tables are read where they lie in the parsed document: a copy would double the memory of an import.
struct UnreadTables {
  static UnreadTables from_json(const Json& tables) {
    read_map(tables);
    return {};
  }
};

struct Recovery {
  Scope scope;
  std::uint64_t version = 0;
  bool initialized = false;
  UnreadTables tables;
  std::map<std::string, CommandResult> results;
  std::vector<Member> members;

  static constexpr auto json() {
    return record("Recovery", field("scope", &Recovery::scope), field("version", &Recovery::version),
                  field("initialized", &Recovery::initialized), field("tables", &Recovery::tables),
                  field("results", &Recovery::results), field("members", &Recovery::members));
  }
};

void export_table(GzipWriter& out, db::Connection& store, const Table& table) {
  out.write(fmt::format(R"("{}":[)", table.name));
  const char* separator = "";
  for (const auto& row : store.query(fmt::format("SELECT * FROM {} ORDER BY rowid", table.name))) {
    Json values = Json::array();
    for (int column = 0; column < table.columns(); ++column) {
      Json value = row.any(column);
      require(row.is_null(column) || row.is_text(column) || value.is_integer(), "Unexpected recovery value");
      values.push_back(std::move(value));
    }
    out.write(std::exchange(separator, ","));
    out.write(values.dump());
  }
  out.write("]");
}

bool is_json_object(std::string_view text) {
  try {
    return Json::parse(text).is_object();
  } catch (const JsonError&) {
    return false;
  }
}

// SQLite would store a text in an integer column, and every later read of the row would fail; the state's
// queries read into an outbox's sale, and would fail every command after it.
void bind_recovery_value(db::Statement& insert, int index, char kind, const Json& value) {
  if (kind == 'j') {
    require(value.is_string() && is_json_object(value.text()), "Invalid recovery value");
    return insert.bind(index, value.as_string());
  }
  if (kind == 'q') {
    const auto quantity = required(value.as_int(), "Invalid recovery number");
    require(quantity >= 0 && quantity <= kMaxStockQuantity,
            "Recovery snapshot holds an impossible stock quantity");
    return insert.bind(index, quantity);
  }
  if (value.is_number()) return insert.bind(index, required(value.as_int(), "Invalid recovery number"));
  require(kind == 't' && (value.is_null() || value.is_string()), "Invalid recovery value");
  insert.bind(index, value.as_string());
}

void import_table(db::Connection& store, const Table& table, const Json& tables) {
  require(tables.contains(table.name), "Missing recovery table");
  const auto sql = fmt::format("INSERT INTO {} VALUES({})", table.name,
                               join(std::vector<std::string>(table.columns(), "?"), ","));
  for (const Json& row : read_sequence(tables[table.name])) {
    require(std::ssize(read_sequence(row)) == table.columns(), "Invalid recovery row");
    auto insert = store.prepare(sql, table.columns());
    for (int column = 0; column < table.columns(); ++column)
      bind_recovery_value(insert, column + 1, table.kinds[column], row.items()[column]);
    insert.next();
  }
}

Json read_document(std::string_view bytes) {
  const auto text = required(gunzip(bytes, kMaxDocumentBytes), "Recovery snapshot is too large");
  return Json::parse(text, Json::RepeatedKeys::kRefuse);
}

}  // namespace

std::string export_recovery_snapshot(CoordinatorState& state) {
  GzipWriter out;
  out.write(fmt::format(R"({{"scope":{},"version":{},"initialized":{},"tables":{{)",
                        to_json_text(state.scope), state.version, is_initialized(state.store)));
  const char* separator = "";
  for (const Table& table : kTables) {
    // Written as the version before wrote it, such a copy is known again at the next start.
    if (is_part_of_the_version_before(table) && state.from_the_version_before) continue;
    out.write(std::exchange(separator, ","));
    export_table(out, state.store, table);
  }
  out.write(fmt::format(R"(}},"results":{},"members":{}}})", to_json_text(state.results),
                        to_json_text(state.members)));
  return out.finish();
}

CoordinatorState import_recovery_snapshot(const Scope& scope, std::string_view bytes) {
  auto state = open_memory_coordinator_store(scope);
  if (bytes.empty()) return state;
  const Json document = read_document(bytes);
  auto recovery = from_json<Recovery>(document);
  require(recovery.scope == scope, "Recovery snapshot belongs to another shop");

  const Json& tables = document.is_array() ? document.items()[3] : document["tables"];
  auto transaction = state.store.begin();
  state.from_the_version_before = !tables.contains(kForgottenTable);
  for (const Table& table : kTables) {
    if (is_part_of_the_version_before(table) && state.from_the_version_before) continue;
    if (table.name == kForgottenInputsTable && !tables.contains(table.name)) continue;
    import_table(state.store, table, tables);
  }
  state.store.run("UPDATE coordinator_scope SET initialized=?1", recovery.initialized);
  transaction.commit();
  state.members = std::move(recovery.members);
  state.results = std::move(recovery.results);
  state.version = recovery.version;
  return state;
}

}  // namespace pos::coordinator
