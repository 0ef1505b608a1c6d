/*
 * Stores a run's reach as one line of four numbers and reads it back only for that same run.
 * Whatever cannot be read or parsed counts as no record rather than an error, while a failed write
 * is thrown.
 */
#include "mesh/replica/reach.h"

#include <fmt/core.h>

#include <algorithm>

#include "base/text.h"
#include "platform/files.h"

namespace pos::mesh {

Reach Reach::widened(std::uint64_t term, LogPosition position) const {
  // Positions compare by term first, so term 3 index 5 outranks term 2 index 90. Neither figure
  // ever goes down.
  return {starts, std::max(vote_term, term), std::max(last, position)};
}

std::optional<Reach> read_reach(const std::filesystem::path& file, std::uint64_t starts) {
  if (file.empty() || starts == 0) return std::nullopt;
  std::optional<std::string> text;
  try {
    text = platform::read_file(file, 128);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!text) return std::nullopt;
  const auto fields = split(trim(*text), ' ');
  if (fields.size() != 4) return std::nullopt;
  const auto written_by = parse_uint(fields[0]);
  const auto vote_term = parse_uint(fields[1]);
  const auto term = parse_uint(fields[2]);
  const auto index = parse_uint(fields[3]);
  // With "7 3 2 120", start 7 gets vote term 3 and last entry 120 of term 2; start 8 gets nothing.
  if (!written_by || !vote_term || !term || !index || *written_by != starts) return std::nullopt;
  return Reach{starts, *vote_term, {*term, *index}};
}

void write_reach(const std::filesystem::path& file, const Reach& reach) {
  // Renamed into place, so that a power cut leaves the old figures or the new, never a torn line.
  const std::filesystem::path draft = file.string() + ".new";
  platform::write_file(
      draft, fmt::format("{} {} {} {}\n", reach.starts, reach.vote_term, reach.last.term, reach.last.index));
  platform::replace_file(draft, file);
}

std::filesystem::path reach_path(const std::filesystem::path& start_mark) {
  // An empty path stays empty, which read_reach takes as no record.
  if (start_mark.empty()) return {};
  auto file = start_mark;
  return file.replace_extension(".reach");
}

}  // namespace pos::mesh
