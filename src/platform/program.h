#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pos::platform {

// Makes the file executable and starts it, without a shell, as a program that outlives this one. It inherits
// no open file, and so no lock; what it prints goes to `log`.
void start_program(const std::filesystem::path& file, std::vector<std::string> arguments,
                   const std::filesystem::path& log);

}  // namespace pos::platform
