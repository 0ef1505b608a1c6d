// What a peer can put into the replicated log, or send in its place.
#include "base/testing.h"
#include "coordinator/forgetting.h"
#include "coordinator/gzip.h"
#include "coordinator/recovery.h"
#include "coordinator/testing.h"
#include "mesh/replica/replica.h"
#include "platform/files.h"
#include "target.h"

namespace pos::fuzz {
namespace {

using namespace coordinator;

const std::vector<StockRow> kStock{{"milk", "", 5}, {"tablets", "B1", 9, "2031-01-01"}};

Json sample_commands() {
  const auto call = test_call("milk", 2);
  const auto later = test_call("milk", 1);
  TestAuthority authority(kStock);
  const auto first_sale = prepare_test_sale(authority.state, call);
  Json commands;
  for (const Command& command : std::initializer_list<Command>{
           Roster{{test_member(1), test_member(2), test_member(3)}}, Refresh{1, kStock}, first_sale,
           offline_test_sale(kStock, test_call("milk", 4, 2), 2), Conflict{call.request_id, "Refused"},
           Ack{call.request_id, "server-1"}, prepare_test_sale(authority.state, later),
           Ack{later.request_id, "server-2"}, Read{{call.request_id}}, Seed{kStock}}) {
    commands.push_back(command_to_value(command));
  }
  return commands;
}

// Both voters forget, and keep one acknowledged sale, so that every second Ack forgets one.
TestAuthority forgetting_authority() {
  set_kept_acknowledged_sales(1);
  TestAuthority authority(kStock);
  for (const std::uint64_t node : {1, 2}) authority.add_forgetting_voter(node);
  return authority;
}

void apply_all(TestAuthority& authority, const Json& commands) {
  for (const auto& command : commands.items()) {
    authority.apply_payload(command, sale_proposal_id(std::to_string(authority.index)));
  }
}

// A leader and a newcomer to its mesh, each on a new file.
class TwoCounters {
 public:
  TwoCounters() {
    for (const std::uint64_t node : {1, 2}) open(node);
    leader().campaign_now();
    leader().process_ready();
    leader().propose_member_change(2, false);
  }

  mesh::Replica& leader() { return *replicas_.at(1); }

  void open(std::uint64_t node) {
    replicas_.erase(node);
    replicas_[node] = std::make_unique<mesh::Replica>(
        folder_.path() / std::to_string(node), mesh::ReplicaIdentity{"authority", node, 1}, kTestScope);
  }

  // Returns the receiver's answers.
  std::vector<mesh::RaftMessage> deliver(const mesh::RaftMessage& message) {
    require(replicas_.contains(message.to), "Wrong counter destination");
    replicas_[message.to]->step_raft_message(message);
    return replicas_[message.to]->process_ready();
  }

 private:
  TemporaryFolder folder_;
  std::map<std::uint64_t, std::unique_ptr<mesh::Replica>> replicas_;
};

constexpr std::string_view kBetweenMessages = "<next>";

// All that the two say until the newcomer has caught up, from the log or from a snapshot.
std::string record_conversation(bool compacted) {
  TwoCounters counters;
  counters.leader().propose_command({"seed", command_to_value(Seed{kStock})});
  counters.leader().process_ready();
  if (compacted) counters.leader().compact_log();
  for (int tick = 0; tick < 3; ++tick) counters.leader().tick();
  std::string conversation;
  auto messages = counters.leader().process_ready();
  for (std::size_t next = 0; next < messages.size(); ++next) {
    conversation.append(messages[next].bytes).append(kBetweenMessages);
    for (auto& answer : counters.deliver(messages[next])) messages.push_back(std::move(answer));
  }
  return conversation;
}

}  // namespace

// No command may stop a replica, or leave it a state that its own snapshot does not bring back.
Target log_commands() {
  return {{sample_commands().dump()}, [](std::string_view input) {
            const auto commands = Json::parse(input);
            must_succeed([&] {
              TestAuthority authority = forgetting_authority();
              apply_all(authority, commands);
              retain_sale_results(authority.state);
              auto copy = import_recovery_snapshot(kTestScope, export_recovery_snapshot(authority.state));
              require(describe_state(copy) == describe_state(authority.state), "the snapshot differs");
            });
          }};
}

// A snapshot is refused, or gives a state that works.
Target snapshot() {
  TestAuthority authority(kStock);
  const auto commands = sample_commands();
  apply_all(authority, commands);
  const auto compressed = export_recovery_snapshot(authority.state);
  return {{compressed, *gunzip(compressed, 1 << 20)}, [commands](std::string_view input) {
            GzipWriter gzip;
            gzip.write(input);
            auto state = import_recovery_snapshot(kTestScope, input.starts_with('{') ? gzip.finish() : input);
            must_succeed([&] {
              summarize_coordinator_state(state);
              for (const auto& command : commands.items())
                apply_committed_command(state, 100, {"id", command});
              import_recovery_snapshot(kTestScope, export_recovery_snapshot(state));
            });
          }};
}

// The file of a counter that sold twice and compacted its log, with entries after the snapshot.
std::string sample_replica_file() {
  TemporaryFolder folder;
  const auto file = folder.path() / "replica";
  {
    mesh::Replica replica(file, mesh::ReplicaIdentity{"authority", 1, 1}, kTestScope);
    replica.campaign_now();
    replica.process_ready();
    replica.propose_command({"seed", command_to_value(Seed{kStock})});
    replica.process_ready();
    replica.compact_log();
    for (const auto& id : {"one", "two"}) {
      replica.propose_command(
          {id, command_to_value(prepare_test_sale(replica.state(), test_call("milk", 1)))});
      replica.process_ready();
    }
  }
  return platform::read_existing_file(file);
}

// A damaged log file is refused, or opens to a state that works; it never stops the program.
Target replica_file() {
  auto folder = std::make_shared<TemporaryFolder>();
  return {{sample_replica_file()}, [folder](std::string_view input) {
            const auto file = folder->path() / "replica";
            for (const auto* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
            platform::write_file(file, input);
            mesh::Replica replica(file, mesh::ReplicaIdentity{"authority", 1, 1}, kTestScope);
            must_succeed([&] { summarize_coordinator_state(replica.state()); });
          }};
}

// Whatever a counter was told, it can start again from its file.
Target consensus_messages() {
  return {
      {record_conversation(false), record_conversation(true)}, [](std::string_view input) {
        TwoCounters counters;
        counters.leader().process_ready();
        for (std::size_t end; (end = input.find(kBetweenMessages)) != std::string_view::npos;) {
          failure_of([&] { counters.deliver(mesh::read_raft_message(std::string(input.substr(0, end)))); });
          input.remove_prefix(end + kBetweenMessages.size());
        }
        for (const std::uint64_t node : {1, 2}) must_succeed([&] { counters.open(node); });
      }};
}

}  // namespace pos::fuzz
