// Every drive letter taken by loop devices: the service still reaches a stick named to it,
// and clvra-format an image named by its path. A program of its own, run alone: while it holds
// two dozen loop devices, no other test's stick could get a letter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
};

// Two dozen loop devices, which a user allowed udisks' loop-setup may attach, take every drive
// letter: the service still reaches a stick named to it, and clvra-format an image named by its
// path.
TEST_F(LettersTakenTest, ManyLoopDevicesKeepNoDriveOutOfReach) {
    std::vector<std::string> loops;
    for (int i = 0; i < 26; ++i) {
        loops.push_back(
            sticks().shapedStick("many" + std::to_string(i) + ".img", [](const std::string&) {}));
        ASSERT_FALSE(loops.back().empty());
    }
    // The one that gets a letter last in every table: the highest loop number.
    const std::string last = *std::max_element(loops.begin(), loops.end(),
                                               [](const std::string& a, const std::string& b) {
                                                   return storage::discovery::naturalLess(a, b);
                                               });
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

    const std::string image = (folder() / "demo.img").string();
    EXPECT_EQ(shell(std::string(CLVRA_FORMAT_PROGRAM) + " --create 64M --label DEMO --yes " +
                    image + " >/dev/null 2>&1 && echo formatted"),
              "formatted\n");
    EXPECT_EQ(shell("blkid -p -s LABEL -o value " + image), "DEMO\n");
}

}  // namespace
}  // namespace calvora::storage
