/*
 * Tests LinuxProgramLocation and LinuxAdministratorRights. LinuxProgramLocation follows an
 * executable link, by default /proc/self/exe, to the program path and a folder that ends in a
 * slash. LinuxAdministratorRights reads the CapEff line of a status file. A link that cannot be
 * followed gives empty strings, and an unreadable status file throws std::system_error unless the
 * process runs as root.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/linux/linux_process.h"
#include "temp_folder.h"

namespace calvora::platform::linux_os {
namespace {

namespace fs = std::filesystem;

TEST(LinuxProgramLocation, FollowsTheExecutableLink) {
    LinuxProgramLocation running;
    const std::string path = running.programPath();
    EXPECT_EQ(path, fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(running.programFolder(), fs::path(path).parent_path().string() + "/");

    TempFolder temp;
    fs::create_directory(temp.path() / "bin");
    // The link points to a file that is never created, so the folder comes from the link's target
    // path without the target having to exist.
    fs::create_symlink(temp.path() / "bin" / "clvra", temp.path() / "exe");
    LinuxProgramLocation linked(temp.file("exe"));
    EXPECT_EQ(linked.programFolder(), (temp.path() / "bin").string() + "/");

    LinuxProgramLocation missing(temp.file("no-such-link"));
    EXPECT_EQ(missing.programPath(), "");
    EXPECT_EQ(missing.programFolder(), "");
}

TEST(LinuxAdministratorRights, CapSysAdminInTheEffectiveSetCounts) {
    // Only CapEff counts, not CapPrm; 0x200000 is bit 21 alone and 0x1fffff is every bit below it,
    // and an unparsable or absent line means no.
    const std::pair<const char*, bool> statuses[] = {
        {"Name:\tclvra\nCapInh:\t0000000000000000\nCapEff:\t000001ffffffffff\n", true},
        {"CapPrm:\t0000000000200000\nCapEff:\t0000000000000000\n", false},
        {"CapEff:\t0000000000200000\n", true},
        {"CapEff:\t00000000001fffff\n", false},
        {"CapEff:\tnonsense\n", false},
        {"Name:\tclvra\n", false},
    };
    for (const auto& [status, expected] : statuses) {
        EXPECT_EQ(effectiveCapabilitiesHoldSysAdmin(status), expected) << status;
    }
}

TEST(LinuxAdministratorRights, AnswersForThisProcess) {
    TempFolder temp;
    LinuxAdministratorRights unreadable(temp.file("no-status"));
    if (::geteuid() == 0) {
        // Root needs no capability list.
        EXPECT_TRUE(unreadable.HasAdministratorRights());
    } else {
        EXPECT_THROW(unreadable.HasAdministratorRights(), std::system_error);
        LinuxAdministratorRights real;
        EXPECT_NO_THROW(real.HasAdministratorRights());
    }
}

}  // namespace
}  // namespace calvora::platform::linux_os
