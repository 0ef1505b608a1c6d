/*
 * Tests the order and grammar of versions, the verification of an installer and the reading of a
 * manifest. The fixture signs a good installer for 1.1.0; the tests then change its parts and
 * compare the exact refusal, where an empty text means acceptance. As the checks run in a fixed
 * order, the message also tells which of them caught the change.
 */
#include "updates/release.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "updates/testing.h"
#include "updates/version.h"

namespace pos::updates {
namespace {

TEST(Version, FollowsPrecedence) {
  // Numeric parts compare as numbers, so 2 comes before 10, and they rank below words. A
  // pre-release precedes its release. Build metadata counts too, unlike in Semantic Versioning's
  // precedence: 1.0.0+9 is above 1.0.0 and below 1.0.0+010.
  const std::vector<std::string> rising = {"0.9.99",        "1.0.0-2",       "1.0.0-10",   "1.0.0-alpha",
                                           "1.0.0-alpha.1", "1.0.0-alpha.x", "1.0.0-rc-1", "1.0.0",
                                           "1.0.0+9",       "1.0.0+010",     "1.2.0",      "1.10.0"};
  for (std::size_t i = 1; i < rising.size(); ++i) {
    EXPECT_TRUE(Version::parse(rising[i - 1]) < Version::parse(rising[i])) << rising[i];
  }
}

TEST(Version, RefusesAnythingElse) {
  // Leading zeros are refused in the core and in a numeric pre-release part, though "+010" above
  // is accepted as build metadata. The last text has a number too large for 64 bits.
  for (const char* text : {"", "1.0", "1.0.0.0", "v1.0.0", " 1.0.0", "01.0.0", "1..0", "1.0.0-", "1.0.0-01",
                           "1.0.0+a_b", "1.0.99999999999999999999"}) {
    EXPECT_NE(failure_of([&] { Version::parse(text); }), "") << text;
  }
}

class Verification : public testing::Test {
 protected:
  std::string verdict(const Artifact& artifact, const std::string& bytes = "installer") {
    return failure_of([&] { verify_update(maker.channel(), bytes, artifact, "1.1.0"); });
  }

