#pragma once

#include <string_view>

namespace calvora::services::links {

// Every host name, mailbox and identifier the links use, in one place. The maker's own
// addresses are placeholders under calvora.example until the product has its real ones.
inline constexpr std::string_view kMakerSite = "https://www.calvora.example";
inline constexpr std::string_view kInfoMailbox = "info@calvora.example";
inline constexpr std::string_view kDonationMailbox = "donate@calvora.example";
inline constexpr std::string_view kPayPalSite = "https://www.paypal.com";
inline constexpr std::string_view kPayPalButtonId = "CALVORA7EXAMPLE";
inline constexpr std::string_view kFacebookSite = "https://www.facebook.com";
inline constexpr std::string_view kMakerFacebookPage = "https://www.facebook.com/calvora.example";
inline constexpr std::string_view kMySpaceSite = "https://myspace.com";
inline constexpr std::string_view kTwitterSite = "https://twitter.com";
inline constexpr std::string_view kLinkedInSite = "https://www.linkedin.com";

}  // namespace calvora::services::links
