// A caller that asks the service to format a fixed disk: refused unless the second
// authorization allows it, whatever the caller claims, and nothing is written when refused.
// The service runs in this process over pipes, with a sysfs tree of the test's own that shows
// the test's loop device as a fixed disk on a PCI bus (a loop device is always removable to
// the kernel's sysfs). The fixed disk's node in /dev is made by the test and leads to that
// loop device only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "storage/protocol/device_identity.h"
#include "storage/protocol/disk_protocol.h"
#include "storage/protocol/line_channel.h"
#include "storage/service/disk_service.h"

#include "storage_test_shell.h"

namespace calvora::storage {
using namespace calvora::platform;
using namespace calvora::storage::protocol;
using namespace calvora::storage::service;
namespace {
namespace fs = std::filesystem;

using calvora::storage::testing::contentOf;
using calvora::storage::testing::shell;
using calvora::testing::LoopStickTest;

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

class FixedDiskServiceTest : public LoopStickTest<> {
protected:
    FixedDiskServiceTest() : LoopStickTest("calvora-fixed", {"mkfs.fat"}) {}
    void SetUp() override {
        LoopStickTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_loop = sticks().stick("fixed.img", "KEEPME");
        ASSERT_FALSE(m_loop.empty());
        m_image = sticks().imageOf(m_loop);
        makeFixedDisk();
    }
    void TearDown() override {
        if (!m_node.empty()) {
            ::unlink(m_node.c_str());
        }
        LoopStickTest::TearDown();
    }

    // The loop device again, under a name of its own, as a fixed disk: a sysfs entry on a PCI
    // bus, not removable, and a node in /dev with the loop device's own number.
    void makeFixedDisk() {
        struct stat loop {};
        ASSERT_EQ(::stat(m_loop.c_str(), &loop), 0);
        ASSERT_TRUE(S_ISBLK(loop.st_mode));
        const std::string number =
            std::to_string(major(loop.st_rdev)) + ":" + std::to_string(minor(loop.st_rdev));
        m_name = "calvorafixed" + std::to_string(::getpid());
        m_sys = sticks().folder() / "sys";
        const fs::path device = m_sys / "devices/pci0000:00/0000:00:05.0/virtio5/block" / m_name;
        writeFile(device / "dev", number);
        writeFile(device / "size", std::to_string((64 << 20) / 512));
        writeFile(device / "removable", "0");
        writeFile(device / "ro", "0");
        writeFile(device / "diskseq", "4242");
        fs::create_directories(device / "holders");
        fs::create_directories(device / "slaves");
        fs::create_directories(m_sys / "class/block");
        fs::create_directories(m_sys / "dev/block");
        fs::create_symlink(device, m_sys / "class/block" / m_name);
        fs::create_symlink(device, m_sys / "dev/block" / number);
        m_node = "/dev/" + m_name;
        ASSERT_EQ(::mknod(m_node.c_str(), S_IFBLK | 0600, loop.st_rdev), 0) << m_node;
    }

