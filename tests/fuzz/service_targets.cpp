// What another PC on the shop's network can send to the two services.
#include "activity/testing.h"
#include "base/bytes.h"
#include "coordinator/store.h"
#include "coordinator/testing.h"
#include "lan/binding.h"
#include "lan/pairing.h"
#include "lan/pairing_guard.h"
#include "lan/router.h"
#include "mesh/sale_request.h"
#include "net/json_server.h"
#include "net/testing.h"
#include "target.h"

namespace pos::fuzz {
namespace {

using namespace coordinator;

const std::vector<StockRow> kStock{{"a", "", 1'000'000}};

// The test shop under the test authority's names, which are the same at every start.
std::shared_ptr<activity::TestShop> open_shop() {
  auto shop = std::make_shared<activity::TestShop>();
  // Foreign keys go off first, since ids are renamed one table at a time and references would not
  // match in between. register-2 is there for the group_request seed that pairs a device with it.
  shop->db.execute(
      "PRAGMA foreign_keys=OFF; UPDATE auth_session SET merchant_id='merchant';"
      "UPDATE store_settings SET merchant_id='merchant',store_id='store';"
      "UPDATE pharmacy_config SET merchant_id='merchant',store_id='store';"
      "UPDATE device_sync_state SET store_id='store'; UPDATE inventory SET store_id='store';"
      "UPDATE registers SET id='register-1',store_id='store';"
      "INSERT INTO registers(id,store_id,name) VALUES('register-2','store','Back')");
  return shop;
}

}  // namespace

// One server, started once, takes the raw bytes of each input over TLS and echoes the JSON bodies
// it accepts. The lambda shares its ownership, so the server lives until main's exit handler
// empties `target`.
Target http_request() {
  ::setenv("BRIMVALE_NETWORK", "loopback", 1);
  const net::JsonService echo{.invalid_request_text = "Invalid",
                              .too_large_text = "Too large",
                              .max_body_bytes = 1024,
                              .handle = [](const net::RequestHead&, const Json& body) { return body; }};
  const auto server = std::make_shared<net::JsonServer>(net::generate_self_signed("shop.local"), echo);
  const std::string head = "POST /sale HTTP/1.1\r\nHost: shop.local\r\nAuthorization: Bearer x\r\n";
  // The first seed holds two requests in one stream; its Content-Length of 13 is the exact length
  // of {"a":[1,2.5]}. The second sends its body in chunks.
  return {{head + "Content-Length: 13\r\n\r\n{\"a\":[1,2.5]}" + head + "Content-Length: 2\r\n\r\n{}",
           head + "Origin: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"},
          [server](std::string_view input) { net::exchange_over_tls(server->port(), input); }};
}

// Sets up the shop and its registered device once, then routes each input's path, token and body
// directly, without HTTP. All inputs share the one database.
Target group_request() {
  const auto shop = open_shop();
  const lan::LanConfig host{.role = "host", .scope = kTestScope, .device_id = "device-1", .token = "token"};
  init_coordinator_store(shop->db, kTestScope);
  lan::init_lan_tables(shop->db);
  seed_authority_stock(shop->db, kTestScope, kStock);
  register_coordinator_device(shop->db, test_principal());
  lan::store_token(shop->db, host.device_id, host.token);
  lan::store_lan_config(shop->db, host);

  const auto request = [](const char* path, const Json& body) {
    return Json::object({{"path", path}, {"token", "token"}, {"body", body}}).dump();
  };
  return {
      {request("/sale", to_json(test_call("a", 2))), request("/stock", {}),
       request("/pair", to_json(lan::PairRequest{"code", "device-2", "register-2", kTestScope}))},
      [shop, host](std::string_view input) {
        // Rows left by earlier inputs could change the answer to this one, and a finding would
        // then not repeat from its own input.
        shop->db.execute(
            "DELETE FROM coordinator_claims; DELETE FROM coordinator_outbox; DELETE FROM coordinator_requests");
        // Renewed for each input, because fuzzing may last longer than the 600 seconds. The
        // invitation is stored under the code's hash, while the /pair seed sends the plain code.
        const auto expires = shop->db.value<std::int64_t>("SELECT unixepoch()+600");
        shop->db.run("REPLACE INTO lan_invitations VALUES(?1,?2,0)", sha256_hex("code"), expires);
        lan::note_open_invitation(sha256_hex("code"), expires);
        const auto call = Json::parse(input);
        lan::route_coordinator_request(shop->state, host, call["path"].text(), call["token"].text(),
                                       call["body"]);
      }};
}

Target pairing_code() {
  const lan::Invitation invitation{kTestScope, net::generate_self_signed("shop.local").certificate_pem,
                                   "code"};
  return {{to_json_text(invitation), base64_encode(to_json_text(invitation))}, [](std::string_view input) {
            // Input that starts with a brace is encoded here, so JSON mutations reach the
            // invitation's fields; other input goes to the reader as it is.
            const auto code = input.starts_with('{') ? base64_encode(input) : std::string(input);
            net::check_certificate(lan::read_invitation(code).certificate);
          }};
}

// A sale that the leader lets into the log must be applied without a fault.
Target mesh_sale() {
  const mesh::CounterSaleRequest request{test_call("a", 2), "1", "cashier", true};
  return {{to_json_text(request)}, [shop = open_shop()](std::string_view input) {
            const auto body = Json::parse(input);
            // New for each input, so no sale is applied on top of an earlier one; the shop is
            // shared by all inputs.
            TestAuthority authority(kStock);
            // Left outside must_succeed, as a sale may be refused here. Afterwards an Error is a
            // finding, and so is an outcome that holds no Sale, because std::get then throws
            // bad_variant_access.
            const auto outcome = mesh::check_submitted_sale(authority.state, shop->db, body);
            must_succeed([&] { authority.apply(std::get<Sale>(outcome)); });
          }};
}

}  // namespace pos::fuzz
