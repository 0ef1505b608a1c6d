/*
 * Feeds the updater whole manifests and bare signatures, each judged against a channel from the
 * TestMaker that signed the seeds. A manifest may be refused or verified, while for a signature a
 * normal return from verify_update is itself the finding.
 */
#include "target.h"
#include "updates/testing.h"

namespace pos::fuzz {

using namespace updates;

Target manifest() {
  const TestMaker maker;
  const auto platforms =
      Json::object({{"linux-x86_64", to_json(maker.sign("installer", "version:1.1.0-rc.1+7"))}});
  return {{Json::object({{"version", "1.1.0-rc.1+7"}, {"platforms", platforms}}).dump()},
          [channel = maker.channel("1.1.0-rc.1")](std::string_view input) {
            const auto release = read_manifest(channel, input);
            // A manifest may yield no release; then there is nothing to verify.
            if (release)
              verify_update(channel, "installer", artifact_of(channel, *release), release->version);
          }};
}

// No variant of a signature may vouch for other bytes.
Target signature() {
  const TestMaker maker;
  const auto signed_file = [&](const char* options) {
    return *base64_decode(maker.sign("installer", "file:x\tversion:1.1.0", options).signature);
  };
  // The seeds are decoded signatures made for "installer", not for "forgery". The run encodes its
  // input again, so mutations need not keep the base64 intact.
  return {{signed_file(""), signed_file("-l")},
          [channel = maker.channel(), artifact = maker.sign("forgery", "x")](std::string_view input) mutable {
            artifact.signature = base64_encode(input);
            verify_update(channel, "forgery", artifact, "1.1.0");
            throw std::logic_error("a forgery was accepted");
          }};
}

}  // namespace pos::fuzz
