/*
 * Tests OutsideLinks, which maps a link control and a language index to one target and passes it
 * to the shell. A FakeShellOpen records every target it is asked to open. kCases gives the
 * expected target of each control under each index in kIndexes. Other tests cover indexes beyond
 * that range, the separate Image3Click, and a shell that refuses to open.
 */
#include "services/links/outside_links.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_shell_open.h"

namespace calvora::services::links {
namespace {

using platform::fake::FakeShellOpen;

// Position i here matches targets[i] in each case below.
constexpr int kIndexes[] = {-1, 0, 1, 2};

// Expected target for each index of kIndexes; empty text means nothing is opened.
struct LinkCase {
    OutsideLink link;
    const char* name;
    // Expected targets, in kIndexes order.
    const char* targets[4];
};

// Social links open the same page under every index, even -1. The others open only under 0
// (English target) and 1 (Hungarian target), and nothing under -1 or 2.
const LinkCase kCases[] = {
    {OutsideLink::Imagefacebook,
     "Imagefacebook",
     {"https://www.facebook.com/find-friends/", "https://www.facebook.com/find-friends/",
      "https://www.facebook.com/find-friends/", "https://www.facebook.com/find-friends/"}},
    {OutsideLink::Imagemyspace,
     "Imagemyspace",
     {"https://myspace.com/", "https://myspace.com/", "https://myspace.com/",
      "https://myspace.com/"}},
    {OutsideLink::Imagetwitter,
     "Imagetwitter",
     {"https://twitter.com/", "https://twitter.com/", "https://twitter.com/",
      "https://twitter.com/"}},
    {OutsideLink::Imagelinkedin,
     "Imagelinkedin",
     {"https://www.linkedin.com/nhome/?_mSplash=1/", "https://www.linkedin.com/nhome/?_mSplash=1/",
      "https://www.linkedin.com/nhome/?_mSplash=1/",
      "https://www.linkedin.com/nhome/?_mSplash=1/"}},
    {OutsideLink::Image2,
     "Image2",
     {"https://www.facebook.com/calvora.example", "https://www.facebook.com/calvora.example",
      "https://www.facebook.com/calvora.example", "https://www.facebook.com/calvora.example"}},
    {OutsideLink::dorvantelogo,
     "dorvantelogo",
     {"", "https://www.calvora.example/formatter-e.html",
      "https://www.calvora.example/formatter-h.html", ""}},
    {OutsideLink::dorvurl1,
     "dorvurl1",
     {"", "mailto:info@calvora.example?subject=Calvora",
      "mailto:info@calvora.example?subject=Calvora", ""}},
    {OutsideLink::btnDonate,
     "btnDonate",
     {"", "https://www.paypal.com/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=CALVORA7EXAMPLE",
      "https://www.paypal.com/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=CALVORA7EXAMPLE", ""}},
    {OutsideLink::btnWeb,
     "btnWeb",
     {"", "https://www.calvora.example/donate-e.html", "https://www.calvora.example/donate-h.html",
      ""}},
    {OutsideLink::btnms,
     "btnms",
     {"", "mailto:donate@calvora.example?subject=Donate",
      "mailto:donate@calvora.example?subject=T%C3%A1mogat%C3%A1s", ""}},
    {OutsideLink::btnTranslation,
     "btnTranslation",
     {"", "mailto:info@calvora.example?subject=Calvora%20Translation",
      "mailto:info@calvora.example?subject=Calvora%20Ford%C3%ADt%C3%A1s", ""}},
};

std::vector<std::string> expectedOpens(const char* target) {
    // An empty expected target means the shell must receive nothing.
    if (*target == '\0') {
        return {};
    }
    return {target};
}

TEST(OutsideLinks, EachControlOpensExactlyItsTargetUnderEachIndex) {
    for (const auto& c : kCases) {
        for (int i = 0; i < 4; ++i) {
            // A new shell and new links for each index, so recordings never carry over between
            // checks.
            FakeShellOpen shell;
            OutsideLinks links(shell);
            links.openLink(c.link, kIndexes[i]);
            EXPECT_EQ(shell.opened, expectedOpens(c.targets[i]))
                << c.name << " at index " << kIndexes[i];
        }
    }
}

TEST(OutsideLinks, IndexesBeyondTheNamedOnesOpenOnlyTheLinksForEveryIndex) {
    for (const auto& c : kCases) {
        FakeShellOpen shell;
        OutsideLinks links(shell);
        // Index 7 must act like index 2, the last column: only the links that open under every
        // index open.
        links.openLink(c.link, 7);
        EXPECT_EQ(shell.opened, expectedOpens(c.targets[3])) << c.name;
    }
}

TEST(OutsideLinks, Image3OpensTheStartPageForEnglishAndHungarianAndTheHomePageForTheThird) {
    // Image3 differs: 0 and 1 share one page, 2 has its own, and -1 and 3 open nothing.
    const std::pair<int, std::vector<std::string>> cases[] = {
        {-1, {}},
        {0, {"https://www.calvora.example/"}},
        {1, {"https://www.calvora.example/"}},
        {2, {"https://www.calvora.example/home-h.html"}},
        {3, {}},
    };
    for (const auto& [index, expected] : cases) {
        FakeShellOpen shell;
        OutsideLinks links(shell);
        links.Image3Click(index);
        EXPECT_EQ(shell.opened, expected) << "index " << index;
    }
}

TEST(OutsideLinks, AShellThatCannotOpenTheTargetIsNotReported) {
    FakeShellOpen shell;
    // The shell refuses. Each call still reaches it once and is not retried, which the count of
    // two shows.
    shell.result = false;
    OutsideLinks links(shell);
    links.openLink(OutsideLink::btnWeb, 0);
    links.Image3Click(2);
    EXPECT_EQ(shell.opened.size(), 2u);
}

}  // namespace
}  // namespace calvora::services::links
