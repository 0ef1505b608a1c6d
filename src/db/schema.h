#pragma once

#include <filesystem>

namespace pos::db {

// Brings a new, an older or a current file to the current schema, in one transaction. It only adds: nothing
// is dropped, rewritten or repaired.
void init_schema(const std::filesystem::path& file);

}  // namespace pos::db
