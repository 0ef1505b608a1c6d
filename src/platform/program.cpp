/*
 * Starts a file as a program of its own through `posix_spawn`. Two holders prepare what the child
 * gets, one its open files and the other its session and signals, and free the spawn structures
 * when `start_program` returns.
 */
#include "platform/program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>

#include <csignal>

#include "platform/descriptor.h"

namespace pos::platform {
namespace {

// No input, all output to the log, and nothing else open.
struct OwnFiles {
  // The child carries these out in the order added: the log must be on standard output before
  // standard error is made a copy of it.
  explicit OwnFiles(const std::filesystem::path& log) {
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  }
  // A copy would destroy the same spawn actions twice.
  OwnFiles(const OwnFiles&) = delete;
  ~OwnFiles() { posix_spawn_file_actions_destroy(&actions); }

  posix_spawn_file_actions_t actions{};
};

// A session of its own, with no signal ignored or blocked.
struct OwnSession {
  OwnSession() {
    sigset_t signals;
    posix_spawnattr_init(&attributes);
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    // Ignored signals stay ignored in a started program, so all are set back to their defaults.
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  OwnSession(const OwnSession&) = delete;
  ~OwnSession() { posix_spawnattr_destroy(&attributes); }

  posix_spawnattr_t attributes{};
};

}  // namespace

void start_program(const std::filesystem::path& file, std::vector<std::string> arguments,
                   const std::filesystem::path& log) {
  require_success(::chmod(file.c_str(), 0700) == 0, file);
  arguments.insert(arguments.begin(), file.string());
  std::vector<char*> pointers;
  // These point into `arguments`, which must not change from here until the spawn.
  for (auto& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  const OwnFiles files(log);
  const OwnSession session;
  const int error =
      ::posix_spawn(nullptr, file.c_str(), &files.actions, &session.attributes, pointers.data(), environ);
  // `posix_spawn` returns its error instead of setting `errno`.
  errno = error;
  require_success(error == 0, file);
}

}  // namespace pos::platform
