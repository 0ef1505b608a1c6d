// Where a start is counted: in the log and outside the data folder, so that a log put back from a copy has
// counted fewer starts than the settings folder.
#include <algorithm>

#include "base/debug_log.h"
#include "base/text.h"
#include "mesh/replica/replica.h"
#include "mesh/replica/replica_file.h"
#include "mesh/replica/replica_meta_keys.h"
#include "platform/files.h"

namespace pos::mesh {
namespace {

// 0 when there is none, or it cannot be read: the log's own count is written first.
std::uint64_t read_start_mark(const std::filesystem::path& mark) {
  if (mark.empty()) return 0;
  try {
    return parse_uint(trim(platform::read_file(mark, 32).value_or(""))).value_or(0);
  } catch (const std::exception&) {
    return 0;
  }
}

void write_start_mark(const std::filesystem::path& mark, std::uint64_t starts) {
  if (mark.empty()) return;
  platform::create_private_folder(mark.parent_path());
  platform::write_file(mark, std::to_string(starts));
}

}  // namespace

// Every start is counted in the log and outside the data folder, the log first. A counter alone loses no vote
// to a copy put back: nobody else holds the shop's log. A settings folder that cannot be written stops
// nothing: the log's own count still finds a data folder put back from a copy.
void Replica::count_start(const std::filesystem::path& start_mark, bool log_lost) {
  const auto counted = file_->read_number(meta::kStarts);
  const auto outside = read_start_mark(start_mark);
  if (log_lost || (outside > counted && !is_alone())) notice_gone_back();
  if (outside > counted && !gone_back_at_) {
    put_back_alone_ = true;
    write_debug_entry("mesh.log.put_back", Json::object({{"starts", counted}, {"startsOutside", outside}}));
  }
  starts_ = std::max(counted, outside) + 1;
  start_mark_ = start_mark;
  reach_file_ = reach_path(start_mark);
  // A log that counts more starts than the settings folder ran while the folder could not be written, and
  // may have reached further than the folder says.
  const auto reached = counted <= outside ? read_reach(reach_file_, outside) : std::nullopt;
  // A copy taken while the program ran counts the starts that the settings folder does, but its log stops
  // short of where the settings folder saw it reach.
  const LogPosition forgiven{file_->read_number(meta::kForgivenTerm),
                             file_->read_number(meta::kForgivenIndex)};
  // The same holds for a log that lost what its -wal held after the file had counted this start. A counter
  // alone then lost sales that nobody else holds.
  if (reached && LogPosition{last_term_, last_index_} < reached->last && forgiven < reached->last) {
    if (!is_alone()) {
      notice_gone_back();
    } else if (!std::exchange(put_back_alone_, true)) {
      write_debug_entry("mesh.log.lost_entries",
                        Json::object({{"lastIndex", last_index_}, {"reachedIndex", reached->last.index}}));
    }
  }
  store_starts();
  if (!gone_back_at_) {
    // What the last run reached too: a log that took a new leader's entries in place of some of its own may
    // be shorter now.
    reach_ = Reach{starts_, hard_term_, {last_term_, last_index_}};
    if (reached) reach_ = reach_->widened(reached->vote_term, reached->last);
  } else if (reached) {
    reach_ = Reach{starts_, reached->vote_term, reached->last};
  }
  keep_reach();
}

// The log's count first, so that a settings folder that cannot be written leaves it counted.
void Replica::store_starts() {
  file_->write_number(meta::kStarts, starts_);
  try {
    write_start_mark(start_mark_, starts_);
  } catch (const std::exception& failure) {
    note_settings_trouble(failure);
  }
}

void Replica::note_settings_trouble(const std::exception& failure) {
  if (!settings_trouble_.empty()) return;
  settings_trouble_ = failure.what();
  write_debug_entry("mesh.settings.unwritable", Json::object({{"error", settings_trouble_}}));
}

}  // namespace pos::mesh
