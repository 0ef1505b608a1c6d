/*
 * Pins down the text and JSON forms of the group's records, since stored bindings, pairing codes
 * and requests between PCs all depend on them. The binding tests go through a real test database,
 * the others encode and decode in memory. Two encoders appear: to_json_text keeps the order in
 * which a record declares its fields, while the dump of a Json value sorts its keys. The last test
 * shows why sale hashes must not depend on that difference.
 */
#include "lan/records.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "db/device.h"
#include "db/testing.h"
#include "lan/binding.h"
#include "lan/pairing.h"
#include "pricing/sale.h"

namespace pos::lan {
namespace {

constexpr std::string_view kBindingKey = "lan_coordinator_v1";
constexpr std::string_view kScope = R"({"merchantId":"m","storeId":"s","authorityId":"a"})";

// A peer leaves private_key unset; tests that need a host add one.
LanConfig peer_binding() {
  return {.role = "peer",
          .scope = {"m", "s", "a"},
          .certificate = "CERT",
          .device_id = "device",
          .register_id = "register",
          .token = "token"};
}

// The stored binding of a peer, with its token in the clear and `extra` spliced in after the scope.
std::string stored_peer(std::string_view extra = "") {
  return fmt::format(R"({{"role":"peer","scope":{}{},"certificate":"CERT","deviceId":"device",)"
                     R"("registerId":"register","token":"token"}})",
                     kScope, extra);
}

// Reads the raw setting to see that neither the key nor the token is there in the clear, then
// reads it through read_lan_config to see that both come back.
TEST(LanRecords, ABindingKeepsItsSecretsProtectedAndReadsBackWhole) {
  db::TestCounter counter;
  auto host = peer_binding();
  host.role = "host";
  host.private_key = "KEY";
  store_lan_config(counter.db, host);
  const auto stored = *db::read_device_setting(counter.db, kBindingKey);
  EXPECT_EQ(stored.find("KEY"), std::string::npos);
  EXPECT_EQ(stored.find(R"("token":"token")"), std::string::npos);
  EXPECT_EQ(to_json_text(*read_lan_config(counter.db)), to_json_text(host));

  // A peer has no key, which is written as null in its place.
  EXPECT_EQ(
      to_json_text(peer_binding()),
      fmt::format(R"({{"role":"peer","scope":{},"certificate":"CERT","privateKey":null,"deviceId":"device",)"
                  R"("registerId":"register","token":"token"}})",
                  kScope));
}

// Each case pairs a stored text with either the binding it yields or the exact error. An unknown
// key is skipped at the top level but refused inside the scope, a binding may also be an array in
// field order, and a missing privateKey is no error, which is why the short object fails on
// deviceId. Columns count from 1 and point to where reading stopped: in {"role":7} the 7 is the
// ninth character, and the second "role" key ends at column 80.
TEST(LanRecords, AStoredBindingIsReadByTheRulesOfText) {
  const std::string expected = to_json_text(peer_binding());
  const std::pair<std::string, std::string> cases[] = {
      {stored_peer(), expected},
      {stored_peer(R"(,"privateKey":null,"note":{"a":[1]})"), expected},
      {R"(["peer",{"merchantId":"m","storeId":"s","authorityId":"a"},"CERT",null,"device","register","token"])",
       expected},
      {R"({"role":"peer","scope":{"merchantId":"m","storeId":"s","authorityId":"a"},"certificate":"CERT"})",
       "missing field `deviceId` at line 1 column 95"},
      {stored_peer(R"(,"role":"host")"), "duplicate field `role` at line 1 column 80"},
      {R"({"role":"peer","scope":{"merchantId":"m","storeId":"s","storeId":"t"}})",
       "duplicate field `storeId` at line 1 column 64"},
      {R"({"role":"peer","scope":{"merchantId":"m","storeId":"s","authorityId":"a","x":1}})",
       "unknown field `x`, expected one of `merchantId`, `storeId`, `authorityId` at line 1 column 78"},
      {R"({"role":7})", "invalid type: integer `7`, expected a string at line 1 column 9"},
      {R"(["peer"])", "invalid length 1, expected struct Config with 7 elements at line 1 column 8"},
      {R"(["peer",{"merchantId":"m","storeId":"s","authorityId":"a"},"CERT",null,"device","register","token","x"])",
       "trailing characters at line 1 column 102"},
      {R"("peer")", R"(invalid type: string "peer", expected struct Config at line 1 column 6)"},
  };
  // The text is written straight to the setting, without store_lan_config, so the reader gets it
  // exactly as given. A fresh database per case keeps them apart.
  for (const auto& [text, outcome] : cases) {
    db::TestCounter counter;
    db::write_device_setting(counter.db, kBindingKey, text);
    std::string read;
    const auto failure = failure_of([&] { read = to_json_text(*read_lan_config(counter.db)); });
    // An empty failure means that the read succeeded, so one column of outcomes serves both kinds
    // of case.
    EXPECT_EQ(failure.empty() ? read : failure, outcome) << text;
  }
}

TEST(LanRecords, APairingCodeIsTheStandardBase64OfTheInvitation) {
  // The question marks give "Pz8/" in the code, and its length gives padding.
  const Invitation invitation{{"m", "s", "a"}, "??????", "code"};
  // The text is 97 bytes, 32 groups of three and one byte over, so the code ends in two padding
  // signs. The six question marks start at byte 75, a multiple of three, so they fill two whole
  // groups.
  const std::string code = base64_encode(to_json_text(invitation));
  // These two assertions guard the sample itself: without a slash and padding, the wrong variants
  // below would equal the right code and prove nothing.
  ASSERT_NE(code.find('/'), std::string::npos);
  ASSERT_TRUE(code.ends_with('='));
  // The space and the newline stand for what comes along when a code is pasted; the reader must
  // ignore them.
  EXPECT_EQ(to_json_text(read_invitation(" " + code + "\n")), to_json_text(invitation));

  // Cuts at the first padding sign, so both go.
  const std::string unpadded = code.substr(0, code.find('='));
  const std::string url_safe = base64_encode(to_json_text(invitation), Base64::kUrlSafeNoPadding);
  for (const auto& wrong : {unpadded, url_safe, url_safe + "="}) {
    EXPECT_EQ(failure_of([&] { read_invitation(wrong); }), "Invalid pairing code") << wrong;
  }
  // Good base64 around a bad invitation gives the record's own error instead of "Invalid pairing
  // code". Column 11 is the brace that closes the empty scope.
  EXPECT_EQ(failure_of([] { read_invitation(base64_encode(R"({"scope":{},"certificate":"c"})")); }),
            "missing field `merchantId` at line 1 column 11");
}

// These records are decoded from Json values rather than text, so the errors carry no line or
// column.
TEST(LanRecords, RequestsReadTheirObjectOrArrayFormAndRefuseWhatTheScopeDoesNotKnow) {
  const Json scope = Json::parse(kScope);
  const PairRequest pair = from_json<PairRequest>(
      Json::object({{"code", "c"}, {"deviceId", "d"}, {"registerId", "r"}, {"scope", scope}, {"note", 1}}));
  // The extra "note" is gone, and the scope's keys come out sorted, with authorityId first.
  EXPECT_EQ(
      to_json(pair).dump(),
      R"({"code":"c","deviceId":"d","registerId":"r","scope":{"authorityId":"a","merchantId":"m","storeId":"s"}})");
  // The same extra key that the request ignored is refused once it sits in the scope, in the array
  // form too.
  auto wider = scope;
  wider.set("note", 1);
  EXPECT_EQ(failure_of([&] {
              from_json<PairRequest>(Json::array({"c", "d", "r", wider}));
            }),
            "unknown field `note`, expected one of `merchantId`, `storeId`, `authorityId`");

  const Json input = R"({"requestId":"R1","paymentMethod":"CASH","cashReceived":10,"change":0,
                         "items":[],"totals":{"subtotal":10,"discountTotal":0,"taxAmount":0,"grandTotal":10}})"_json;
  const auto call = from_json<pricing::SaleCall>(Json::array({"R1", input}));
  EXPECT_EQ(to_json(call),
            to_json(from_json<pricing::SaleCall>(Json::object({{"requestId", "R1"}, {"input", input}}))));
  // The whole number 10 was decoded into a floating-point amount, so it is written back as 10.0. A
  // hash of the text as it arrived would therefore differ from one of the decoded input.
  EXPECT_TRUE(to_json(call).dump().starts_with(R"({"input":{"cashReceived":10.0,)"));
  EXPECT_EQ(failure_of([] { from_json<pricing::SaleCall>(Json::array({"R1"})); }),
            "invalid length 1, expected struct SaleCall with 2 elements");
  EXPECT_EQ(failure_of([&] {
              from_json<pricing::SaleReply>(Json::object({{"input", input}}));
            }),
            "missing field `inputHash`");
}

