/*
 * Posts one request to the coordinator and works out what a failure says about it. A call object
 * lives for that one request: it gathers endpoints, tries them in turn until one answers, and
 * hands the answer to the response reader. Transport failures are remembered across attempts, so
 * that a later refusal cannot hide an earlier request that may have arrived.
 */
#include "lan/client.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "coordinator/wire.h"
#include "lan/connections.h"
#include "lan/discovery.h"
#include "pricing/refusal.h"

namespace pos::lan {
namespace {

using namespace std::chrono_literals;

// A new pass starts only while kLastPass has not gone by, and no attempt starts after
// kLastAttempt. A pass that ends at 3.9 s is followed by another, whose attempts may start until 5
// s; the client's own 5 s timeout then makes about ten.
constexpr auto kLastPass = 4s;
constexpr auto kLastAttempt = 5s;
constexpr auto kPause = 150ms;

Json without_invitation_code(Json body) {
  if (body.contains("code")) body.set("code", "[REDACTED]");
  return body;
}

class CoordinatorCall {
 public:
  CoordinatorCall(const AppState& app, const LanConfig& config, std::string_view path, const Json& body)
      : app_(app),
        config_(config),
        path_(path),
        body_(body),
        trace_(log_api_request("LAN POST", path, without_invitation_code(body))) {}

  Json run() {
    try {
      return coordinator::read_counter_response(find_and_post(), trace_, "Coordinator rejected the request");
    } catch (const pricing::SaleRefusal&) {
      // A final refusal stands even after an unanswered attempt.
      throw;
    } catch (const JsonError& unreadable) {
      // An answer came but cannot be read, so it does not show whether the request was carried
      // out.
      throw OutcomeUnknown(unreadable.text());
    } catch (const Error& failure) {
      // Also for a refusal such as "busy": what keeps it busy may be the unanswered attempt.
      if (went_unanswered_) throw OutcomeUnknown(failure.text());
      throw;
    }
  }

 private:
  net::HttpResponse find_and_post() {
    for (const Stopwatch started;; std::this_thread::sleep_for(kPause)) {
      // Gathered anew in each pass, since adverts may arrive during the call. With no endpoint the
      // loop is skipped, and the check after it ends the call with the first text of failure_.
      for (const auto& endpoint : endpoints_to_try()) {
        require(started.elapsed() <= kLastAttempt, failure_);
        if (auto response = attempt(endpoint)) return std::move(*response);
      }
      require(started.elapsed() <= kLastPass, failure_);
    }
  }

  // The endpoint that last presented the certificate first: an advert, which anyone can send, only adds
  // endpoints to try.
  std::vector<Endpoint> endpoints_to_try() const {
    std::vector<Endpoint> endpoints;
    if (auto proven = last_proven_endpoint(app_, config_.certificate))
      endpoints.push_back(std::move(*proven));
    for (const auto& advert : find_coordinator_adverts(config_.scope)) {
      for (const auto& address : advert.addresses) {
        Endpoint endpoint{address, advert.port};
        if (std::ranges::count(endpoints, endpoint) == 0) endpoints.push_back(std::move(endpoint));
      }
    }
    return endpoints;
  }

  std::optional<net::HttpResponse> attempt(const Endpoint& endpoint) {
    const auto client = coordinator_client(config_.certificate, endpoint.address);
    try {
      auto response = client->send(coordinator::counter_request(config_.scope.authority_id, endpoint.port,
                                                                path_, config_.token, body_));
      remember_proven_endpoint(app_, config_.certificate,
                               endpoint);  // only the pinned certificate gets an answer
      return response;
    } catch (const net::TransportError& error) {
      log_api_error(trace_, "lan-network");
      failure_ = std::string("Coordinator unavailable or certificate could not be verified: ") + error.what();
      // Stays set: if one endpoint times out after delivery and the next refuses the connection,
      // the outcome is still unknown.
      went_unanswered_ = went_unanswered_ || error.may_have_been_delivered();
      return std::nullopt;
    }
  }

  const AppState& app_;
  const LanConfig& config_;
  std::string_view path_;
  const Json& body_;
  std::optional<ApiTrace> trace_;
  std::string failure_ = "Coordinator not found. Keep its POS running on the same LAN.";
  bool went_unanswered_ = false;
};

}  // namespace

Json post_to_coordinator(const AppState& app, const LanConfig& config, std::string_view path,
                         const Json& body) {
  return CoordinatorCall(app, config, path, body).run();
}

}  // namespace pos::lan
