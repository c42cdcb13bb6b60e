// Every drive letter taken by loop devices: the service still reaches a stick named to it,
// clvra-format an image named by its path, and a drive beyond the letters by its volume path. A
// program of its own, run alone: while it holds two dozen loop devices, no other test's stick could
// get a letter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/drive_root.h"
#include "storage/client/disk_service_client.h"
#include "storage/discovery/block_scan.h"
#include "storage/protocol/device_identity.h"
#include "storage/protocol/disk_protocol.h"

#include "storage_test_shell.h"

namespace calvora::storage {
using namespace calvora::platform;
using namespace calvora::storage::protocol;
using namespace calvora::storage::discovery;
using namespace calvora::storage::client;
namespace {
namespace fs = std::filesystem;

using calvora::storage::testing::shell;
using calvora::testing::LoopStickTest;

class LettersTakenTest : public LoopStickTest<> {
protected:
    LettersTakenTest() : LoopStickTest("calvora-letters", {"mkfs.fat"}) {}

    // Two dozen loop devices, which a user allowed udisks' loop-setup may attach, over blank
    // images: they take every drive letter. Answers the one that gets a letter last in every
    // table, the highest loop number, which gets none.
    std::string takeEveryLetter() {
        std::vector<std::string> loops;
        for (int i = 0; i < 26; ++i) {
            loops.push_back(sticks().shapedStick("many" + std::to_string(i) + ".img",
                                                 [](const std::string&) {}));
            if (loops.back().empty()) {
                ADD_FAILURE() << "no loop device";
                return {};
            }
        }
        return *std::max_element(loops.begin(), loops.end(),
                                 [](const std::string& a, const std::string& b) {
                                     return storage::discovery::naturalLess(a, b);
                                 });
    }
};

// The build's clvra-format, or another copy (an installed one) named by
// CALVORA_TEST_CLVRA_FORMAT.
std::string clvraFormat(const std::string& arguments) {
    const char* other = std::getenv("CALVORA_TEST_CLVRA_FORMAT");
    return std::string(other != nullptr && *other != '\0' ? other : CLVRA_FORMAT_PROGRAM) + " " +
           arguments;
}

// Two dozen loop devices, which a user allowed udisks' loop-setup may attach, take every drive
// letter: the service still reaches a stick named to it, and clvra-format an image named by its
// path.
TEST_F(LettersTakenTest, ManyLoopDevicesKeepNoDriveOutOfReach) {
    const std::string last = takeEveryLetter();
    ASSERT_FALSE(last.empty());
    shell("mkfs.fat -F 32 -n LASTONE " + sticks().ours(last));
    const std::optional<DeviceIdentity> identity = identityOfDevice(last);
    ASSERT_TRUE(identity);
    DiskServiceClient client({CALVORA_DISK_SERVICE});
    std::string why;
    ASSERT_TRUE(client.start(why)) << why;
    ASSERT_TRUE(client.send(volumeMessage(*identity)));
    const std::optional<Message> volume = client.receive();
    ASSERT_TRUE(volume);
    EXPECT_EQ(*volume->field("found"), "1") << encodeMessage(*volume);
    EXPECT_EQ(*volume->field("label"), "LASTONE");

    const std::string image = (sticks().folder() / "demo.img").string();
    EXPECT_EQ(shell(clvraFormat("--create 64M --label DEMO --yes " + image +
                                " >/dev/null 2>&1 && echo formatted")),
              "formatted\n");
    EXPECT_EQ(shell("blkid -p -s LABEL -o value " + image), "DEMO\n");
}

// The drive without a letter is listed with its volume path in place of one, and formatted by
// it as by a letter, the report naming the volume path; by its device path too, and --power-off
// judges it by what it is, not by a letter it lacks.
TEST_F(LettersTakenTest, ADriveBeyondTheLettersIsListedAndFormattedByItsVolumePath) {
    const std::string last = takeEveryLetter();
    ASSERT_FALSE(last.empty());
    shell("mkfs.fat -F 32 -n LASTONE " + sticks().ours(last) + " >/dev/null");

    const std::string list = shell(clvraFormat("--list"));
    std::string root;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with("  " + last)) {
            root = line.substr(0, line.find("  "));
        }
    }
    ASSERT_TRUE(root.starts_with("\\\\?\\Volume{") && root.ends_with("}\\")) << list;
    ASSERT_TRUE(DriveRoot::parse(root)) << root;
    EXPECT_NE(list.find("LASTONE"), std::string::npos) << list;

    const std::string report =
        shell(clvraFormat("--yes --quick --label BEYOND '" + root + "' 2>&1; echo exit=$?"));
    // The engine's drive check and space lines, on the root in capitals as the engine has it.
    EXPECT_NE(report.find("Volume Label  : LASTONE"), std::string::npos) << report;
    EXPECT_NE(report.find("Volume Space  :  " + platform::asciiUpperCase(root)), std::string::npos)
        << report;
    EXPECT_NE(report.find("Volume Label  : BEYOND"), std::string::npos) << report;
    EXPECT_NE(report.find("Finished : OK"), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("exit=0\n")) << report;
    EXPECT_EQ(shell("blkid -p -s LABEL -o value " + last), "BEYOND\n");

    EXPECT_EQ(shell(clvraFormat("--yes --fs exfat --label BYPATH " + last +
                                " >/dev/null 2>&1 && echo formatted")),
              "formatted\n");
    EXPECT_EQ(shell("blkid -p -s LABEL -o value " + last), "BYPATH\n");

    const std::string powerOff = shell(clvraFormat("--power-off " + last + " 2>&1"));
    EXPECT_EQ(powerOff.find("No drive letter"), std::string::npos) << powerOff;
    EXPECT_NE(powerOff.find("cannot be powered off"), std::string::npos) << powerOff;
}

}  // namespace
}  // namespace calvora::storage
