/*
 * Drives checking, staging and installing against a host that is played in memory, with releases
 * signed by a real key. A test changes `release`, `answer` or `manifest_status`, calls the updater
 * and looks at its status, its messages and the files left in the update folder. A further Updater
 * from `start` plays a restarted program: it finds the same folder but has an empty status slot,
 * so its first status comes from the disk. Waits are recorded instead of slept, and a request to
 * exit only sets a flag.
 */
#include "updates/updater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "base/text.h"
#include "db/testing.h"
#include "journal/runtime_record.h"
#include "updates/check.h"
#include "updates/install.h"
#include "updates/testing.h"

namespace pos::updates {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// Prints its first argument and then its own open descriptors; the handover test reads both from
// the installer's log.
const std::string kInstaller = "#!/bin/sh\necho \"$1\"\nls -l /proc/$$/fd\n";

// The constructor publishes 1.1.0 while `updater` runs as 1.0.0, so each test begins with a newer
// release on offer and nothing staged by the fixture.
class Updates : public testing::Test {
 protected:
  Updates() {
    counter.state.host.emit = [this](auto, const Json& status) {
      messages.push_back(status["message"].text());
    };
    counter.state.host.request_exit = [this] { exit_requested = true; };
    publish("1.1.0");
  }

  // Sets the manifest's release and the installer's bytes together, so they agree until a test
  // changes one of them. To serve a faulty download, assign `answer` after this call.
  void publish(const std::string& version, const std::string& installer = kInstaller) {
    release = {version, maker.sign(installer, "version:" + version)};
    answer = {.status = 200, .body = installer};
  }

  // An Updater holds a mutex and can be neither copied nor moved, so it is built directly in the
  // return statement. Its callbacks point at the fixture, which must outlive it.
  Updater start(const std::string& running_version = "1.0.0") {
    return {.state = counter.state,
            .channel = maker.channel(running_version),
            .fetch = [this](const auto& request, const auto& sink) { serve(request, sink); },
            .wait = [this](auto period) { waits.push_back(period); }};
  }

  void serve(const net::HttpRequest& request, const net::ResponseSink& sink) {
    const auto platforms = Json::object({{"linux-x86_64", to_json(release.artifact)}});
    const auto manifest = Json::object({{"version", release.version}, {"platforms", platforms}});
    const bool wants_manifest = request.url == kTestFolderUrl + "update.json";
    // Thrown before the sink sees anything, as when no connection is made. Other manifest statuses
    // arrive as ordinary answers.
    if (wants_manifest && manifest_status == 0)
      throw net::TransportError("Network error: Connection refused", false);
    const auto response =
        wants_manifest ? net::HttpResponse{.status = manifest_status, .body = manifest.dump()} : answer;
    // Counts each installer request, failed ones included, so a retry shows up as a second
    // download.
    downloads += !wants_manifest;
    sink.on_head(response);
    sink.on_body(response.body);
  }

  static Texts staged_files() {
    Texts names;
    for (const auto& entry : std::filesystem::directory_iterator(update_dir())) {
      names.push_back(entry.path().filename());
    }
    // The directory iterator gives names in no fixed order.
    std::ranges::sort(names);
    return names;
  }

  // Passes the permission that the installation demands, so the refusal comes from a later check.
  std::string install_refusal() {
    return failure_of([&] { install_update(updater, true); });
  }

