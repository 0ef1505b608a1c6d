/*
 * Seals and opens secrets with real key files, pointing `XDG_CONFIG_HOME` at temporary folders so
 * that the user's own key is not touched.
 */
#include "platform/secrets.h"

#include <gtest/gtest.h>

#include "base/testing.h"
#include "platform/system.h"

namespace pos::platform {
namespace {

void use_settings_in(const TemporaryFolder& folder) {
  ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
}

TEST(Secrets, OpenOnlyUnchangedAndUnderTheirOwnKey) {
  const TemporaryFolder ours;
  use_settings_in(ours);
  const auto blob = protect_secret("hunter2");
  EXPECT_EQ(blob.find("hunter2"), std::string::npos);
  EXPECT_EQ(unprotect_secret(blob), "hunter2");
  EXPECT_EQ(unprotect_secret(protect_secret("")), "");
  using std::filesystem::perms;
  EXPECT_EQ(status(settings_folder() / "secrets.key").permissions(), perms::owner_read | perms::owner_write);

  // Alters one bit in each byte of nonce, ciphertext and tag in turn, and cuts the blob to each
  // shorter length.
  for (std::size_t i = 0; i < blob.size(); ++i) {
    auto changed = blob;
    changed[i] ^= 1;
    EXPECT_THROW(unprotect_secret(changed), Error);
    EXPECT_THROW(unprotect_secret(blob.substr(0, i)), Error);
  }

  const TemporaryFolder theirs;
  use_settings_in(theirs);
  // Without this the next call would fail for a missing key, not for a different one.
  protect_secret("makes their key");
  EXPECT_THROW(unprotect_secret(blob), Error);
}

}  // namespace
}  // namespace pos::platform
