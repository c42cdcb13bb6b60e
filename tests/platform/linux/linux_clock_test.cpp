#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "platform/linux/linux_system.h"
#include "temp_folder.h"

namespace calvora::platform::linux_os {
namespace {

// Locales of their own, made with localedef and found through LOCPATH: the machine need not
// have any generated.
class LinuxClockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new TempFolder;
        for (const char* name : {"ja_JP", "hu_HU"}) {
            const std::string command = std::string("localedef -i ") + name + " -f UTF-8 " +
                                        s_folder->file(std::string(name) + ".UTF-8") +
                                        " >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0) {
                s_missing = std::string("localedef could not make ") + name + ".UTF-8";
                return;
            }
        }
        ::setenv("LOCPATH", s_folder->path().c_str(), 1);
    }
    static void TearDownTestSuite() {
        ::unsetenv("LOCPATH");
        delete s_folder;
    }
    void SetUp() override {
        if (!s_missing.empty()) {
            GTEST_SKIP() << s_missing << " (Debian package locales)";
        }
    }

    // What the locale itself writes, in its UTF-8.
    static std::string localeText(const char* locale, const char* picture) {
        locale_t handle = newlocale(LC_TIME_MASK, locale, locale_t{});
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char buffer[128] = {};
        const std::size_t length = strftime_l(buffer, sizeof buffer, picture, &local, handle);
        freelocale(handle);
        return std::string(buffer, length);
    }

    static inline TempFolder* s_folder = nullptr;
    static inline std::string s_missing;
};

TEST_F(LinuxClockTest, ACjkDateTheCodePageCannotHoldIsWrittenInNumbers) {
    // The Japanese date has 年, 月 and 日; Windows-1252 has none of them.
    ASSERT_NE(localeText("ja_JP.UTF-8", "%x").find("\xE5\xB9\xB4"), std::string::npos);
    LinuxClock clock("CP1252", "ja_JP.UTF-8");
    EXPECT_TRUE(std::regex_match(clock.shortDate(), std::regex(R"(\d{4}-\d{2}-\d{2})")))
        << clock.shortDate();
    EXPECT_TRUE(std::regex_match(clock.longTime(), std::regex(R"(\d{2}:\d{2}:\d{2})")))
        << clock.longTime();
}

TEST_F(LinuxClockTest, WhatTheCodePageHoldsKeepsTheLocalesFormat) {
    const struct {
        const char* locale;
        const char* codePage;
    } cases[] = {{"hu_HU.UTF-8", "CP1250"}, {"C", "CP1252"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        LinuxClock clock(c.codePage, c.locale);
        // Compared around a second boundary: the date is what matters, the time's format.
        EXPECT_EQ(clock.shortDate(), localeText(c.locale, "%x"));
        EXPECT_EQ(clock.longTime().size(), localeText(c.locale, "%X").size());
    }
}

}  // namespace
}  // namespace calvora::platform::linux_os
