#pragma once

#include <filesystem>

namespace pos::db {

// Chooses and creates the data folder, and returns the database file in it. An existing database stays
// where it is; a new one goes into the user's own folder.
std::filesystem::path database_path();

}  // namespace pos::db
