#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace pos::api {

// A failed request to the cloud. Its text is part of the interface: the page steers by its first words.
class ApiError : public Error {
 public:
  // No answer at all.
  static ApiError network(std::string_view cause);
  // A JSON answer with a failing status.
  static ApiError http(int status, std::string_view message);
  // The same, with the message (and the code and details, if there are any) taken from the answer.
  static ApiError from_reply(int status, const Json& body);
  // An answer that is not JSON, or not of the expected shape.
  static ApiError decode(std::string_view cause);

  bool is_network() const { return kind_ == Kind::kNetwork; }
  bool is_http() const { return kind_ == Kind::kHttp; }
  // The cloud has judged the request itself; a later try is unlikely to fare better.
  bool is_refusal() const {
    return status_ >= 400 && status_ <= 499 && status_ != 401 && status_ != 408 && status_ != 429;
  }
  // The cloud objects to what was sent, and not to the sender or the moment.
  bool refuses_document() const { return status_ == 400 || status_ == 409 || status_ == 422; }
  // The HTTP status; 0 unless `is_http`.
  int status() const { return status_; }
  // The server's message or the cause, without the leading words.
  const std::string& message() const { return message_; }

 private:
  enum class Kind { kNetwork, kHttp, kDecode };

  ApiError(Kind kind, int status, const std::string& lead, std::string_view message)
      : Error(lead + std::string(message)), kind_(kind), status_(status), message_(message) {}

  Kind kind_;
  int status_;
  std::string message_;
};

}  // namespace pos::api
