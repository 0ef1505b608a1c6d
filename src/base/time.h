#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace pos {

// Microseconds, so that every four-digit year fits.
using Time = std::chrono::sys_time<std::chrono::microseconds>;

Time now();
std::int64_t unix_millis(Time time);

// strftime in UTC.
std::string format_time(Time time, const char* format);
// 2026-01-31T09:30:00.250Z
std::string iso_millis(Time time);
// 2026-01-31T09:30:00.250+00:00, with as many fraction digits as the time needs (none, 3 or 6).
std::string rfc3339(Time time);
// The shop's calendar day (UTC+05:00) as 2026-01-31.
std::string business_date(Time time = now());

// Date, "T" or a blank, time, optional fraction, then "Z" or an offset.
std::optional<Time> parse_rfc3339(std::string_view text);
// Midnight UTC of a real calendar day written as 2026-01-31.
std::optional<Time> parse_date(std::string_view text);

// Measures on the monotonic clock from its creation.
class Stopwatch {
 public:
  std::chrono::nanoseconds elapsed() const { return std::chrono::steady_clock::now() - start_; }
  std::int64_t elapsed_ms() const { return elapsed() / std::chrono::milliseconds(1); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Background workers pass their periods through `worker_period`, so that a test can divide them all.
void set_worker_speed(int speed);
std::chrono::milliseconds worker_period(std::chrono::milliseconds period);
void worker_wait(std::chrono::milliseconds period);

// The same, but returns false as soon as a stop is asked for.
bool worker_wait(std::chrono::milliseconds period, const std::stop_token& stop);

}  // namespace pos