  // Must stay above `good`, whose initializer uses it: members are initialized in the order of
  // their declaration.
  TestMaker maker;
  Artifact good = maker.sign("installer", "timestamp:1\tfile:setup\tversion:1.1.0");
};

TEST_F(Verification, AcceptsBothAlgorithmsAndRefusesAChangedByte) {
  for (auto artifact : {good, maker.sign("installer", "version:1.1.0", "-l")}) {
    // An upper-case digest must pass, since the comparison ignores case.
    artifact.sha256 = ascii_upper(artifact.sha256);
    EXPECT_EQ(verdict(artifact), "");
    EXPECT_EQ(verdict(artifact, "installe"), "Incomplete update: downloaded file size does not match");
    EXPECT_EQ(verdict(artifact, "installeR"), "Update checksum mismatch");
    // The changed text has the same length and now a matching digest, so only the signature can
    // still notice it.
    artifact.sha256 = sha256_hex("installeR");
    EXPECT_EQ(verdict(artifact, "installeR"), "The update signature is not valid");
  }
}

TEST_F(Verification, RefusesAnotherKeyAndARewrittenComment) {
  // A fresh maker has another key, and the key id gives that away before any signature is
  // computed.
  EXPECT_EQ(verdict(TestMaker().sign("installer", "version:1.1.0")),
            "The update was signed with a different key");

  auto older = maker.sign("installer", "version:1.0.1");
  // Only the comment inside the decoded file changes. The signature of the installer still holds,
  // so the refusal comes from the one that covers the comment.
  older.signature =
      base64_encode(replace_all(*base64_decode(older.signature), "version:1.0.1", "version:1.1.0"));
  EXPECT_EQ(verdict(older), "The update signature is not valid");
  // Has enough lines and the right prefix, but its second line is far too short to hold a tag, a
  // key id and a signature.
  older.signature = base64_encode("untrusted comment: x\nRWQ=\ntrusted comment: version:1.1.0\n\n");
  EXPECT_EQ(verdict(older), "The update signature is malformed");
}

TEST_F(Verification, NeedsTheVersionInTheTrustedComment) {
  // The field name is matched with its case, and a space after the colon stays in the version,
  // hence the two spaces in that refusal. In the last row the first of two version fields wins.
  const std::pair<const char*, const char*> cases[] = {
      {"timestamp:1\tfile:setup", "Signature does not bind an app version"},
      {"Version:1.1.0", "Signature does not bind an app version"},
      {"version: 1.1.0", "Not a semantic version:  1.1.0"},
      {"version:1.1.0+7", "Signed installer version does not match manifest"},
      {"version:1.0.9\tversion:1.1.0", "Signed installer version does not match manifest"}};
  for (const auto& [comment, refusal] : cases) EXPECT_EQ(verdict(maker.sign("installer", comment)), refusal);
}

TEST_F(Verification, TrustsOneFolderOfOneHost) {
  // The default port and a query change neither the origin nor the path, so both are allowed.
  good.url = "https://downloads.example:443/pos-desktop/setup.run?x=1";
  EXPECT_EQ(verdict(good), "");
  // One address for each way out: scheme, longer host name, port, user name, host after an "@", a
  // folder with a similar name, and then steps upward, plain or encoded in either case.
  for (const char* url :
       {"http://downloads.example/pos-desktop/a", "https://downloads.example.evil.example/pos-desktop/a",
        "https://downloads.example:8443/pos-desktop/a", "https://user@downloads.example/pos-desktop/a",
        "https://downloads.example@evil.example/pos-desktop/a", "https://downloads.example/pos-desktop-x/a",
        "https://downloads.example/pos-desktop/../a", "https://downloads.example/pos-desktop/%2E%2E/a",
        "https://downloads.example/pos-desktop/..%2Fa", "https://downloads.example/pos-desktop/..%2fa",
        "https://downloads.example/pos-desktop/..%5Ca", "https://downloads.example/pos-desktop/..%5ca",
        "https://downloads.example/pos-desktop/..\\a"}) {
    good.url = url;
    EXPECT_EQ(verdict(good), "Untrusted update download URL") << url;
  }
}

TEST_F(Verification, ReadsTheManifestsEntryStrictly) {
  const auto refusal_with = [&](const char* key, Json value) {
    // The entry is found only where platform::kUpdateTarget has this value.
    const auto platforms = Json::object({{"linux-x86_64", to_json(good).set(key, std::move(value))}});
    const auto manifest = Json::object({{"version", "1.1.0"}, {"platforms", platforms}}).dump();
    return failure_of(
        [&] { artifact_of(maker.channel(), read_manifest(maker.channel(), manifest).value()); });
  };
  const auto* invalid = "Update requires valid size, SHA-256 and signature";
  // The largest size allowed; one byte more is refused below.
  EXPECT_EQ(refusal_with("sizeBytes", 524'288'000), "");
  EXPECT_EQ(refusal_with("url", "https://downloads.example:443/pos-desktop/a"), "");
  EXPECT_EQ(refusal_with("sizeBytes", 524'288'001), invalid);
  EXPECT_EQ(refusal_with("sizeBytes", 0), invalid);
  EXPECT_EQ(refusal_with("sha256", std::string(64, 'g')), invalid);
  EXPECT_EQ(refusal_with("signature", ""), invalid);
  // Null does not read as a number, so this fails while the entry is read; 0 reads well and fails
  // at the range check.
  EXPECT_EQ(refusal_with("sizeBytes", nullptr), "Manifest is missing update size, SHA-256 or signature");
  // Resolves to an address within the folder, so only the comparison with the entry's own text
  // refuses it.
  EXPECT_EQ(refusal_with("url", kTestFolderUrl + "a/../b"), "Manifest artifact mismatch");

  // Column 30 is the end of the second key, so the refusal comes before its value is read.
  const auto* twice = R"({"version": "9.0.0", "version": "1.1.0", "platforms": {}})";
  EXPECT_EQ(failure_of([&] { read_manifest(maker.channel(), twice); }),
            "duplicate field `version` at line 1 column 30");
}

}  // namespace
}  // namespace pos::updates
