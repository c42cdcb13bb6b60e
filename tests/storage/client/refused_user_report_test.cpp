// The report of a user who may not read the stick and was refused the disk service (the
// password prompt dismissed, or no rights): what udev found on the stick, or its name, and why
// it was refused; never "unformatted", never "in use", and the format library is not asked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/Unit_formatdisk.h"
#include "platform/fake/fake_format_library.h"
#include "platform/fake/fake_system.h"
#include "storage/client/disk_service_client.h"
#include "storage/client/volumes_via_service.h"
#include "storage/discovery/drive_table.h"

#include "../discovery/fake_udev_database.h"
#include "storage_test_shell.h"

namespace calvora::storage::client {
namespace {
namespace fs = std::filesystem;

using calvora::testing::LoopStickTest;

constexpr uid_t kNobody = 65534;

std::string deviceNumberOf(const std::string& device) {
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) {
        return {};
    }
    return std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
}

std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Root: a loop device only root may read, and a child that gives up root.
class RefusedUserReportTest : public LoopStickTest<> {
protected:
    RefusedUserReportTest() : LoopStickTest("calvora-refused", {"mkfs.fat"}) {}
    void SetUp() override {
        LoopStickTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The child, as nobody, writes its files here.
        fs::permissions(folder(), fs::perms::all, fs::perm_options::add);
    }

    struct Run {
        char letter = 0;
        std::vector<std::string> lines;  // the report, then the run's outcome
        std::size_t serviceStarts = 0;
    };

    // A format of the stick asked by nobody, whose disk service ends as pkexec does when the
    // password prompt is dismissed; the udev database holds `record` for the stick (none when
    // empty). The report's lines are followed by the run's outcome, the engine's last message
    // and the count of the library's formats.
    Run formatAsNobody(const std::string& loop, const UdevRecord& record) {
        const fs::path folder = this->folder();
        const fs::path report = folder / "report.txt";
        const fs::path starts = folder / "starts.txt";
        fs::remove(report);
        fs::remove(starts);
        auto udev = std::make_shared<FakeUdevDatabase>();
        if (!record.empty()) {
            udev->records[deviceNumberOf(loop)] = record;
        }
        discovery::DriveTable table({}, discovery::DriveTableScope::NamedOnly, udev);
        const discovery::AttachResult attached = table.attach(loop);
        EXPECT_TRUE(attached.ok()) << attached.error;
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(3);
            }
            DiskServiceClient service(
                {"/bin/sh", "-c", "echo started >> '" + starts.string() + "'; exit 126"});
            VolumesViaService volumes(table, table, service);
            platform::fake::FakeFormatLibrary library;
            platform::fake::FakeSystemInfo system;
            platform::fake::FakeClock clock;
            platform::fake::FakeCodePages codePages;
            engine::FmifsBinding binding{library, system};
            engine::Tdorvformatcheckdisk engine{
                engine::EnginePlatform{binding, volumes, clock, codePages}};
            std::ofstream out(report);
            engine.onInfoEvent = [&out](const std::string& line, bool&) { out << line << "\n"; };
            try {
                const bool formatted = engine.FormatDisk(std::string(1, attached.letter) + ":\\", 0,
                                                         2, "NEW", true, 0);
                out << (formatted ? "formatted" : "not formatted") << "\n";
            } catch (const std::exception& error) {
                out << "raised: " << error.what() << "\n";
            }
            out << "last message=" << engine.LastMessage << "\n";
            out << "formats=" << library.formatExCalls.size() << "\n";
            out.close();
            ::_exit(0);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return Run{attached.letter, linesOf(report), linesOf(starts).size()};
    }
};

TEST_F(RefusedUserReportTest, TheReportTellsWhatUdevKnowsAndWhyTheStickWasRefused) {
    const std::string loop = sticks().stick("refused.img", "OLD");
    ASSERT_FALSE(loop.empty());
    const std::string name = fs::path(loop).filename().string();

    struct Case {
        const char* what;
        UdevRecord record;
        // The lines after "<<   Drive   >>"; "Drive : " is followed by the drive's root.
        std::vector<std::string> drive;
    };
    const Case cases[] = {
        {"udev read the stick",
         {{"ID_FS_TYPE", "vfat"}, {"ID_FS_VERSION", "FAT32"}, {"ID_FS_LABEL", "DATA"}},
         {"Volume Label  : DATA", "File System  : FAT32"}},
        {"udev has no record of it (no udevd)", {}, {"Drive : "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run run = formatAsNobody(loop, c.record);
        const std::string root = std::string(1, run.letter) + ":\\";
        std::vector<std::string> expected = {
            "===========================================",
            "          USB DISK REPORT            ",
            "===========================================",
            "Date: 2026.12.11.",
            "Time: 14:03:22",
            "",
            "<<   Drive   >>",
        };
        for (const std::string& line : c.drive) {
            expected.push_back(line == "Drive : " ? line + root : line);
        }
        const std::string why = "Administrator rights are needed to format " + root + " (/dev/" +
                                name +
                                "): the authorization was refused or dismissed. Nothing was "
                                "written.";
        expected.insert(expected.end(), {why, "not formatted", "last message=" + why, "formats=0"});
        EXPECT_EQ(run.lines, expected);
        EXPECT_EQ(run.serviceStarts, 1u) << "the password is asked for once in a run";
    }
}

}  // namespace
}  // namespace calvora::storage::client