// The counter hashes the input it sends, the coordinator the input it decodes from the sorted body.
TEST(LanRecords, BothSidesOfTheWireHashTheSameInput) {
  // Values that a careless round trip would change: fractions without an exact binary form, a very
  // small number in exponent form, a non-ASCII letter, escaped quotes, and a nested snapshot whose
  // keys are not in sorted order.
  const Json page = R"({"activitySessionId":"","requestId":"R1","paymentMethod":"CARD","cashReceived":0.1,
      "change":100,"customerName":"Ä \"q\"","items":[{"productId":"p","name":"n","sku":"s","quantity":3,
      "unitPrice":33.333333333333336,"discountAmount":0,"expectedUnitSubtotal":"100.00",
      "stockUnitSnapshot":{"z":1,"a":1.0},"itemPolicyAutoDiscount":true}],
      "totals":{"subtotal":100,"discountTotal":0,"taxAmount":1e-7,"grandTotal":100.0000001}})"_json;
  const auto sent = from_json<pricing::CompleteSaleInput>(page);
  const pricing::SaleCall call{"R1", sent};
  // Dumping and parsing again stands for the trip over the network, which sorts the keys.
  const auto wire = Json::parse(to_json(call).dump());
  const auto received = from_json<pricing::SaleCall>(wire);
  EXPECT_EQ(pricing::sale_input_hash(received.input), pricing::sale_input_hash(sent));
  // Hashing the body as it came gives another value, so the coordinator has to decode the input
  // before it hashes.
  EXPECT_NE(sha256_hex(wire["input"].dump()), pricing::sale_input_hash(sent));

  // The reply's input gains allocations; its hash stays that of the input that was sent.
  auto confirmed = received.input;
  confirmed.items[0].batch_allocations = {{{"B1", 3}}};
  const pricing::SaleReply reply{pricing::sale_input_hash(received.input),
                                 confirmed,
                                 {"R1", "POS-1", "PENDING_UPLOAD", false, Json::array()}};
  const auto answer = from_json<pricing::SaleReply>(Json::parse(to_json(reply).dump()));
  EXPECT_EQ(answer.input_hash, pricing::sale_input_hash(sent));
  // Hashing the confirmed input again would not match what the counter sent, which is why the
  // reply carries the hash as a field of its own.
  EXPECT_NE(pricing::sale_input_hash(answer.input), answer.input_hash);
  EXPECT_EQ(to_json_text(answer.input), to_json_text(confirmed));
}

}  // namespace
}  // namespace pos::lan
