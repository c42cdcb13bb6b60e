#include "services/links/reporting_shell_open.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_shell_open.h"
#include "services/links/outside_links.h"

namespace calvora::services::links {
namespace {

using platform::fake::FakeShellOpen;

class RecordingNotice final : public UnopenedLinkNotice {
public:
    std::vector<std::string> shown;
    void showUnopenedLink(std::string_view target) override { shown.emplace_back(target); }
};

// A link the shell cannot open (no browser, no mail program) is shown to the user with its
// address, whichever control or window it came from.
TEST(ReportingShellOpen, ShowsTheAddressOnlyWhenTheShellCannotOpenIt) {
    for (const bool shellOpens : {true, false}) {
        FakeShellOpen desktop;
        desktop.result = shellOpens;
        RecordingNotice notice;
        ReportingShellOpen shell(desktop);
        shell.setNotice(&notice);
        OutsideLinks links(shell);

        links.openLink(OutsideLink::btnms, 1);
        links.Image3Click(2);

        const std::vector<std::string> opened{
            "mailto:donate@calvora.example?subject=T%C3%A1mogat%C3%A1s",
            "https://www.calvora.example/home-h.html"};
        EXPECT_EQ(desktop.opened, opened);
        EXPECT_EQ(notice.shown, shellOpens ? std::vector<std::string>{} : opened);
    }
}

TEST(ReportingShellOpen, AFailureTheShellLearnsOfLaterIsShownToo) {
    FakeShellOpen desktop;
    RecordingNotice notice;
    ReportingShellOpen shell(desktop);
    // Before the notice exists (start-up), a failure has nobody to tell and is dropped.
    shell.reportFailure("https://www.calvora.example/");
    desktop.result = false;
    EXPECT_FALSE(shell.open("https://twitter.com/"));

    shell.setNotice(&notice);
    shell.reportFailure("https://www.calvora.example/formatter-e.html");
    EXPECT_EQ(notice.shown,
              std::vector<std::string>{"https://www.calvora.example/formatter-e.html"});
}

}  // namespace
}  // namespace calvora::services::links
