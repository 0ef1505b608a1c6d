// What a release is, and the rules that it must meet. Nothing here touches a file or the network.
#pragma once

#include "base/record.h"

namespace pos::updates {

// Where this build's releases come from and who signs them.
struct Channel {
  std::string host;
  std::string public_key;  // empty: no update is ever offered
  std::string running_version;

  std::string manifest_url() const;
  // Whether a release of that version would be an update for this build.
  bool wants(std::string_view version) const;
  // Whether this build is that version or a later one, so that a release of it is of no more use.
  bool has_outgrown(std::string_view version) const;
};

// The installer, as the manifest describes it.
struct Artifact {
  std::string url;
  std::uint64_t size_bytes = 0;
  std::string sha256;
  std::string signature;

  static constexpr auto json() {
    return record("Artifact", field("url", &Artifact::url), field("sizeBytes", &Artifact::size_bytes),
                  field("sha256", &Artifact::sha256), field("signature", &Artifact::signature));
  }
};

// A newer release in the manifest. The address and the signature are empty when this platform's entry lacks
// them.
struct OfferedRelease {
  std::string version;
  std::string download_url;  // as it would be requested
  std::string signature;
  Json entry;
};

// None unless the manifest's version is newer than the running one.
std::optional<OfferedRelease> read_manifest(const Channel& channel, std::string_view text);

// The release's installer record, checked.
Artifact artifact_of(const Channel& channel, const OfferedRelease& release);

// Refuses an address outside the channel's own folder, then values that no installer can have.
void check_update_artifact(const Channel& channel, const Artifact& artifact);

// Refuses bytes that are not the artifact, or that the maker did not sign as that version.
void verify_update(const Channel& channel, std::string_view bytes, const Artifact& artifact,
                   std::string_view version);

}  // namespace pos::updates
