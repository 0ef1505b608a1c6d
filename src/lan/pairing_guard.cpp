/*
 * Keeps, in memory and under one mutex, the hashes of invitations that may be open and a token
 * bucket for each address that asks to pair. note_open_invitation fills the first map and
 * may_be_open_invitation reads it, so a guessed code can be turned away without a database query.
 * admit_pairing_attempt works on the second map alone. Both maps start empty with the process, so
 * invitations from an earlier run must be noted again.
 */
#include "lan/pairing_guard.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

#include "base/bytes.h"
#include "base/error.h"

namespace pos::lan {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A counter pairs once, and tries again a few times when the coordinator is busy.
constexpr double kBurst = 10;
constexpr auto kRefill = 2s;  // for one more attempt
constexpr std::size_t kMaxAddresses = 1024;
constexpr std::size_t kMaxInvitations = 256;

struct Allowance {
  double attempts = kBurst;
  Clock::time_point updated = Clock::now();
};

struct Guard {
  std::mutex mutex;
  std::map<std::string, std::int64_t, std::less<>> invitations;  // code hash to expiry
  std::map<std::string, Allowance, std::less<>> allowances;      // by address
};

Guard& guard() {
  static auto* const guard = new Guard;  // never destroyed: requests may run while the process ends
  return *guard;
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void note_open_invitation(const std::string& code_hash, std::int64_t expires_at) {
  const std::lock_guard lock(guard().mutex);
  auto& invitations = guard().invitations;
  // Expired entries go first, so that they don't count towards the limit.
  std::erase_if(invitations, [now = unix_now()](const auto& entry) { return entry.second <= now; });
  if (invitations.size() >= kMaxInvitations) invitations.erase(invitations.begin());
  invitations[code_hash] = expires_at;
}

bool may_be_open_invitation(std::string_view code) {
  // Hashed before the lock is taken, to hold it only for the lookup.
  const std::string hash = sha256_hex(code);
  const std::lock_guard lock(guard().mutex);
  const auto known = guard().invitations.find(hash);
  return known != guard().invitations.end() && known->second > unix_now();
}

void admit_pairing_attempt(std::string_view address) {
  const auto now = Clock::now();
  const std::lock_guard lock(guard().mutex);
  auto& allowances = guard().allowances;
  auto known = allowances.find(address);
  if (known == allowances.end()) {
    if (allowances.size() >= kMaxAddresses)
      allowances.clear();  // a flood of addresses only resets the limits
    known = allowances.emplace(std::string(address), Allowance{}).first;
  }
  Allowance& allowance = known->second;
  // An address with no attempts left that returns after 5 s earns 2.5; after 20 s or more it is
  // back at the full 10.
  const double earned = std::chrono::duration<double>(now - allowance.updated) / kRefill;
  allowance.attempts = std::min(kBurst, allowance.attempts + earned);
  allowance.updated = now;
  // The time is already updated here, so a refusal costs nothing and keeps the fraction earned:
  // 0.5 becomes 1 a second later.
  require(allowance.attempts >= 1, "Too many pairing attempts. Try again shortly.");
  allowance.attempts -= 1;
}

}  // namespace pos::lan
