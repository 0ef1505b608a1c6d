#include "net/mdns.h"

#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-core/core.h>
#include <avahi-core/log.h>
#include <avahi-core/publish.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "base/error.h"
#include "net/interfaces.h"
#include "net/mdns_browser.h"
#include "net/mdns_packet.h"

namespace pos::net {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kScanInterval{5};
constexpr int kPollMilliseconds = 2500;
// The library caches every record it hears, up to this many an interface, and then no more until they expire.
// Made-up adverts may live for hours, so the browsing starts afresh when its cache is nearly full, and the
// services sought are heard again within a second or two; the announcing keeps no cache, so a flood never
// withdraws what this PC announces.
constexpr unsigned kCacheEntries = 4096;
constexpr unsigned kCacheEntriesToStartAfresh = kCacheEntries * 3 / 4;
// A flood can fill the cache within a second, and until then the browsing hears nothing new.
constexpr std::chrono::milliseconds kCacheCheckInterval{500};

// Packets a second that the announcing server handles at most.
constexpr AvahiUsec kRateLimitInterval = 1'000'000;
constexpr unsigned kRateLimitBurst = 100;

using Server = std::unique_ptr<AvahiServer, decltype(&avahi_server_free)>;

std::string without_domain(const std::string& service_type) {
  return service_type.substr(0, service_type.rfind(".local"));
}

// Addresses are published by hand: the library's own come with reverse records, which collide with those of
// any other responder on this PC.
void configure(AvahiServerConfig& config, const std::optional<Announcement>& announcement) {
  config.use_ipv6 = 0;
  config.publish_addresses = 0;
  config.publish_hinfo = 0;
  config.publish_workstation = 0;
  config.publish_domain = 0;
  config.enable_wide_area = 0;
  config.disable_publishing = announcement ? 0 : 1;
  config.n_cache_entries_max = announcement ? 0 : kCacheEntries;
  config.host_name = avahi_strdup(announcement ? announcement->instance.c_str() : "brimvale-browser");
  if (announcement) {
    // Questions from another port than the mDNS port are answered to their sender, whose address anyone can
    // put on them, so the library answers no more than a shop's counters ever ask for.
    config.ratelimit_interval = kRateLimitInterval;
    config.ratelimit_burst = kRateLimitBurst;
  }
  if (!confined_to_loopback()) return;
  config.allow_interfaces = avahi_string_list_new("lo", nullptr);
}

// Every interface's cached records, and a few lines more.
unsigned cached_records(AvahiServer* server) {
  unsigned lines = 0;
  avahi_server_dump(
      server, [](const char*, void* count) { ++*static_cast<unsigned*>(count); }, &lines);
  return lines;
}

}  // namespace

// One server of the library announces, another browses, both driven by one thread.
class Mdns::Responder {
 public:
  Responder(const std::string& service_type, std::optional<Announcement> announcement,
            std::optional<AdvertInterest> interest)
      : service_type_(without_domain(service_type)),
        announcement_(std::move(announcement)),
        packets_(PacketInterest(service_type, announcement_, interest)) {
    static std::once_flag silenced;
    std::call_once(silenced, [] { avahi_set_log_function([](AvahiLogLevel, const char*) {}); });
    if (!poll_) throw Error("LAN discovery failed");
    avahi_simple_poll_set_func(poll_.get(), PacketFilter::poll, &packets_);
    if (announcement_) {
      announcer_ = open_server(announcement_);
      if (const int failure = publish(); failure < 0) throw Error(avahi_strerror(failure));
    }
    if (interest) {
      browser_.emplace(std::move(*interest));
      browsing_ = open_server(std::nullopt);
      browser_->start(browsing_.get(), service_type_);
    }
    thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
  }

  std::vector<Advert> adverts() const { return browser_ ? browser_->adverts() : std::vector<Advert>(); }
  void ask_to_browse_afresh() {
    afresh_asked_ = true;
    avahi_simple_poll_wakeup(poll_.get());
  }

  std::vector<Advert> adverts_named(const std::string& instance) const {
    return browser_ ? browser_->adverts_named(instance) : std::vector<Advert>();
  }

 private:
  Server open_server(const std::optional<Announcement>& announcement) {
    packets_.forget_sockets();
    AvahiServerConfig config;
    avahi_server_config_init(&config);
    configure(config, announcement);
    int failure = 0;
    // The library opens its sockets as the server is made, and they are told from the others by being new.
    static std::mutex opening;
    const std::lock_guard lock(opening);
    const auto before = announcement ? open_mdns_sockets() : std::set<int>();
    Server server(avahi_server_new(avahi_simple_poll_get(poll_.get()), &config, nullptr, nullptr, &failure),
                  avahi_server_free);
    avahi_server_config_free(&config);
    if (!server) throw Error(avahi_strerror(failure));
    if (announcement) {
      for (const int fd : open_mdns_sockets()) {
        if (!before.contains(fd)) drop_others_adverts(fd, service_type_ + ".local.", announcement->instance);
      }
    }
    return server;
  }

