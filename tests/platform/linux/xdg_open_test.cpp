// xdg-open as the desktop's "open": here a script on PATH that records its arguments and ends
// with the exit status the case asks for (xdg-open's 3 and 4: no method, the action failed).
#include "platform/linux/xdg_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "temp_folder.h"

namespace calvora::platform::linux_os {
namespace {

namespace fs = std::filesystem;

// Sets PATH for the length of a test.
class PathOverride {
public:
    explicit PathOverride(const std::string& path) {
        if (const char* old = std::getenv("PATH")) {
            m_old = old;
        }
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathOverride() {
        if (m_old) {
            ::setenv("PATH", m_old->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }

private:
    std::optional<std::string> m_old;
};

std::string readFile(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A folder with an xdg-open that writes "<count>|<arguments>|" and exits with status.
fs::path xdgOpenFolder(const TempFolder& root, int status) {
    const fs::path bin = root.path() / "bin";
    fs::create_directories(bin);
    const fs::path record = root.path() / "opened.txt";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '"
                                    << record.string() << "'\nexit " << status << "\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    return bin;
}

// Collects until every started xdg-open has ended.
std::vector<std::string> failuresWhenAllEnded(XdgOpen& shell) {
    std::vector<std::string> failed;
    for (int i = 0; i < 500 && shell.running(); ++i) {
        for (std::string& target : shell.collectFailures()) {
            failed.push_back(std::move(target));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(shell.running());
    return failed;
}

TEST(XdgOpen, ReportsTheAddressesXdgOpenGaveUpOn) {
    const struct {
        int status;
        bool failed;
    } cases[] = {{0, false}, {3, true}, {4, true}};
    for (const auto& c : cases) {
        TempFolder root;
        PathOverride path{xdgOpenFolder(root, c.status).string() + ":/usr/bin:/bin"};
        ASSERT_TRUE(XdgOpen::available());
        XdgOpen shell;
        // Blanks and shell characters stay inside the one argument.
        const std::string target = "https://www.calvora.example/?a=1&b=$(x) y";
        ASSERT_TRUE(shell.open(target));

        const auto failed = failuresWhenAllEnded(shell);
        EXPECT_EQ(failed, c.failed ? std::vector<std::string>{target} : std::vector<std::string>{})
            << c.status;
        EXPECT_EQ(readFile(root.path() / "opened.txt"), "1|" + target + "|") << c.status;
    }
}

TEST(XdgOpen, WithoutXdgOpenOnPathNothingStarts) {
    TempFolder root;
    fs::create_directories(root.path() / "empty");
    PathOverride path{(root.path() / "empty").string()};
    EXPECT_FALSE(XdgOpen::available());
    XdgOpen shell;
    EXPECT_FALSE(shell.open("https://www.calvora.example/"));
    EXPECT_FALSE(shell.running());
}

TEST(XdgOpen, AnXdgOpenStillRunningIsNotAFailure) {
    TempFolder root;
    const fs::path bin = root.path() / "bin";
    fs::create_directories(bin);
    const fs::path release = root.path() / "release";
    // As with a browser that keeps xdg-open until it closes.
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\nwhile [ ! -e '" << release.string() << "' ]; do sleep 0.02; done\nexit 4\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    PathOverride path{bin.string() + ":/usr/bin:/bin"};

    XdgOpen shell;
    ASSERT_TRUE(shell.open("https://www.calvora.example/"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(shell.collectFailures().empty());
    EXPECT_TRUE(shell.running());

    std::ofstream(release) << "";
    EXPECT_EQ(failuresWhenAllEnded(shell),
              std::vector<std::string>{"https://www.calvora.example/"});
}

}  // namespace
}  // namespace calvora::platform::linux_os
