/*
 * Sends requests through libcurl and hands each answer to a sink, first the head and then the body
 * in pieces. stream borrows a handle from the pool, and a Transfer sets it up and runs it; send is
 * the same with a sink that gathers the answer into one response. Only a handle whose transfer
 * succeeded goes back to the pool, with its open connections.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "base/text.h"

namespace pos::net {
namespace {

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

class TextList {
 public:
  // Appending returns the head of the whole list, so the old pointer is released, not freed,
  // before the result is stored.
  void add(const std::string& text) { list_.reset(curl_slist_append(list_.release(), text.c_str())); }
  curl_slist* get() const { return list_.get(); }

 private:
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list_{nullptr, curl_slist_free_all};
};

// One request on one handle.
class Transfer {
 public:
  // Resetting comes first, as it would undo the other settings. The limits come before the peer,
  // because pin narrows the protocols to https. The request and the sink are kept by reference and
  // must outlive the transfer.
  Transfer(CURL* curl, const HttpClientOptions& options, const HttpRequest& request, const ResponseSink& sink)
      : curl_(curl), request_(request), sink_(sink) {
    curl_easy_reset(curl_);
    set_limits(options);
    options.peer ? pin(*options.peer) : trust_system_roots();
    set_request();
    set_callbacks();
  }

  void run() {
    const CURLcode code = curl_easy_perform(curl_);
    // Comes before the code check: a sink that threw also makes libcurl report a write error,
    // which would hide the real cause.
    if (sink_failure_) std::rethrow_exception(sink_failure_);
    if (code != CURLE_OK) throw TransportError(describe(code), sent_);
    // An answer without a body never reaches on_body, so its head is delivered here.
    deliver_head();
  }

 private:
  template <class Value>
  void set(CURLoption option, Value value) {
    const CURLcode code = curl_easy_setopt(curl_, option, value);
    if (code != CURLE_OK) throw TransportError(curl_easy_strerror(code), false);
  }

  // A request's own timeout takes precedence over the client's. Redirects are followed only
  // without a pinned peer, since its route leads every host to one address.
  void set_limits(const HttpClientOptions& options) {
    const auto timeout = request_.timeout.value_or(options.timeout);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    set(CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(timeout.count())));  // 0 would mean "never"
    set(CURLOPT_FOLLOWLOCATION, options.follow_redirects && !options.peer ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, 10L);
  }

  // The file replaces both of the system's: its bundle and its folder of roots.
  void trust_system_roots() {
    const char* roots = std::getenv("SSL_CERT_FILE");
    // Unset or empty, libcurl keeps its default roots.
    if (roots == nullptr || *roots == '\0') return;
    set(CURLOPT_CAINFO, roots);
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }

  // Leaves the peer's certificate as the only root, and the empty proxy also overrides one set in
  // the environment. The blob is copied, so the local variable may go.
  void pin(const PinnedPeer& peer) {
    curl_blob root{const_cast<char*>(peer.certificate_pem.data()), peer.certificate_pem.size(),
                   CURL_BLOB_COPY};
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_CAINFO_BLOB, &root);
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_PROXY, "");
    route_.add("::" + peer.address + ":");
    set(CURLOPT_CONNECT_TO, route_.get());
  }

  void set_request() {
    set(CURLOPT_URL, request_.url.c_str());
    // A POST without a body sends an empty one. libcurl does not copy the bytes, so the request's
    // body must stay unchanged until the transfer ends.
    if (request_.body || request_.method == "POST") {
      const std::string_view body = request_.body ? std::string_view(*request_.body) : "";
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      set(CURLOPT_POSTFIELDS, body.data());
    }
    // Setting a body makes libcurl send a POST, so any other method must then be named, even GET.
    // A GET without a body is the default and needs nothing.
    if (request_.method != "POST" && (request_.method != "GET" || request_.body)) {
      set(CURLOPT_CUSTOMREQUEST, request_.method.c_str());
    }
    // Without a value this removes the header, which libcurl may otherwise add to a large body
    // before waiting for the server's consent.
    headers_.add("Expect:");
    for (const auto& [name, value] : request_.headers) {
      const std::string line = name + ": " + value;
      // A line break would start another header.
      if (line.find_first_of("\r\n") != std::string::npos) {
        throw TransportError("invalid value for the header " + name, false);
      }
      headers_.add(line);
    }
    set(CURLOPT_HTTPHEADER, headers_.get());
  }

  void set_callbacks() {
    set(CURLOPT_ERRORBUFFER, error_text_.data());
    set(CURLOPT_PREREQDATA, this);
    set(CURLOPT_PREREQFUNCTION, &Transfer::before_sending);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_HEADERFUNCTION, &Transfer::on_header_line);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    set(CURLOPT_NOPROGRESS, 0L);
  }

  static int on_progress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Anything but zero ends the transfer, so a stop request takes effect at the next progress
    // call.
    return static_cast<Transfer*>(data)->request_.stop.stop_requested() ? 1 : 0;
  }

  // libcurl sends a request again when a reused connection closes unanswered. The server may have acted on
  // the first copy, so only a GET is let through twice.
  static int before_sending(void* data, char*, char*, int, int) {
    auto& self = *static_cast<Transfer*>(data);
    // A POST sets the flag on its first sending, and the first header line clears it. If the flag
    // is still set at a second sending, no answer came between, and the copy is stopped; after a
    // redirect it is clear.
    if (self.awaiting_answer_ && self.request_.method != "GET") return CURL_PREREQFUNC_ABORT;
    self.sent_ = self.awaiting_answer_ = true;
    return CURL_PREREQFUNC_OK;
  }

  static std::size_t on_header_line(char*, std::size_t, std::size_t size, void* data) {
    static_cast<Transfer*>(data)->awaiting_answer_ = false;
    return size;
  }

  static std::size_t on_body(char* bytes, std::size_t, std::size_t size, void* data) {
    auto& self = *static_cast<Transfer*>(data);
    try {
      self.deliver_head();
      if (self.sink_.on_body) self.sink_.on_body({bytes, size});
      return size;
    } catch (...) {
      // An exception must not pass through libcurl's C code, so it is kept for run to throw again.
      self.sink_failure_ = std::current_exception();
      return CURL_WRITEFUNC_ERROR;
    }
  }

  void deliver_head() {
    // Called for each piece of the body and once more at the end, but only the first call gets
    // past this.
    if (std::exchange(head_delivered_, true) || !sink_.on_head) return;
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);

    HttpResponse head;
    head.status = static_cast<int>(status);
    // libcurl gives -1 when the length is unknown, and the field then stays empty.
    if (length >= 0) head.content_length = static_cast<std::uint64_t>(length);
    // The -1 selects the last request, so after redirects only the final answer's headers are
    // read.
    for (curl_header* header = nullptr; (header = curl_easy_nextheader(curl_, CURLH_HEADER, -1, header));) {
      head.headers.emplace(ascii_lower(header->name), header->value);
    }
    sink_.on_head(head);
  }

  std::string describe(CURLcode code) const {
    // Both a stop request and a refused second sending end with this code.
    if (code == CURLE_ABORTED_BY_CALLBACK) return "connection closed before an answer arrived";
    return error_text_[0] != '\0' ? error_text_.data() : curl_easy_strerror(code);
  }

  CURL* curl_;
  const HttpRequest& request_;
  const ResponseSink& sink_;
  TextList headers_;
  TextList route_;
  std::array<char, CURL_ERROR_SIZE> error_text_{};
  std::exception_ptr sink_failure_;
  // Goes out with a TransportError, to tell a request that may have reached the server from one
  // that did not.
  bool sent_ = false;
  bool awaiting_answer_ = false;
  bool head_delivered_ = false;
};

}  // namespace

// Idle handles with their open connections. A handle serves one thread at a time.
class HttpClient::HandlePool {
 public:
  Handle take() {
    // Runs once, on the first call, even when several threads arrive together. Its result is kept,
    // so after a failed start each call for a new handle throws.
    static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::lock_guard lock(mutex_);
    if (idle_.empty()) {
      Handle fresh(started == CURLE_OK ? curl_easy_init() : nullptr, curl_easy_cleanup);
      if (!fresh) throw TransportError("the HTTP client could not be started", false);
      return fresh;
    }
    Handle handle = std::move(idle_.back());
    idle_.pop_back();
    return handle;
  }

  void give_back(Handle handle) {
    // Drops the options that point into the finished transfer but keeps the open connections.
    curl_easy_reset(handle.get());
    const std::lock_guard lock(mutex_);
    // When four are idle already, the handle is closed with its connections on return.
    if (idle_.size() < kMaxIdle) idle_.push_back(std::move(handle));
  }

 private:
  static constexpr std::size_t kMaxIdle = 4;

  std::mutex mutex_;
  std::vector<Handle> idle_;
};

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), pool_(std::make_unique<HandlePool>()) {}

// Defined here because HandlePool is an incomplete type in places that see only its declaration.
HttpClient::~HttpClient() = default;

HttpResponse HttpClient::send(const HttpRequest& request) const {
  HttpResponse response;
  const auto check_size = [this](std::uint64_t size) {
    if (options_.max_body_bytes && size > *options_.max_body_bytes) throw BodyTooLarge();
  };
  const auto keep_head = [&](const HttpResponse& head) {
    // Refuses an answer by its declared length before any of its body is stored.
    check_size(head.content_length.value_or(0));
    response = head;
  };
  const auto keep_body = [&](std::string_view bytes) {
    // Catches a body whose length was not declared: with a limit of 100 and 90 bytes held, a piece
    // of 20 is refused before it is appended.
    check_size(response.body.size() + bytes.size());
    response.body += bytes;
  };
  stream(request, {keep_head, keep_body});
  return response;
}

void HttpClient::stream(const HttpRequest& request, const ResponseSink& sink) const {
  Handle handle = pool_->take();
  // Declared after the handle and so destroyed before it, which is why a failure has to close the
  // handle explicitly below.
  Transfer transfer(handle.get(), options_, request, sink);
  try {
    transfer.run();
  } catch (...) {
    handle.reset();  // while the transfer, which it still points to, exists
    throw;
  }
  pool_->give_back(std::move(handle));
}

}  // namespace pos::net
