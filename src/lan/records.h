// The records of a counter group: counters that sell from the stock of one coordinator PC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "coordinator/records.h"

namespace pos::lan {

// This PC's binding to its coordinator, which may be itself.
struct LanConfig {
  std::string role;  // "host" or "peer"
  coordinator::Scope scope;
  std::string certificate;                 // the coordinator's; a counter trusts no other
  std::optional<std::string> private_key;  // on the coordinator only
  std::string device_id;
  std::string register_id;
  std::string token;  // the coordinator issues one to itself too, so that its own sales pass the same checks

  bool is_host() const { return role == "host"; }

  static constexpr auto json() {
    return record("Config", field("role", &LanConfig::role), field("scope", &LanConfig::scope),
                  field("certificate", &LanConfig::certificate), field("privateKey", &LanConfig::private_key),
                  field("deviceId", &LanConfig::device_id), field("registerId", &LanConfig::register_id),
                  field("token", &LanConfig::token));
  }
};

// The pairing code is the base64 of its text.
struct Invitation {
  coordinator::Scope scope;
  std::string certificate;
  std::string code;

  static constexpr auto json() {
    return record("Invitation", field("scope", &Invitation::scope),
                  field("certificate", &Invitation::certificate), field("code", &Invitation::code));
  }
};

struct PairRequest {
  std::string code;
  std::string device_id;
  std::string register_id;
  coordinator::Scope scope;

  static constexpr auto json() {
    return record("PairRequest", field("code", &PairRequest::code),
                  field("deviceId", &PairRequest::device_id), field("registerId", &PairRequest::register_id),
                  field("scope", &PairRequest::scope));
  }
};

struct LanStatus {
  std::string role = "standalone";
  std::optional<std::string> authority_id;
  std::int64_t pending = 0;    // sales that the cloud has not acknowledged
  std::int64_t conflicts = 0;  // sales that it refused
  std::int64_t devices = 0;

  static constexpr auto json() {
    return record("LanStatus", field("role", &LanStatus::role),
                  field("authorityId", &LanStatus::authority_id), field("pending", &LanStatus::pending),
                  field("conflicts", &LanStatus::conflicts), field("devices", &LanStatus::devices));
  }
};

}  // namespace pos::lan