  void run(const std::stop_token& stop) {
    const std::stop_callback wake(stop, [this] { avahi_simple_poll_wakeup(poll_.get()); });
    auto next_scan = Clock::now() + kScanInterval;
    auto next_cache_check = Clock::now() + kCacheCheckInterval;
    while (!stop.stop_requested() && avahi_simple_poll_iterate(poll_.get(), kPollMilliseconds) == 0) {
      const auto now = Clock::now();
      if (browser_ && now >= next_cache_check) {
        next_cache_check = now + kCacheCheckInterval;
        if (afresh_asked_.exchange(false) || !browsing_ || is_cache_nearly_full()) browse_afresh();
      }
      if (!std::exchange(collided_, false) && now < next_scan) continue;
      next_scan = now + kScanInterval;
      if (announcement_ && (!is_published() || local_addresses() != published_addresses_)) publish();
    }
  }

  // Counting the cached records walks through them all, so they are counted only once the records heard
  // since the last count could have filled the cache.
  bool is_cache_nearly_full() {
    const auto heard = packets_.records_let_in();
    if (cached_at_count_ + (heard - heard_at_count_) < kCacheEntriesToStartAfresh) return false;
    cached_at_count_ = cached_records(browsing_.get());
    heard_at_count_ = heard;
    return cached_at_count_ >= kCacheEntriesToStartAfresh;
  }

  // A failure leaves no server, and is tried again at the next scan.
  void browse_afresh() {
    cached_at_count_ = 0;
    heard_at_count_ = packets_.records_let_in();
    browser_->forget();
    browsing_.reset();
    packets_.forget_sockets();
    try {
      browsing_ = open_server(std::nullopt);
      browser_->start(browsing_.get(), service_type_);
    } catch (const Error&) {
      browser_->forget();
      browsing_.reset();
    }
  }

  // Anyone can send a record that collides with ours, and counters that do not hear us again soon forget us,
  // so the announcement is made again at once rather than at the next scan.
  static void on_group_state(AvahiServer*, AvahiSEntryGroup*, AvahiEntryGroupState state, void* data) {
    if (state == AVAHI_ENTRY_GROUP_COLLISION) static_cast<Responder*>(data)->collided_ = true;
  }

  // False also after a name collision, which lasts while the responder of an earlier run still answers.
  bool is_published() const {
    const int state = avahi_s_entry_group_get_state(group_);
    return state == AVAHI_ENTRY_GROUP_ESTABLISHED || state == AVAHI_ENTRY_GROUP_REGISTERING;
  }

  // Replaces what is announced. Returns the library's error code.
  int publish() {
    if (group_ == nullptr) group_ = avahi_s_entry_group_new(announcer_.get(), on_group_state, this);
    if (group_ == nullptr) return AVAHI_ERR_NO_MEMORY;
    avahi_s_entry_group_reset(group_);

    const std::string host = announcement_->instance + ".local";
    published_addresses_ = local_addresses();
    for (const auto& local : published_addresses_) {
      AvahiAddress address;
      if (avahi_address_parse(local.address.c_str(), AVAHI_PROTO_INET, &address) == nullptr) continue;
      avahi_server_add_address(announcer_.get(), group_, local.index, AVAHI_PROTO_INET,
                               AVAHI_PUBLISH_NO_REVERSE, host.c_str(), &address);
    }
    const int failure = add_service(host);
    return failure < 0 ? failure : avahi_s_entry_group_commit(group_);
  }

  int add_service(const std::string& host) {
    AvahiStringList* txt = nullptr;
    for (const auto& [key, value] : announcement_->properties) {
      txt = avahi_string_list_add_pair(txt, key.c_str(), value.c_str());
    }
    const int failure = avahi_server_add_service_strlst(
        announcer_.get(), group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags{},
        announcement_->instance.c_str(), service_type_.c_str(), "local", host.c_str(), announcement_->port,
        txt);
    avahi_string_list_free(txt);
    return failure;
  }

  std::string service_type_;
  std::optional<Announcement> announcement_;
  PacketFilter packets_;  // which packets the library hears at all
  std::vector<InterfaceAddress> published_addresses_;
  std::optional<MdnsBrowser> browser_;
  std::unique_ptr<AvahiSimplePoll, decltype(&avahi_simple_poll_free)> poll_{avahi_simple_poll_new(),
                                                                            avahi_simple_poll_free};
  Server announcer_{nullptr, avahi_server_free};
  Server browsing_{nullptr, avahi_server_free};
  AvahiSEntryGroup* group_ = nullptr;  // the announcer's
  bool collided_ = false;              // since the last publishing; only the responder's thread touches it
  std::atomic<bool> afresh_asked_ = false;
  std::uint64_t cached_at_count_ = 0;  // by the browsing's last count, or none since it started afresh
  std::uint64_t heard_at_count_ = 0;   // records let in by then
  std::jthread thread_;
};

Mdns::Mdns(const std::string& service_type, std::optional<Announcement> announcement,
           std::optional<AdvertInterest> interest)
    : responder_(std::make_unique<Responder>(service_type, std::move(announcement), std::move(interest))) {}

Mdns::~Mdns() = default;

std::vector<Advert> Mdns::adverts() const {
  return responder_->adverts();
}

std::vector<Advert> Mdns::adverts_named(const std::string& instance) const {
  return responder_->adverts_named(instance);
}

void Mdns::browse_afresh() {
  responder_->ask_to_browse_afresh();
}

}  // namespace pos::net
