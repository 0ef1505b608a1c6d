/*
 * Turns times into text and back, always through UTC, and paces the background workers. The
 * parsers check the layout of a piece before they read numbers from it, and give no value for bad
 * input instead of throwing. The waits share one process-wide speed, by which each period is
 * divided.
 */
#include "base/time.h"

#include <fmt/core.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <thread>

#include "base/text.h"

namespace pos {
namespace {

using namespace std::chrono;

std::atomic<int> worker_speed = 1;

// Rounds down, not towards zero, so the result stays within 0 to 999999 for times before 1970 too.
std::int64_t fraction_micros(Time time) {
  return (time - floor<seconds>(time)).count();
}

// Whether the text is laid out like `shape`, in which 9 stands for a digit.
bool has_shape(std::string_view text, std::string_view shape) {
  return std::ranges::equal(text, shape,
                            [](char c, char s) { return s == '9' ? c >= '0' && c <= '9' : c == s; });
}

// Dereferences the parsed number unchecked, so callers must first make sure that the piece is all
// digits.
int number_at(std::string_view text, std::size_t position, std::size_t length) {
  return static_cast<int>(*parse_int(text.substr(position, length)));
}

std::optional<minutes> parse_hours_and_minutes(std::string_view text) {
  if (!has_shape(text, "99:99") || number_at(text, 0, 2) > 23 || number_at(text, 3, 2) > 59) return {};
  return hours(number_at(text, 0, 2)) + minutes(number_at(text, 3, 2));
}

std::optional<minutes> parse_offset(std::string_view text) {
  if (text == "Z" || text == "z") return minutes(0);
  if (!text.starts_with('+') && !text.starts_with('-')) return std::nullopt;
  const auto size = parse_hours_and_minutes(text.substr(1));
  return size && text[0] == '-' ? -*size : size;
}

}  // namespace

Time now() {
  return floor<microseconds>(system_clock::now());
}

std::int64_t unix_millis(Time time) {
  return floor<milliseconds>(time).time_since_epoch().count();
}

std::string format_time(Time time, const char* format) {
  const std::time_t unix_seconds = floor<seconds>(time).time_since_epoch().count();
  std::tm fields{};
  gmtime_r(&unix_seconds, &fields);
  char text[64];
  return {text, std::strftime(text, sizeof text, format, &fields)};
}

std::string iso_millis(Time time) {
  return fmt::format("{}.{:03}Z", format_time(time, "%Y-%m-%dT%H:%M:%S"), fraction_micros(time) / 1000);
}

std::string rfc3339(Time time) {
  // Drops zeros in groups of three: ".250000" becomes ".250", and ".000000" shrinks to ".", which
  // is then left out.
  auto fraction = fmt::format(".{:06}", fraction_micros(time));
  while (fraction.ends_with("000")) fraction.resize(fraction.size() - 3);
  return format_time(time, "%Y-%m-%dT%H:%M:%S") + (fraction == "." ? "" : fraction) + "+00:00";
}

std::string business_date(Time time) {
  return format_time(time + hours(5), "%Y-%m-%d");
}

std::optional<Time> parse_date(std::string_view text) {
  if (!has_shape(text, "9999-99-99")) return std::nullopt;
  const auto date = year(number_at(text, 0, 4)) / number_at(text, 5, 2) / number_at(text, 8, 2);
  if (!date.ok()) return std::nullopt;
  return sys_days(date);
}

std::optional<Time> parse_rfc3339(std::string_view text) {
  // The minimum length keeps the fixed positions below within the text.
  if (text.size() < 20 || !contains("Tt ", text.substr(10, 1))) return std::nullopt;
  const auto date = parse_date(text.substr(0, 10));
  const auto clock = parse_hours_and_minutes(text.substr(11, 5));
  // Second 60 is let through for leap seconds; the sum at the end carries it into the next minute.
  if (!date || !clock || !has_shape(text.substr(16, 3), ":99") || number_at(text, 17, 2) > 60) return {};

  auto rest = text.substr(19);
  std::string fraction;
  if (rest.starts_with('.')) {
    fraction = rest.substr(1, rest.find_first_not_of("0123456789", 1) - 1);
    if (fraction.empty()) return std::nullopt;
    rest.remove_prefix(1 + fraction.size());
  }
  // Pads or cuts to microseconds: "25" becomes 250000, and a seventh digit is dropped without
  // rounding.
  fraction.resize(6, '0');
  const auto offset = parse_offset(rest);
  if (!offset) return std::nullopt;
  // The offset is subtracted because local time is UTC plus offset: 00:30 at +05:00 is 19:30 UTC
  // the day before.
  return *date + *clock + seconds(number_at(text, 17, 2)) + microseconds(number_at(fraction, 0, 6)) - *offset;
}

void set_worker_speed(int speed) {
  worker_speed = speed;
}

// Whole-number division, so a period shorter than the speed becomes zero. The speed itself must
// not be zero.
milliseconds worker_period(milliseconds period) {
  return period / worker_speed.load();
}

void worker_wait(milliseconds period) {
  std::this_thread::sleep_for(worker_period(period));
}

bool worker_wait(milliseconds period, const std::stop_token& stop) {
  std::mutex mutex;
  std::unique_lock lock(mutex);
  // Nothing notifies this local condition and its predicate stays false, so only the timeout or a
  // stop request ends the wait.
  std::condition_variable_any().wait_for(lock, stop, worker_period(period), [] { return false; });
  return !stop.stop_requested();
}

}  // namespace pos
