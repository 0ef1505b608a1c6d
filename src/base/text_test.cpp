/*
 * Checks the text, time and UUID helpers at the edges of what they accept: each test sets input
 * that must be read correctly against near misses that must be refused.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "base/time.h"
#include "base/uuid.h"

namespace pos {
namespace {

TEST(Text, KnowsUnicode) {
  EXPECT_EQ(trim("\u00a0 Éclair au lait\u2003\n"), "Éclair au lait");
  EXPECT_EQ(trim(" \t"), "");
  EXPECT_EQ(unicode_lower("ÉCLAIR"), "éclair");
  EXPECT_EQ(ascii_lower("ÉCLAIR"), "Éclair");
  EXPECT_EQ(first_chars("دودھ", 2), "دو");
  // These bytes would encode the surrogate U+D800, which UTF-8 forbids.
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));
}

TEST(Text, ReadsOnlyWholeNumbers) {
  EXPECT_EQ(parse_double("+1200.50"), 1200.5);
  for (const auto* text : {"", "1,200.00", " 1", "+-1", "1x"}) EXPECT_FALSE(parse_double(text)) << text;
  EXPECT_FALSE(parse_int("9223372036854775808"));
}

TEST(Time, ReadsOffsetsAndKnowsTheShopsDay) {
  const auto time = parse_rfc3339("2026-03-01T00:30:00.25+05:00").value();
  EXPECT_EQ(iso_millis(time), "2026-02-28T19:30:00.250Z");
  EXPECT_EQ(rfc3339(time), "2026-02-28T19:30:00.250+00:00");
  // 19:30 UTC is already 00:30 of the next day at the shop.
  EXPECT_EQ(business_date(time), "2026-03-01");
  for (const auto* text :
       {"2026-02-29T00:00:00Z", "2026-03-01T24:00:00Z", "2026-03-01T00:00:00", "2026-03-01T00:00:00.Z"}) {
    EXPECT_FALSE(parse_rfc3339(text)) << text;
  }
}

TEST(Uuid, HasOneCanonicalForm) {
  const auto id = new_uuid();
  EXPECT_EQ(parse_uuid(ascii_upper(replace_all(id, "-", ""))), id);
  // One hyphen, 32 digits and three hyphens have the right length of 36, so only the places of the
  // hyphens are wrong.
  EXPECT_FALSE(is_uuid("-" + replace_all(id, "-", "") + "---"));
}

}  // namespace
}  // namespace pos
