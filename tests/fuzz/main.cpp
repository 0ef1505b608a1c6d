// libFuzzer's entry points. FUZZ_TARGET chooses the target; without it, their names are printed.
//
//   FUZZ_TARGET=manifest brimvale-fuzz CORPUS_FOLDER    fuzzes
//   FUZZ_TARGET=manifest brimvale-fuzz FILE             repeats a finding
#include <csignal>
#include <iostream>

#include "base/bytes.h"
#include "platform/files.h"
#include "platform/system.h"
#include "target.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace pos::fuzz {
namespace {

const std::map<std::string, Target (*)()> kTargets = {{"http_request", http_request},
                                                      {"group_request", group_request},
                                                      {"pairing_code", pairing_code},
                                                      {"mesh_sale", mesh_sale},
                                                      {"log_commands", log_commands},
                                                      {"snapshot", snapshot},
                                                      {"consensus_messages", consensus_messages},
                                                      {"replica_file", replica_file},
                                                      {"cloud_booking", cloud_booking},
                                                      {"stock_pages", stock_pages},
                                                      {"advert_merge", advert_merge},
                                                      {"manifest", manifest},
                                                      {"signature", signature}};

Target target;

std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// libFuzzer's alarm keeps this flag, and so stays off the Raft library's small stacks.
void take_alarms_on_the_signal_stack() {
  struct sigaction action {};
  action.sa_flags = SA_ONSTACK;
  ::sigaction(SIGALRM, &action, nullptr);
}

}  // namespace

void must_succeed(const std::function<void()>& step) {
  try {
    step();
  } catch (const Error& error) {
    throw std::logic_error(error.what());
  }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const auto name = platform::environment_variable("FUZZ_TARGET");
  if (!name) {
    for (const auto& entry : kTargets) std::cout << entry.first << std::endl;
    std::exit(0);
  }
  std::signal(SIGPIPE, SIG_IGN);
  take_alarms_on_the_signal_stack();
  target = kTargets.at(*name)();
  std::atexit([] { target = {}; });  // its threads must end before OpenSSL's own clean-up
  const std::filesystem::path corpus = (*argv)[*argc - 1];
  if (!std::filesystem::is_directory(corpus)) return 0;
  for (const auto& seed : target.seeds) platform::write_file(corpus / sha256_hex(seed), seed);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    target.run(text_of(data, size));
  } catch (const Error&) {
    // Refused, as it may be.
  }
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned seed) {
  auto value = seed % 8 == 0 ? std::nullopt : Json::try_parse(text_of(data, size));
  if (!value) return LLVMFuzzerMutate(data, size, max_size);
  mutate_json(*value, seed);
  std::string text = value->dump();
  // No value can hold half of a surrogate pair, so only the text can carry one to the reader.
  if (const auto quote = text.find('"'); seed % 13 == 1 && quote != std::string::npos)
    text.insert(quote + 1, seed % 2 == 0 ? "\\ud800" : "\\udc00");
  return text.copy(reinterpret_cast<char*>(data), max_size);
}

}  // namespace pos::fuzz
