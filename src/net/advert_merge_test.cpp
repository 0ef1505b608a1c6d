/*
 * Checks the order, the limit and the removal of duplicates when adverts are folded, merged and
 * carried over. The helpers build short adverts and reduce results to ports and addresses, which
 * are then compared in order.
 */
#include "net/advert_merge.h"

#include <gtest/gtest.h>

namespace pos::net {
namespace {

Advert heard(const std::string& instance, std::uint16_t port, std::vector<std::string> addresses) {
  return {instance, port, std::move(addresses), {}};
}

std::vector<std::pair<std::uint16_t, std::vector<std::string>>> ports_and_addresses(
    const std::vector<Advert>& adverts) {
  std::vector<std::pair<std::uint16_t, std::vector<std::string>>> found;
  for (const auto& advert : adverts) found.emplace_back(advert.port, advert.addresses);
  return found;
}

TEST(AdvertMerge, KeepsTheNewestAddressFirstAndAFewBeforeItUntilThePortChanges) {
  std::optional<Advert> kept;
  for (const auto* address : {"10.0.0.1", "10.0.0.2", "10.0.0.1", "10.0.0.3", "10.0.0.4", "10.0.0.5"})
    kept = fold_resolution(kept, heard("c-2", 4100, {address}));
  EXPECT_EQ(kept->addresses, (std::vector<std::string>{"10.0.0.5", "10.0.0.4", "10.0.0.3", "10.0.0.1"}));
  EXPECT_EQ(fold_resolution(kept, heard("c-2", 4200, {"10.0.0.6"})).addresses,
            std::vector<std::string>{"10.0.0.6"});
}

// A counter restarted on a new port is heard on one interface before the others.
TEST(AdvertMerge, ListsEachInstanceAndPortOnceWhateverTheOrderOfItsInterfaces) {
  const auto merged = merge_interfaces({heard("c-2", 4100, {"192.168.1.2"}), heard("c-2", 4200, {"10.0.0.2"}),
                                        heard("c-2", 4100, {"172.16.0.2", "192.168.1.2"}),
                                        heard("c-3", 4100, {"192.168.1.3"})});
  EXPECT_EQ(ports_and_addresses(merged),
            (std::vector<std::pair<std::uint16_t, std::vector<std::string>>>{
                {4100, {"192.168.1.2", "172.16.0.2"}}, {4200, {"10.0.0.2"}}, {4100, {"192.168.1.3"}}}));
}

TEST(AdvertMerge, CarriesOverOnlyWhatIsNotHeardNow) {
  auto adverts = merge_interfaces({heard("c-2", 4100, {"192.168.1.2"})});
  add_carried(adverts, {heard("c-2", 4000, {"192.168.1.9"}), heard("c-3", 4100, {"192.168.1.3"})});
  // The carried c-2 is left out even though its port, 4000, differs from the one heard now.
  EXPECT_EQ(ports_and_addresses(adverts), (std::vector<std::pair<std::uint16_t, std::vector<std::string>>>{
                                              {4100, {"192.168.1.2"}}, {4100, {"192.168.1.3"}}}));
}

}  // namespace
}  // namespace pos::net
