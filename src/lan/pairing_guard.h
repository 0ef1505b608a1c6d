// What keeps a stranger's guesses of pairing codes cheap for the coordinator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pos::lan {

// Notes an invitation that the database holds, open until that Unix time.
void note_open_invitation(const std::string& code_hash, std::int64_t expires_at);

// False when no invitation with that code can be open, without asking the database. The database has the
// last word on the others.
bool may_be_open_invitation(std::string_view code);

// Throws when the address has asked to pair too often of late. Paired counters never ask, so they are never
// slowed by it.
void admit_pairing_attempt(std::string_view address);

}  // namespace pos::lan
