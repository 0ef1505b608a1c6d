#pragma once

namespace pos::shell {

// Runs the program until its window closes, and returns the exit status. Workers are still running then,
// so the process must end without running destructors.
int run(int argc, char** argv);

}  // namespace pos::shell
