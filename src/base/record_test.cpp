/*
 * Reads and writes two small records through the whole path from text to members and back. Between
 * them, Line and Order use an alias, a default, an omitted optional, strict keys and short arrays,
 * so each rule shows in some expected text. Refusals are checked twice: from a parsed value, where
 * only the reason is given, and from text, where the line and column follow.
 */
#include "base/record.h"

#include <gtest/gtest.h>

#include "base/testing.h"

namespace pos {
namespace {

struct Line {
  std::string name;
  // Optional but without omit_if_absent, so an empty count is written as null.
  std::optional<std::uint32_t> count;

  static constexpr auto json() {
    return record("Line", field("name", &Line::name), field("count", &Line::count)).refuse_unknown_keys();
  }
};

struct Order {
  std::optional<std::string> note;
  std::string token;
  std::vector<Line> lines;
  // or_default() leaves this value in place when the key is missing, which is why 5.0 appears in
  // the output of inputs that have no total.
  double total = 5;
  std::optional<Json> extra;

  static constexpr auto json() {
    // Keys are not strict here, unlike in Line, so the member `other` is passed over. Short arrays
    // let the form with three items end after `lines`: `total` has a default and `extra` is
    // optional.
    return record("Order", field("note", &Order::note).omit_if_absent(),
                  field("token", &Order::token).alias("tok"), field("lines", &Order::lines),
                  field("total", &Order::total).or_default(), field("extra", &Order::extra))
        .allow_short_arrays();
  }
};

TEST(Record, EveryFormOfARecordGivesOneText) {
  for (const auto* text :
       {R"({"lines":[{"name":"tea"}],"token":"t","other":1})",
        R"({"tok":"t","lines":[["tea",null]],"total":5,"note":null})", R"([null,"t",[{"name":"tea"}]])"}) {
    const auto order = from_json_text<Order>(text);
    // Text written directly keeps the order of the field list, while the Json value below sorts
    // its keys by bytes, so `extra` moves from last to first.
    EXPECT_EQ(to_json_text(order),
              R"({"token":"t","lines":[{"name":"tea","count":null}],"total":5.0,"extra":null})");
    EXPECT_EQ(to_json(order).dump(),
              R"({"extra":null,"lines":[{"count":null,"name":"tea"}],"token":"t","total":5.0})");
  }
}

TEST(Record, RefusalsSayWhatIsWrong) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("x")", R"(invalid type: string "x", expected struct Order)"},
      {R"({})", "missing field `token`"},
      {R"({"tok":"a","token":"b"})", "duplicate field `token`"},
      {R"({"total":null})", "invalid type: null, expected f64"},
      {R"({"lines":{}})", "invalid type: map, expected a sequence"},
      {R"({"lines":[{"count":2.0}]})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"lines":[{"count":-1}]})", "invalid value: integer `-1`, expected u32"},
      {R"({"lines":[{"size":1}]})", "unknown field `size`, expected `name` or `count`"},
      {R"({"lines":[["tea"]]})", "invalid length 1, expected struct Line with 2 elements"},
      {R"([])", "invalid length 1, expected struct Order with 5 elements"},
      {R"([null,"t",[],1,2,3])", "invalid length 6, expected fewer elements in array"}};
  for (const auto& [text, reason] : cases) {
    // No text is at hand when a parsed value is read, so the reason comes without a position.
    EXPECT_EQ(failure_of([&text = text] { from_json<Order>(Json::parse(text)); }), reason);
  }
}

// Read from text, a refusal also says where reading stopped: after the value that is wrong, or after the
// record that lacks a member.
TEST(Record, RefusalsOfTextSayWhereReadingStopped) {
  // Columns count from one and name the last character read. In the second case column 46 is the 7
  // itself. An alias clash is found by the record after parsing and is placed at the end of the
  // second value, column 22; a key repeated literally is refused by the parser at the end of the
  // key, column 41.
  const std::pair<const char*, const char*> cases[] = {
      {"{\n}", "missing field `token` at line 2 column 1"},
      {R"({"token":"t","lines":[{"name":"tea"},{"name":7}]})",
       "invalid type: integer `7`, expected a string at line 1 column 46"},
      {R"({"token":"t","lines":[{"name":"tea","size":[1,{"a":"}"}]}]})",
       "unknown field `size`, expected `name` or `count` at line 1 column 56"},
      {"{\"token\":\"t\",\n \"lines\":[[\"tea\"]]}",
       "invalid length 1, expected struct Line with 2 elements at line 2 column 17"},
      {R"({"tok":"a","token":"b"})", "duplicate field `token` at line 1 column 22"},
      {R"({"token":"t","lines":[],"total":5,"token":"u"})", "duplicate field `token` at line 1 column 41"},
      {R"({"token":"t","lines":[]} x)", "trailing characters at line 1 column 26"},
      {R"({"token":"t","lines":[["tea",1,{"a":2}]]})", "trailing characters at line 1 column 38"}};
  for (const auto& [text, reason] : cases) {
    // With the default of keeping the last value, the text that gives `token` twice would be read
    // without a refusal.
    EXPECT_EQ(failure_of([&text = text] { from_json_text<Order>(text, Json::RepeatedKeys::kRefuse); }),
              reason);
  }
}

}  // namespace
}  // namespace pos
