/*
 * Carries what a receipt prints about the shop, and which parts of it are shown, as one record
 * that read_receipt_branding fills from stored settings and json() describes field by field.
 */
#pragma once

#include <optional>
#include <string>

#include "base/record.h"
#include "db/app_state.h"

namespace pos::catalog {

struct ReceiptBranding {
  // Not optional, since there is a last resort: with no settings stored, the merchant slug
  // green-leaf__mart gives "Green Leaf Mart".
  std::string store_name;
  std::optional<std::string> legal_name;
  std::optional<std::string> address;
  std::optional<std::string> phone;
  std::optional<std::string> ntn;
  std::optional<std::string> strn;
  std::string tax_label;
  // Stays true unless the setting is a real boolean; the string "false" does not switch it off.
  bool show_ntn = true;
  bool show_strn = true;
  bool show_cashier = true;
  bool show_counter = true;
  bool show_customer = true;
  std::optional<std::string> footer;
  std::optional<std::string> terms_and_conditions;
  std::optional<std::string> return_policy;
  bool show_terms_on_receipt = false;
  std::optional<std::string> paper_size;
  std::optional<std::string> currency;
  std::optional<std::string> receipt_template;
  bool tax_enabled = false;
  // Held as text. A numeric 17 in the settings is not converted and leaves this empty.
  std::optional<std::string> tax_percentage;

  // Pairs members with their camelCase keys. A member added above needs an entry here too, or the
  // record does not carry it.
  static constexpr auto json() {
    using R = ReceiptBranding;
    return record("ReceiptBranding", field("storeName", &R::store_name), field("legalName", &R::legal_name),
                  field("address", &R::address), field("phone", &R::phone), field("ntn", &R::ntn),
                  field("strn", &R::strn), field("taxLabel", &R::tax_label), field("showNtn", &R::show_ntn),
                  field("showStrn", &R::show_strn), field("showCashier", &R::show_cashier),
                  field("showCounter", &R::show_counter), field("showCustomer", &R::show_customer),
                  field("footer", &R::footer), field("termsAndConditions", &R::terms_and_conditions),
                  field("returnPolicy", &R::return_policy),
                  field("showTermsOnReceipt", &R::show_terms_on_receipt), field("paperSize", &R::paper_size),
                  field("currency", &R::currency), field("receiptTemplate", &R::receipt_template),
                  field("taxEnabled", &R::tax_enabled), field("taxPercentage", &R::tax_percentage));
  }
};

// What a receipt says about the shop. Missing or malformed settings give defaults, never a failure.
ReceiptBranding read_receipt_branding(const AppState& state);

}  // namespace pos::catalog
