#include "auth/demo.h"

#include "auth/session.h"
#include "base/settings.h"
#include "base/text.h"

namespace pos::auth {
namespace {

bool lists(std::string_view list, const std::string& entry) {
  return !entry.empty() && std::ranges::count(split(list, ','), entry) > 0;
}

}  // namespace

DemoSettings built_in_demo_settings() {
  return {settings::kDemoIdentities, settings::kDemoPasswords, settings::kDemoEmail,
          settings::kDemoAccessToken, settings::kDemoRefreshToken};
}

std::optional<LoginResponse> demo_session(const DemoSettings& settings, const LoginInput& input) {
  if (!lists(unicode_lower(settings.identities), unicode_lower(trim(input.identifier))) ||
      !lists(settings.passwords, trim(input.password))) {
    return std::nullopt;
  }
  const MerchantUser user{
      .id = "demo-cashier",
      .email = contains(input.identifier, "@") ? input.identifier : std::string(settings.email),
      .display_name = "Demo Cashier",
      .status = "DEMO",
      .merchant_id = std::string(kDemoMerchantId),
      .merchant_type = "DEMO",
      .merchant_slug = std::string(kDemoMerchantId),
      .membership_id = "demo-membership",
      .membership_kind = "STAFF",
      .membership_status = "DEMO",
      .permissions = {"orders", "inventory", "pos"}};
  return LoginResponse{std::string(settings.access_token), std::string(settings.refresh_token), user};
}

}  // namespace pos::auth
