#pragma once

#include "app/command_table.h"

namespace pos::app {

// Every command that the page can call.
CommandTable all_commands();

}  // namespace pos::app
