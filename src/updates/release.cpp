/*
 * Decides whether a manifest offers an update and whether given bytes are that update. The
 * manifest's entry is first read leniently for its address and signature, then strictly as an
 * Artifact, and the two readings must agree. Bytes are held against the artifact by size, digest
 * and signature, and the signed comment must name the manifest's version.
 */
#include "updates/release.h"

#include "api/url.h"
#include "base/bytes.h"
#include "base/text.h"
#include "platform/system.h"
#include "updates/signature.h"
#include "updates/version.h"

namespace pos::updates {
namespace {

constexpr std::string_view kReleaseFolder = "/pos-desktop/";
constexpr std::string_view kVersionField = "version:";
// 500 MiB, itself still allowed.
constexpr std::uint64_t kMaxInstallerBytes = 524'288'000;

// A server may read an encoded dot or slash, or a backslash, as a step out of the release folder.
bool hides_a_step(std::string_view path) {
  // Lowered first, so that "%2E" and "%2e" are both found.
  const auto lower = ascii_lower(path);
  return contains(lower, "%2e") || contains(lower, "%2f") || contains(lower, "%5c") || contains(lower, "\\");
}

bool is_trusted(const Channel& channel, const api::UrlParts& url) {
  // The origin holds scheme, host and port, so port 8443 fails here. The folder's closing slash
  // keeps out "/pos-desktop-x/".
  return url.origin == "https://" + ascii_lower(channel.host) && url.path.starts_with(kReleaseFolder) &&
         !hides_a_step(url.path) && !url.names_user;
}

Artifact read_artifact(const Json& entry) {
  try {
    return from_json<Artifact>(entry);
  } catch (const JsonError&) {
    throw Error("Manifest is missing update size, SHA-256 or signature");
  }
}

Version signed_version(std::string_view trusted_comment) {
  // The first version field decides: "version:1.0.9", a tab and "version:1.1.0" give 1.0.9.
  for (const auto& field : split(trusted_comment, '\t')) {
    if (field.starts_with(kVersionField)) return Version::parse(field.substr(kVersionField.size()));
  }
  throw Error("Signature does not bind an app version");
}

}  // namespace

std::string Channel::manifest_url() const {
  return "https://" + host + std::string(kReleaseFolder) + "update.json";
}

bool Channel::wants(std::string_view version) const {
  // With an empty key the version is not even parsed; otherwise a malformed one throws.
  return !public_key.empty() && Version::parse(version) > Version::parse(running_version);
}

bool Channel::has_outgrown(std::string_view version) const {
  // Not the opposite of wants(): without a key, a newer version is neither wanted nor outgrown.
  return Version::parse(version) <= Version::parse(running_version);
}

std::optional<OfferedRelease> read_manifest(const Channel& channel, std::string_view text) {
  // A key given twice could be read one way by the host's own checks and another way here.
  const auto manifest = Json::parse(text, Json::RepeatedKeys::kRefuse);
  const auto version = required(manifest["version"].as_string(), "The release manifest names no version");
  // Leaves before the platform's entry is read, so an old manifest that lacks one is no failure.
  if (!channel.wants(version)) return std::nullopt;
  const auto& entry = manifest["platforms"][platform::kUpdateTarget];
  const auto url = api::parse_url(entry["url"].text());
  return OfferedRelease{version, url ? url->text : "", entry["signature"].text(), entry};
}

Artifact artifact_of(const Channel& channel, const OfferedRelease& release) {
  auto artifact = read_artifact(release.entry);
  check_update_artifact(channel, artifact);
  // The address must already be written as it would be requested. One with "a/../b" is changed by
  // the parser and so differs from the entry's own text.
  require(release.download_url == artifact.url && release.signature == artifact.signature,
          "Manifest artifact mismatch");
  return artifact;
}

void check_update_artifact(const Channel& channel, const Artifact& artifact) {
  const auto url = required(api::parse_url(artifact.url), "The update's download address is not a URL");
  require(is_trusted(channel, url), "Untrusted update download URL");
  require(artifact.size_bytes >= 1 && artifact.size_bytes <= kMaxInstallerBytes &&
              artifact.sha256.size() == 64 && is_lower_hex(ascii_lower(artifact.sha256)) &&
              !artifact.signature.empty(),
          "Update requires valid size, SHA-256 and signature");
}

void verify_update(const Channel& channel, std::string_view bytes, const Artifact& artifact,
                   std::string_view version) {
  check_update_artifact(channel, artifact);
  // Size and digest come before the signature, so a broken download gets a message that says so.
  require(bytes.size() == artifact.size_bytes, "Incomplete update: downloaded file size does not match");
  require(sha256_hex(bytes) == ascii_lower(artifact.sha256), "Update checksum mismatch");
  // The comment is returned only after its own signature has been verified, so the version read
  // from it is the signer's word.
  const auto signed_as = signed_version(verify_signature(bytes, artifact.signature, channel.public_key));
  require(signed_as == Version::parse(version), "Signed installer version does not match manifest");
}

}  // namespace pos::updates
