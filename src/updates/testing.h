// Support for unit tests.
#pragma once

#include <cstdlib>

#include "base/bytes.h"
#include "base/testing.h"
#include "platform/files.h"
#include "updates/release.h"

namespace pos::updates {

inline const std::string kTestFolderUrl = "https://downloads.example/pos-desktop/";

// A maker with a new key, who signs with the real minisign.
class TestMaker {
 public:
  TestMaker() { minisign("-G -W -p key.pub -s key.secret"); }

  Channel channel(const std::string& running_version = "1.0.0") const {
    return {"downloads.example", encoded("key.pub"), running_version};
  }

  // Each call overwrites the previous setup file and its signature. The address is the same for
  // each release, so the size, the hash and the signature tell two of them apart.
  Artifact sign(const std::string& bytes, const std::string& comment, const std::string& options = "") const {
    platform::write_file(folder_.path() / "setup", bytes);
    // The comment stands in single quotes for the shell, so it must not hold one itself.
    minisign("-S " + options + " -s key.secret -m setup -t '" + comment + "'");
    return {kTestFolderUrl + "setup.run", bytes.size(), sha256_hex(bytes), encoded("setup.minisig")};
  }

 private:
  void minisign(const std::string& options) const {
    // The keys are named relative to the folder, hence the cd. Input from /dev/null keeps minisign
    // from waiting for an answer.
    const auto command =
        "cd '" + folder_.path().string() + "' && minisign " + options + " >/dev/null </dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }

  std::string encoded(const char* file) const {
    return base64_encode(platform::read_existing_file(folder_.path() / file));
  }

  TemporaryFolder folder_;
};

}  // namespace pos::updates
