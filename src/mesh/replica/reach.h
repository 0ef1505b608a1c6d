// How far this counter's log once reached, kept outside the data folder so that no backup of the folder holds
// it. A counter put back from a copy may vote for a candidate that reaches as far: that one holds every entry
// that this counter helped confirm.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pos::mesh {

struct LogPosition {
  std::uint64_t term = 0;  // of the last entry
  std::uint64_t index = 0;

  auto operator<=>(const LogPosition&) const = default;
};

struct Reach {
  std::uint64_t starts = 0;     // of the run that wrote it
  std::uint64_t vote_term = 0;  // the highest term in which this counter may have voted
  LogPosition last;

  bool operator==(const Reach&) const = default;
  Reach widened(std::uint64_t term, LogPosition position) const;
};

// What a run counted as `starts` wrote, or nothing: missing, torn, or left by another run.
std::optional<Reach> read_reach(const std::filesystem::path& file, std::uint64_t starts);

// Durable when it returns. Throws what the file system refused.
void write_reach(const std::filesystem::path& file, const Reach& reach);

// Beside the count of starts.
std::filesystem::path reach_path(const std::filesystem::path& start_mark);

}  // namespace pos::mesh
