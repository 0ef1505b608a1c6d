/*
 * Looks up commands by name and builds the error texts that CommandTable's argument decoding
 * throws.
 */
#include "app/command_table.h"

#include <fmt/core.h>

namespace pos::app {

const Command* CommandTable::find(std::string_view name) const {
  const auto command = commands_.find(name);
  return command == commands_.end() ? nullptr : &command->second;
}

void CommandTable::insert(const char* name, Command command) {
  // A name that is already present keeps its first command. The map's key is only a view, so the
  // name must outlive the table, as a string literal does.
  commands_.emplace(name, std::move(command));
}

void CommandTable::refuse(std::string_view command, std::string_view key, std::string_view reason) {
  throw Error(fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason));
}

void CommandTable::refuse_missing(std::string_view command, std::string_view key) {
  refuse(command, key, fmt::format("command {} missing required key {}", command, key));
}

}  // namespace pos::app
