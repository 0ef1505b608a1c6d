/*
 * Turns failed cloud calls into errors with a fixed lead such as "API error 409: ". A coded or
 * detailed answer follows it as JSON text, any other as its plain message.
 */
#include "api/api_error.h"

#include "base/uuid.h"

namespace pos::api {
namespace {

// Activity delivery resumes from these two members.
void copy_sequence_conflict(const Json& body, Json& structured) {
  // Each member is copied only if usable: a sequence below 1 or an id that is not a UUID is left
  // out.
  if (body["expectedSequence"].as_int() >= 1) structured.set("expectedSequence", body["expectedSequence"]);
  if (is_uuid(body["sessionId"].text())) structured.set("sessionId", body["sessionId"]);
}

}  // namespace

ApiError ApiError::network(std::string_view cause) {
  return {Kind::kNetwork, 0, "Network error: ", cause};
}

ApiError ApiError::http(int status, std::string_view message) {
  return {Kind::kHttp, status, "API error " + std::to_string(status) + ": ", message};
}

ApiError ApiError::decode(std::string_view cause) {
  return {Kind::kDecode, 0, "API response error: ", cause};
}

ApiError ApiError::from_reply(int status, const Json& body) {
  // Falls through on anything but a string, while an empty message is kept.
  const auto message =
      body["message"].as_string().value_or(body["error"].as_string().value_or("Request failed"));
  const auto& code = body["code"].text();
  // "items" wins over "details" whenever it is present, even as null.
  const auto* details = body.contains("items") ? body.find("items") : body.find("details");
  if (code.empty() && !details) return http(status, message);

  auto structured =
      Json::object({{"code", code}, {"details", details ? *details : Json()}, {"message", message}});
  if (code == "CASHIER_ACTIVITY_SEQUENCE_CONFLICT") copy_sequence_conflict(body, structured);
  return http(status, structured.dump());
}

}  // namespace pos::api
