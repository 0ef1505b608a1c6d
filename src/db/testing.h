// Support for unit tests.
#pragma once

#include <cstdlib>

#include "base/testing.h"
#include "db/app_state.h"
#include "db/connection.h"
#include "db/schema.h"

namespace pos::db {

// A new counter's database, in a temporary folder that also stands in for the user's home.
struct TestCounter {
  TestCounter() {
    ::setenv("HOME", folder.path().c_str(), 1);
    for (const char* name : {"USERPROFILE", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) ::unsetenv(name);
  }

  TemporaryFolder folder;
  AppState state{.db_path = folder.path() / "counter.sqlite3"};
  Connection db = created(state.db_path);

 private:
  static Connection created(const std::filesystem::path& file) {
    init_schema(file);
    return open_connection(file);
  }
};

}  // namespace pos::db
