/*
 * Runs the shell and ends the process with its status, skipping destructors and exit handlers.
 */
#include <cstdlib>

#include "shell/shell.h"

int main(int argc, char** argv) {
  std::_Exit(pos::shell::run(argc, argv));
}
