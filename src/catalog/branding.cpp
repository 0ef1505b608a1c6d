/*
 * Builds the heading, footer and switches of a printed receipt from the stored settings. The most
 * recently synced store supplies them; before any store is saved, a name made from the merchant's
 * slug stands in. Texts are searched for under several keys and places, while switches are read
 * from one place only.
 */
#include "catalog/branding.h"

#include "base/settings.h"
#include "base/text.h"
#include "db/connection.h"

namespace pos::catalog {
namespace {

using Keys = std::initializer_list<std::string_view>;

// The receipt settings win over the store's; within each, an earlier key wins wherever it is nested.
std::optional<std::string> pick_receipt_text(const Json& receipt, const Json& store, Keys keys) {
  for (const auto* settings : {&receipt, &store}) {
    for (const auto key : keys) {
      // A blank text counts as missing, so the search goes on. Since the outer loop is over the
      // settings, `storeAddress` in the receipt settings beats `address` in the store's.
      if (auto text = trim((*settings)[key].text()); !text.empty()) return text;
      for (const auto* place : {"store", "merchant", "business", "receipt", "contact", "address"}) {
        if (auto text = trim((*settings)[place][key].text()); !text.empty()) return text;
      }
    }
  }
  return std::nullopt;
}

ReceiptBranding branding_from(const Json& receipt, const Json& store) {
  const auto text = [&](Keys keys) { return pick_receipt_text(receipt, store, keys); };
  // Reads only the top level of the receipt settings; the store's settings and nested objects have
  // no say in switches.
  const auto flag = [&](std::string_view key, bool otherwise) {
    return receipt[key].as_bool().value_or(otherwise);
  };
  // Designated initializers must follow the order in which the struct declares its members.
  return {.store_name =
              text({"storeName", "receiptStoreName", "businessName", "merchantName", "companyName", "name"})
                  .value_or(std::string(settings::kProductName)),
          .legal_name = text({"legalName"}),
          .address = text({"address", "storeAddress", "businessAddress", "receiptAddress", "line1"}),
          .phone = text({"phone", "storePhone", "businessPhone", "contactPhone", "uan", "receiptPhone"}),
          .ntn = text({"ntn", "NTN"}),
          .strn = text({"strn", "STRN"}),
          .tax_label = text({"taxLabel"}).value_or("GST"),
          .show_ntn = flag("showNtn", true),
          .show_strn = flag("showStrn", true),
          .show_cashier = flag("showCashier", true),
          .show_counter = flag("showCounter", true),
          .show_customer = flag("showCustomer", true),
          .footer = text({"footerMessage", "footer", "receiptFooter", "thankYouMessage"}),
          .terms_and_conditions = text({"termsAndConditions", "terms"}),
          .return_policy = text({"returnPolicy"}),
          .show_terms_on_receipt = flag("showTermsOnReceipt", false),
          .paper_size = text({"paperSize"}),
          .currency = text({"currency"}),
          .receipt_template = text({"receiptTemplate"}),
          .tax_enabled = flag("taxEnabled", false),
          .tax_percentage = text({"taxPercentage"})};
}

// "green-leaf_mart" gives "Green Leaf Mart".
std::string name_from_slug(const std::string& slug) {
  std::vector<std::string> words;
  for (const auto& piece : split(replace_all(slug, "_", "-"), '-')) {
    // The initial is one character but perhaps several bytes, so the rest of the word starts at
    // its byte size: "élan" gives "Élan". Doubled separators leave empty pieces, which are
    // skipped.
    const auto initial = first_chars(piece, 1);
    if (!piece.empty()) words.push_back(unicode_upper(initial) + piece.substr(initial.size()));
  }
  return join(words, " ");
}

}  // namespace

ReceiptBranding read_receipt_branding(const AppState& state) {
  auto db = db::open_db(state.db_path);
  // Receipt settings may be NULL in the table and are read as empty text then.
  auto row = db.query(
      "SELECT COALESCE(receipt_json,''),settings_json FROM store_settings ORDER BY synced_at DESC LIMIT 1");
  if (row.next()) return branding_from(Json::try_parse(row.text(0)), Json::try_parse(row.text(1)));

  // Without a slug the name comes out empty, which the search treats as missing, so the receipt
  // shows the product name.
  const auto slug =
      db.find_non_null<std::string>("SELECT merchant_slug FROM auth_session WHERE id='current'");
  return branding_from(Json::object({{"storeName", name_from_slug(slug.value_or(""))}, {"currency", "PKR"}}),
                       Json());
}

}  // namespace pos::catalog