  db::TestCounter counter;
  TestMaker maker;
  // Must stay below `counter` and `maker`, which start() reads during construction. The members
  // further down are reached only through `this`, when a callback runs.
  Updater updater = start();
  Staged release;
  net::HttpResponse answer;
  int manifest_status = 200;  // 0: the host does not answer
  Texts messages;
  std::vector<std::chrono::milliseconds> waits;
  int downloads = 0;
  bool exit_requested = false;
};

TEST_F(Updates, StagesANewerReleaseAndFindsItAfterARestart) {
  EXPECT_EQ(update_status(updater).phase, "idle");
  EXPECT_EQ(check_update(updater).phase, "ready");
  // The empty first message belongs to the idle status that update_status announced.
  EXPECT_EQ(messages, (Texts{"", "Checking for updates", "Downloading update", "Downloading update",
                             "Update downloaded and verified"}));
  auto restarted = start();
  EXPECT_EQ(to_json(update_status(restarted)), to_json(ready_status(release)));
  // A program running 1.1.0 has outgrown the staged 1.1.0, so asking for its status also empties
  // the folder.
  auto updated = start("1.1.0");
  EXPECT_EQ(update_status(updated).phase, "idle");
  EXPECT_EQ(staged_files(), Texts{});
}

TEST_F(Updates, OffersNothingOlderAndNothingWithoutAKey) {
  for (const char* running : {"1.1.0", "1.2.0"}) {
    auto newer = start(running);
    EXPECT_EQ(check_update(newer).message, "POS is up to date");
  }
  EXPECT_EQ(downloads, 0);
  check_update(updater);
  auto keyless = start();
  // Without a key the check ends as current and downloads nothing, yet the files staged earlier
  // with the key stay.
  keyless.channel.public_key.clear();
  EXPECT_EQ(check_update(keyless).phase, "current");
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(staged_files(), (Texts{kStagedInstaller, "ready.json"}));
}

TEST_F(Updates, GivesUpAfterThreeAttemptsAndKeepsWhatWasStaged) {
  check_update(updater);
  publish("1.2.0", "newer");
  // The manifest now declares the five bytes of "newer". A Content-Length of 4 and bodies of 6 and
  // 3 bytes fail on their length, while "newEr" has the right length and fails only on its hash.
  const std::pair<net::HttpResponse, std::string> cases[] = {
      {{.status = 302}, "Unexpected download redirect"},
      {{.status = 404}, "The update server answered with status 404"},
      {{.status = 200, .content_length = 4}, "Installer Content-Length does not match manifest"},
      {{.status = 200, .body = "newer!"}, "Installer exceeds declared file size"},
      {{.status = 200, .body = "new"}, "Incomplete installer download"},
      {{.status = 200, .body = "newEr"}, "Update checksum mismatch"}};
  for (const auto& [response, reason] : cases) {
    answer = response;
    waits.clear();
    const auto failure = failure_of([&] { check_update(updater); });
    EXPECT_EQ(failure, "Download failed after 3 attempts: " + reason + ". You can retry later.");
    EXPECT_EQ(to_json(update_status(updater)), to_json(UpdateStatus{.phase = "error", .message = failure}));
    // Three attempts have two pauses between them and none after the last.
    EXPECT_EQ(waits, (decltype(waits){5s, 10s}));
    EXPECT_FALSE(std::filesystem::exists(update_dir() / kPartialInstaller));
  }
  // The status is now an error, so the folder itself is asked whether 1.1.0 survived the failed
  // downloads.
  EXPECT_EQ(load_staged_update(updater.channel).value().version, "1.1.0");
}

TEST_F(Updates, RunsOneOperationAtATime) {
  answer.status = 503;
  // The pause between two attempts falls inside the running operation, which lets one thread try
  // to begin a second. The 503 above brings the pause about, and the 200 set at its end lets the
  // next attempt succeed.
  updater.wait = [&](auto) {
    EXPECT_EQ(failure_of([&] { check_update(updater); }), "An update operation is already running");
    EXPECT_EQ(install_refusal(), "An update operation is already running");
    // Permission is checked before the running operation, so this refusal wins even now.
    EXPECT_EQ(failure_of([&] { install_update(updater, false); }), "Installation requires permission");
    EXPECT_EQ(update_status(updater).message, "Download interrupted; retry 2 of 3");
    answer.status = 200;
  };
  EXPECT_EQ(check_update(updater).phase, "ready");
  EXPECT_EQ(downloads, 2);
}

TEST_F(Updates, FollowsAStagedInstallerToItsNewAddress) {
  check_update(updater);
  // Only the address changes; the bytes and the signature stay the same. The record must follow
  // without a second download.
  release.artifact.url = kTestFolderUrl + "moved.run";
  check_update(updater);
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(load_staged_update(updater.channel).value().artifact.url, release.artifact.url);
}

TEST_F(Updates, DownloadsAnIncompleteCopyAgain) {
  check_update(updater);
  platform::write_file(update_dir() / kStagedInstaller, "short");
  // `updater` still remembers "ready" in its slot, so only a fresh one looks at the damaged file.
  auto restarted = start();
  EXPECT_EQ(update_status(restarted).message,
            "Cached update is incomplete; check for updates to download again");
  EXPECT_EQ(check_update(restarted).phase, "ready");
  EXPECT_EQ(downloads, 2);
}

// Each refusal asks for a new check, so the staged copy goes and a check can begin at once.
TEST_F(Updates, DropsAStagedUpdateThatCanNoLongerBeInstalled) {
  // "exec" is as long as "echo", so the size check passes and only the checksum can notice the
  // change.
  const auto change_file = [] {
    platform::write_file(update_dir() / kStagedInstaller, replace_all(kInstaller, "echo", "exec"));
  };
  const std::tuple<std::function<void()>, std::string, std::string> cases[] = {
      {change_file, "Update checksum mismatch", "ready"},
      {[&] { release.artifact.url = kTestFolderUrl + "moved.run"; },
       "Release changed; download and approve the new update", "ready"},
      {[&] { publish("1.2.0", "newer"); }, "Release changed; download and approve the new update", "ready"},
      {[&] { publish("1.0.0"); }, "Release is no longer available. Check for updates again.", "current"},
  };
  for (const auto& [change, refusal, next_phase] : cases) {
    // Undoes the change of the previous case, so each one starts from a staged 1.1.0.
    publish("1.1.0");
    ASSERT_EQ(check_update(updater).phase, "ready");
    change();
    EXPECT_EQ(install_refusal(), refusal);
    EXPECT_EQ(to_json(update_status(updater)), to_json(UpdateStatus{.phase = "error", .message = refusal}));
    EXPECT_EQ(load_staged_update(updater.channel), std::nullopt) << refusal;
    // That this check can begin also shows that the refused installation gave up its operation.
    EXPECT_EQ(check_update(updater).phase, next_phase) << refusal;
  }
  EXPECT_FALSE(exit_requested);
}

// Deleting the manifest, or putting the previous one back, withdraws a release; a failing host does not.
TEST_F(Updates, ForgetsAWithdrawnReleaseAndKeepsOneThatTheHostFailsToConfirm) {
  const auto* gone = "The release is no longer offered. POS is up to date.";
  // Each case holds the change, whether it withdraws the release, and what a check then answers. A
  // manifest for the running 1.0.0 counts as a withdrawal too, but with the plain message.
  const std::tuple<std::function<void()>, bool, std::string> cases[] = {
      {[&] { manifest_status = 404; }, true, gone},
      {[&] { manifest_status = 410; }, true, gone},
      {[&] { publish("1.0.0"); }, true, "POS is up to date"},
      {[&] { manifest_status = 503; }, false, "The update server answered with status 503"},
      {[&] { manifest_status = 0; }, false, "Network error: Connection refused"},
  };
  for (const auto& [change, withdrawn, check_answer] : cases) {
    // Installing asks the host again just as checking does, so each change is tried both ways,
    // from a newly staged release.
    for (const bool by_installing : {true, false}) {
      SCOPED_TRACE(check_answer + (by_installing ? " on installing" : " on checking"));
      manifest_status = 200;
      publish("1.1.0");
      ASSERT_EQ(check_update(updater).phase, "ready");
      change();
      if (by_installing) {
        const auto refusal = install_refusal();
        EXPECT_EQ(refusal,
                  withdrawn ? "Release is no longer available. Check for updates again." : check_answer);
        // When the host merely fails, the installation is refused but the release stays ready for
        // another try.
        EXPECT_EQ(update_status(updater).phase, withdrawn ? "error" : "ready");
      } else if (withdrawn) {  // an answer, which the page does not take for a failed check
        EXPECT_EQ(to_json(check_update(updater)),
                  to_json(UpdateStatus{.phase = "current", .message = check_answer}));
      } else {
        EXPECT_EQ(failure_of([&] { check_update(updater); }), check_answer);
      }
      // A new Updater has no remembered status, so its phase tells whether the staged files are
      // really gone or kept.
      auto restarted = start();
      EXPECT_EQ(update_status(restarted).phase, withdrawn ? "idle" : "ready");
    }
  }
}

// A download or a staging that the end of the program cut short leaves files of up to an installer's size.
TEST_F(Updates, RemovesWhatACutDownloadLeftAtTheStartAndWithAStagedRelease) {
  const auto cut_short = [] {
    platform::write_file(update_dir() / kPartialInstaller, "half an installer");
    platform::write_file(update_dir() / "ready.part", "{");
  };
  cut_short();
  auto checking = start();
  // Set by hand to play a check in progress. The restored status must then leave the partial files
  // alone, since that check could be writing them.
  checking.update_operation_flag = true;  // which may be downloading into them
  EXPECT_EQ(update_status(checking).phase, "idle");
  EXPECT_EQ(staged_files(), (Texts{kPartialInstaller, "ready.part"}));
  // This Updater has a flag of its own, which is free, so the same files are now removed.
  EXPECT_EQ(update_status(updater).phase, "idle");
  EXPECT_EQ(staged_files(), Texts{});

  check_update(updater);
  cut_short();
  // `updater` already has a status and does not run its cleanup at the start again; here the
  // partial files go together with the withdrawn release.
  manifest_status = 404;
  check_update(updater);
  EXPECT_EQ(staged_files(), Texts{});
}

// The installer starts the program again also when it fails, and writes why to its log.
TEST_F(Updates, SaysOnceAfterTheRestartThatTheInstallerFailed) {
  check_update(updater);
  // Leaves what a started installer leaves: the marker file that says it ran, and its log.
  const auto installer_ran = [](const std::string& log) {
    platform::write_file(update_dir() / kStartedInstaller, kInstaller);
    platform::write_file(update_dir() / kInstallerLog, log);
  };
  // The blank line at the end must be skipped, or the reported cause would be empty.
  installer_ran("mktemp: failed to create directory: Permission denied\n\n");
  auto restarted = start();
  EXPECT_EQ(to_json(update_status(restarted)),
            to_json(UpdateStatus{
                "error", "1.1.0", 0, 0,
                "Update 1.1.0 was not installed: mktemp: failed to create directory: Permission denied"}));
  // The first restart removed the marker, so the second sees only the staged release, which is
  // still whole and ready.
  auto again = start();
  EXPECT_EQ(update_status(again).phase, "ready");

  installer_ran("");
  auto unexplained = start();
  EXPECT_EQ(update_status(unexplained).message, "Update 1.1.0 was not installed");
  // The running version now matches the staged one, so the last line of the log is not reported as
  // a failure.
  installer_ran("Brimvale POS 1.1.0 is installed\n");
  auto updated = start("1.1.0");
  EXPECT_EQ(update_status(updated).phase, "idle");
  // The marker and the staged files are gone; the log is not among the files that are dropped.
  EXPECT_EQ(staged_files(), Texts{kInstallerLog});
}

TEST_F(Updates, InstallsOnlyWhatIsOfferedAndOnlyAtRest) {
  EXPECT_EQ(install_refusal(), "No verified update is ready");
  check_update(updater);
  {
    // Holds the gate until the end of this block, so the next refusal comes from the open sale
    // instead.
    const auto sync_run = db::enter_maintenance_gate();
    EXPECT_EQ(install_refusal(), "A database/sync operation is active. Wait and try installing again.");
  }
  journal::write_runtime_state_entry(counter.db, "current", R"({"currentSale":{"items":[{}]}})"_json);
  EXPECT_EQ(install_refusal(), "Complete or hold the current sale before installing an update.");
  EXPECT_EQ(update_status(updater).phase, "ready");
  EXPECT_FALSE(exit_requested);
}

// After the update the cashier signs in again: without the cloud, only on a remembered device.
TEST_F(Updates, WaitsForTheCloudWhileTheCashierCouldSignInAgainOnlyOnline) {
  // An installer that passes verification but cannot be executed. "Exec format error" thus proves
  // that the cloud check let the installation through, without a real handover.
  publish("1.1.0", "not a program");
  check_update(updater);
  counter.state.api_base_url = "https://127.0.0.1:1";  // nobody answers there
  // A session without a verifier hash is refused while the cloud is away. The steps below add a
  // hash with a rejection, which is still refused, then clear the rejection, which passes. Last,
  // the demo merchant passes without a hash.
  counter.db.run("INSERT INTO auth_session(id, merchant_id) VALUES('current', 'm-1')");
  const auto away =
      "POS cannot reach the cloud, and after the update the cashier could sign in again only online. Keep "
      "selling, and install the update once the cloud is back.";
  EXPECT_EQ(install_refusal(), away);
  EXPECT_EQ(update_status(updater).phase, "ready");
  counter.db.run("UPDATE auth_session SET verifier_hash='$argon2id$...', live_rejected_at=CURRENT_TIMESTAMP");
  EXPECT_EQ(install_refusal(), away);
  counter.db.run("UPDATE auth_session SET live_rejected_at=NULL");
  EXPECT_TRUE(install_refusal().starts_with("Exec format error"));  // past the check
  counter.db.run("UPDATE auth_session SET verifier_hash=NULL, merchant_id='demo-merchant'");
  EXPECT_TRUE(install_refusal().starts_with("Exec format error"));
  EXPECT_FALSE(exit_requested);
}

TEST_F(Updates, IsReadyAgainWhenTheInstallerDoesNotStart) {
  publish("1.1.0", "not a program");
  check_update(updater);
  EXPECT_TRUE(install_refusal().starts_with("Exec format error"));
  EXPECT_EQ(update_status(updater).phase, "ready");
  // The gate can be taken only if the failed start gave it back; after a successful handover it
  // stays closed.
  EXPECT_TRUE(db::MaintenanceGuard::try_take());
  EXPECT_FALSE(exit_requested);
}

// In a process of its own, because the gate never opens again.
TEST_F(Updates, HandsOverWithoutOpenFilesAndKeepsTheGateClosed) {
  check_update(updater);
  // Runs in the child process of EXPECT_EXIT, whose memory the parent never sees, so the findings
  // travel back as an exit code and the log as a file.
  const auto install = [&] {
    ::open((counter.folder.path() / "held.lock").c_str(), O_CREAT | O_RDWR, 0600);
    install_update(updater, true);
    ::wait(nullptr);
    const bool ending = exit_requested && update_status(updater).phase == "installing";
    // Zero only when the exit was requested, the phase is "installing" and the gate is still
    // closed.
    std::_Exit(ending && !db::MaintenanceGuard::try_take() ? 0 : 1);
  };
  EXPECT_EXIT(install(), testing::ExitedWithCode(0), "");
  const auto log = platform::read_existing_file(update_dir() / "installer.log");
  EXPECT_TRUE(log.starts_with("--restart-after\n") && contains(log, "0 -> /dev/null")) << log;
  EXPECT_FALSE(contains(log, "held.lock")) << log;
}

}  // namespace
}  // namespace pos::updates
