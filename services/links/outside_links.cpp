/*
 * Maps each main-window link control to the web page or mail address it opens, using a constant
 * table with one row per control. outsideLinkTarget finds the row, checks whether the language
 * index is allowed for it, picks the English or Hungarian column and builds the address.
 * OutsideLinks hands any target it gets to the shell.
 */
#include "services/links/outside_links.h"

#include <array>
#include <string_view>

#include "services/links/link_addresses.h"
#include "services/links/mailto_address.h"

namespace calvora::services::links {
namespace {

enum class Kind { Web, Mail };
enum class Indexes { Any, EnglishOrHungarian };

// One row per control. For a web row, site + path; for a mail row, the mailbox and the subject
// (UTF-8). The Hungarian column is used for index 1.
struct LinkRow {
    OutsideLink link;
    Kind kind;
    Indexes indexes;
    std::string_view site;
    std::string_view english;
    std::string_view hungarian;
};

constexpr std::string_view kPayPalDonation = "/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=";

// Rows marked Any answer every index, including -1 and 2 or more, with the English column.
// EnglishOrHungarian rows answer only 0 and 1.
constexpr std::array kRows{
    LinkRow{OutsideLink::Imagefacebook, Kind::Web, Indexes::Any, kFacebookSite, "/find-friends/",
            "/find-friends/"},
    LinkRow{OutsideLink::Imagemyspace, Kind::Web, Indexes::Any, kMySpaceSite, "/", "/"},
    LinkRow{OutsideLink::Imagetwitter, Kind::Web, Indexes::Any, kTwitterSite, "/", "/"},
    LinkRow{OutsideLink::Imagelinkedin, Kind::Web, Indexes::Any, kLinkedInSite,
            "/nhome/?_mSplash=1/", "/nhome/?_mSplash=1/"},
    LinkRow{OutsideLink::Image2, Kind::Web, Indexes::Any, kMakerFacebookPage, "", ""},
    LinkRow{OutsideLink::dorvantelogo, Kind::Web, Indexes::EnglishOrHungarian, kMakerSite,
            "/formatter-e.html", "/formatter-h.html"},
    LinkRow{OutsideLink::dorvurl1, Kind::Mail, Indexes::EnglishOrHungarian, kInfoMailbox, "Calvora",
            "Calvora"},
    LinkRow{OutsideLink::btnDonate, Kind::Web, Indexes::EnglishOrHungarian, kPayPalSite,
            kPayPalDonation, kPayPalDonation},
    LinkRow{OutsideLink::btnWeb, Kind::Web, Indexes::EnglishOrHungarian, kMakerSite,
            "/donate-e.html", "/donate-h.html"},
    LinkRow{OutsideLink::btnms, Kind::Mail, Indexes::EnglishOrHungarian, kDonationMailbox, "Donate",
            "Támogatás"},
    LinkRow{OutsideLink::btnTranslation, Kind::Mail, Indexes::EnglishOrHungarian, kInfoMailbox,
            "Calvora Translation", "Calvora Fordítás"},
};

const LinkRow* rowOf(OutsideLink link) {
    for (const auto& row : kRows) {
        if (row.link == link) {
            return &row;
        }
    }
    // A control without a row opens nothing.
    return nullptr;
}

}  // namespace

std::optional<std::string> outsideLinkTarget(OutsideLink link, int languageIndex) {
    const LinkRow* row = rowOf(link);
    if (row == nullptr) {
        return std::nullopt;
    }
    const bool namedIndex = languageIndex == 0 || languageIndex == 1;
    if (row->indexes == Indexes::EnglishOrHungarian && !namedIndex) {
        return std::nullopt;
    }
    // Example: btnWeb under index 1 gives the maker site plus "/donate-h.html", under 0 the "-e"
    // page, and under 2 nothing.
    const std::string_view text = languageIndex == 1 ? row->hungarian : row->english;
    if (row->kind == Kind::Mail) {
        return mailtoAddress(row->site, text);
    }
    std::string target = std::string(row->site) + std::string(text);
    // The PayPal path ends with "hosted_button_id=", so the button's identifier is appended for
    // this control only.
    if (link == OutsideLink::btnDonate) {
        target += kPayPalButtonId;
    }
    return target;
}

// Every index other than 0, 1 and 2, including -1, leaves Image3 without a target.
std::optional<std::string> image3Target(int languageIndex) {
    if (languageIndex == 0 || languageIndex == 1) {
        return std::string(kMakerSite) + "/";
    }
    if (languageIndex == 2) {
        return std::string(kMakerSite) + "/home-h.html";
    }
    return std::nullopt;
}

OutsideLinks::OutsideLinks(platform::ShellOpen& shell) : m_shell(shell) {}

void OutsideLinks::openLink(OutsideLink link, int languageIndex) {
    open(outsideLinkTarget(link, languageIndex));
}

void OutsideLinks::Image3Click(int languageIndex) {
    open(image3Target(languageIndex));
}

// An empty target means the control opens nothing. Whether the shell managed to open it is not
// checked here.
void OutsideLinks::open(const std::optional<std::string>& target) {
    if (target) {
        m_shell.open(*target);
    }
}

}  // namespace calvora::services::links