    // One format request to a service of this process that allows fixed disks as asked; the
    // report's lines, and whether the second authorization was asked.
    struct Outcome {
        std::vector<std::string> lines;
        bool succeeded = false;
        int askedForFixed = 0;
        std::vector<bool> askedWithInteraction;
        std::optional<std::string> checkRefusal;  // of a check alone
    };
    Outcome formatThroughTheService(bool callerAllowsFixed, bool polkitAllowsFixed) {
        return formatThroughTheService(callerAllowsFixed,
                                       polkitAllowsFixed
                                           ? platform::linux_os::PolkitAnswer::Authorized
                                           : platform::linux_os::PolkitAnswer::NotAuthorized,
                                       false);
    }
    Outcome formatThroughTheService(bool callerAllowsFixed,
                                    platform::linux_os::PolkitAnswer polkitAnswer, bool dryRun) {
        int toService[2];
        int fromService[2];
        EXPECT_EQ(::pipe(toService), 0);
        EXPECT_EQ(::pipe(fromService), 0);
        std::atomic<int> asked = 0;
        std::vector<bool> interactions;
        DiskServiceSettings settings;
        settings.askPolkit = [&](const std::string&, bool interactive) {
            ++asked;
            interactions.push_back(interactive);
            return polkitAnswer;
        };
        settings.tablePaths.sysRoot = m_sys.string();
        settings.sysRoot = m_sys.string();
        settings.mountBase = (sticks().folder() / "mounts").string();
        std::thread serving([&] {
            LineChannel channel(toService[0], fromService[1]);
            DiskService(channel, settings).run();
            ::close(fromService[1]);
        });

        Outcome outcome;
        LineChannel caller(fromService[0], toService[1]);
        caller.writeLine("hello version=" + std::to_string(kProtocolVersion));
        caller.readLine();
        const std::optional<DeviceIdentity> identity = identityOfDevice(m_node, m_sys.string());
        EXPECT_TRUE(identity) << "the fake sysfs names the node";
        FormatRequestFields request;
        request.device = identity.value_or(DeviceIdentity{});
        request.root = "F:\\";
        request.fileSystemName = "FAT32";
        request.labelUtf8 = "WIPED";
        request.quick = true;
        request.allowFixed = callerAllowsFixed;
        request.oemCodePage = "CP437";
        request.dryRun = dryRun;
        caller.writeLine(encodeMessage(formatMessage(request)));
        if (dryRun) {
            std::optional<LineChannel::Line> line = caller.readLine();
            std::string error;
            std::optional<Message> checked = line ? decodeMessage(line->text, error) : std::nullopt;
            EXPECT_TRUE(checked && checked->name == "checked");
            if (checked && checked->field("reason") != nullptr) {
                outcome.checkRefusal = *checked->field("reason");
            }
        }
        while (std::optional<LineChannel::Line> line = dryRun ? std::nullopt : caller.readLine()) {
            std::string error;
            std::optional<Message> message = decodeMessage(line->text, error);
            if (!message || message->name == "done") {
                break;
            }
            const std::string* code = message->field("code");
            if (code != nullptr && *code == "14") {
                outcome.lines.push_back(*message->field("text"));
            }
            if (code != nullptr && *code == "11") {
                outcome.succeeded = *message->field("flag") == "1";
            }
            caller.writeLine("answer go=1");
        }
        ::close(toService[1]);
        serving.join();
        ::close(toService[0]);
        ::close(fromService[0]);
        outcome.askedForFixed = asked;
        outcome.askedWithInteraction = interactions;
        return outcome;
    }

    fs::path m_sys;
    std::string m_image;
    std::string m_loop;
    std::string m_name;
    std::string m_node;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST_F(FixedDiskServiceTest, WithoutTheSecondAuthorizationAFixedDiskIsNeverWritten) {
    const std::string before = contentOf(m_image);
    struct Case {
        const char* what;
        bool callerAllowsFixed;
        bool polkitAllowsFixed;
        int asked;
    };
    for (const Case& c : {Case{"the caller does not ask for fixed disks", false, true, 0},
                          Case{"polkit says no", true, false, 1}}) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = formatThroughTheService(c.callerAllowsFixed, c.polkitAllowsFixed);
        EXPECT_FALSE(outcome.succeeded) << joined(outcome.lines);
        EXPECT_NE(joined(outcome.lines).find("is a fixed drive"), std::string::npos)
            << joined(outcome.lines);
        EXPECT_EQ(outcome.askedForFixed, c.asked);
        EXPECT_TRUE(contentOf(m_image) == before) << "the fixed disk was changed";
    }
}

TEST_F(FixedDiskServiceTest, WithItTheSameDiskIsFormatted) {
    // The fixture's disk is one the service would format: the refusals above are the fixed
    // disk's, not some other fault of the fixture's.
    const Outcome outcome = formatThroughTheService(true, true);
    EXPECT_TRUE(outcome.succeeded) << joined(outcome.lines);
    EXPECT_EQ(outcome.askedForFixed, 1);
    EXPECT_EQ(shell("blkid -p -s LABEL -o value " + m_image), "WIPED\n");
}

// A check alone never has an agent ask the user for a password (a caller could otherwise pop
// the fixed drive's question up as often as it likes): it asks polkit without interaction, and
// a yes after authentication passes the check, for the run to ask.
TEST_F(FixedDiskServiceTest, ACheckAloneAsksPolkitWithoutInteraction) {
    using platform::linux_os::PolkitAnswer;
    const std::string before = contentOf(m_image);
    struct Case {
        const char* what;
        PolkitAnswer answer;
        bool refused;
    };
    for (const Case& c : {Case{"yes after a password", PolkitAnswer::AfterAuthentication, false},
                          Case{"no", PolkitAnswer::NotAuthorized, true}}) {
        SCOPED_TRACE(c.what);
        const Outcome checked = formatThroughTheService(true, c.answer, true);
        EXPECT_EQ(checked.askedWithInteraction, std::vector<bool>{false});
        EXPECT_EQ(checked.checkRefusal.has_value(), c.refused) << checked.checkRefusal.value_or("");
    }
    const Outcome run = formatThroughTheService(true, PolkitAnswer::NotAuthorized, false);
    EXPECT_EQ(run.askedWithInteraction, std::vector<bool>{true}) << "a run asks the user";
    EXPECT_TRUE(contentOf(m_image) == before);
}

}  // namespace
}  // namespace calvora::storage
