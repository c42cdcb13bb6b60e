// The disk service as its callers meet it: the real program over pipes (as pkexec starts it),
// on loop devices this test attaches over its own image files. A format through it reports
// what the in-process library reports; hostile and malformed requests are refused without
// writing anything, and the service goes on answering.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/Unit_formatdisk.h"
#include "platform/linux/linux_system.h"
#include "storage/client/disk_service_client.h"
#include "storage/client/drive_power_off.h"
#include "storage/client/format_library_via_service.h"
#include "storage/client/volume_mounts_via_service.h"
#include "storage/client/volumes_via_service.h"
#include "storage/discovery/block_scan.h"
#include "storage/discovery/drive_table.h"
#include "storage/format/linux_format_library.h"
#include "storage/protocol/device_identity.h"

#include "storage_test_shell.h"

namespace calvora::storage {
using namespace calvora::platform;
using namespace calvora::storage::protocol;
using namespace calvora::storage::discovery;
using namespace calvora::storage::format;
using namespace calvora::storage::client;
namespace {
namespace fs = std::filesystem;
namespace lx = platform::linux_os;

constexpr std::uint64_t kMiB = 1024 * 1024;

using calvora::storage::testing::contentOf;
using calvora::storage::testing::isMounted;
using calvora::storage::testing::letterOf;
using calvora::storage::testing::shell;
using calvora::testing::LoopStickTest;

class DiskServiceTest : public LoopStickTest<> {
protected:
    DiskServiceTest() : LoopStickTest("calvora-service", {"mkfs.fat"}) {}

    std::string stick(const std::string& name, const std::string& label = "OLD") {
        return sticks().stick(name, label);
    }
    std::string imageOf(const std::string& loop) { return sticks().imageOf(loop); }
};

// The engine's report of one format, with what differs between two sticks (letter, device,
// time) made alike.
std::vector<std::string> formatWithEngine(platform::FormatLibrary& library,
                                          platform::Volumes& volumes, char letter,
                                          const std::string& device, bool quick) {
    lx::LinuxSystemInfo system;
    lx::LinuxClock clock;
    lx::LinuxCodePages codePages("CP1252", "CP437");
    engine::FmifsBinding binding(library, system);
    engine::Tdorvformatcheckdisk formatter({binding, volumes, clock, codePages});
    std::vector<std::string> lines;
    formatter.onInfoEvent = [&](const std::string& line, bool&) {
        std::string text = std::regex_replace(line, std::regex("^\\d\\d:\\d\\d:\\d\\d"), "TIME");
        text = std::regex_replace(text, std::regex("Date: .*|Time: .*"), "WHEN");
        text = std::regex_replace(text, std::regex(device), "DEVICE");
        text = std::regex_replace(text, std::regex(std::string(1, letter) + ":\\\\"), "X:\\");
        text = std::regex_replace(text, std::regex("in [0-9.]+ s.*"), "in S");
        lines.push_back(text);
    };
    formatter.FormatDisk(std::string(1, letter) + ":\\", 0, 2, "NEW", quick, 0);
    return lines;
}

TEST_F(DiskServiceTest, AFormatThroughTheServiceReportsWhatTheLibraryReports) {
    const std::string first = stick("first.img");
    const std::string second = stick("second.img");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    storage::discovery::DriveTable table;
    const char firstLetter = letterOf(table, first);
    const char secondLetter = letterOf(table, second);
    ASSERT_NE(firstLetter, 0);
    ASSERT_NE(secondLetter, 0);

    struct Run {
        bool quick;
        bool checkCapacity;
    };
    for (const Run run : {Run{true, false}, Run{false, false}, Run{false, true}}) {
        storage::format::LinuxFormatOptions options =
            storage::format::LinuxFormatOptions::defaults("CP437");
        options.checkCapacity = run.checkCapacity;
        storage::format::LinuxFormatLibrary inProcess(table, options);
        const std::vector<std::string> direct =
            formatWithEngine(inProcess, table, firstLetter, first, run.quick);

        DiskServiceClient client({CALVORA_DISK_SERVICE});
        storage::format::LinuxFormatLibrary inProcessForService(
            table, storage::format::LinuxFormatOptions::defaults("CP437"));
        FormatLibraryViaService service(client, table, inProcessForService, "CP437");
        service.setCapacityCheck(run.checkCapacity);
        const std::vector<std::string> relayed =
            formatWithEngine(service, table, secondLetter, second, run.quick);

        EXPECT_EQ(relayed, direct);
        // The check's lines come through the service as the library's other lines do.
        EXPECT_EQ(std::find(relayed.begin(), relayed.end(),
                            "Every one of the 16384 blocks of 4 KiB read back as written: no bad "
                            "blocks, and the drive holds all 64.0 MiB it claims.") != relayed.end(),
                  run.checkCapacity);
        EXPECT_NE(std::find(relayed.begin(), relayed.end(), "TIME: Finished : OK  "),
                  relayed.end());
        EXPECT_EQ(shell("blkid -p -s LABEL -o value " + second), "NEW\n");
    }
}

TEST_F(DiskServiceTest, AStopAtTheFirstCallbackReachesTheServiceAndNothingIsWritten) {
    const std::string loop = stick("stop.img", "KEEPME");
    ASSERT_FALSE(loop.empty());
    storage::discovery::DriveTable table;
    const char letter = letterOf(table, loop);
    const std::string before = contentOf(imageOf(loop));
    storage::format::LinuxFormatLibrary inProcess(
        table, storage::format::LinuxFormatOptions::defaults("CP437"));
    DiskServiceClient client({CALVORA_DISK_SERVICE});
    FormatLibraryViaService service(client, table, inProcess, "CP437");

    static std::vector<std::string> texts;
    texts.clear();
    platform::FormatExArguments arguments{};
    arguments.root = {static_cast<char16_t>(letter), u':', u'\\'};
    arguments.mediaFlag = platform::kMediaHardDisk;
    arguments.fileSystemName = u"FAT32";
    arguments.label = u"NEW";
    service.formatEx(arguments, [](std::uint32_t code, std::uint32_t, void* data) -> std::uint8_t {
        if (code == 14) {
            texts.push_back(static_cast<platform::TextOutput*>(data)->output);
        }
        return 0;
    });
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("before anything was written"), std::string::npos) << texts.back();
    EXPECT_TRUE(contentOf(imageOf(loop)) == before);
}

// The service the client started: the one child of this process running it.
pid_t serviceChild() {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t parent = 0;
        if (stat >> pid >> name >> state >> parent && parent == ::getpid() &&
            name.find("clvra-disk") != std::string::npos) {
            return static_cast<pid_t>(std::stoi(pid));
        }
    }
    return -1;
}

// SIGTERM in the middle of a full format's zeros: the run stops as an Abort would, writes its
// rescue file system and says so, and only then does the service end.
TEST_F(DiskServiceTest, ASigtermInMidRunLeavesAFileSystemAndAnHonestEnd) {
    const std::string loop = stick("term.img", "OLD");
    ASSERT_FALSE(loop.empty());
    storage::discovery::DriveTable table;
    const char letter = letterOf(table, loop);
    storage::format::LinuxFormatLibrary inProcess(
        table, storage::format::LinuxFormatOptions::defaults("CP437"));
    DiskServiceClient client({CALVORA_DISK_SERVICE});
    FormatLibraryViaService service(client, table, inProcess, "CP437");

    static std::vector<std::string> texts;
    static pid_t servicePid;
    texts.clear();
    servicePid = -1;
    platform::FormatExArguments arguments{};
    arguments.root = {static_cast<char16_t>(letter), u':', u'\\'};
    arguments.mediaFlag = platform::kMediaHardDisk;
    arguments.fileSystemName = u"FAT32";
    arguments.label = u"NEW";
    arguments.quickFormat = 0;
    service.formatEx(arguments, [](std::uint32_t code, std::uint32_t, void* data) -> std::uint8_t {
        if (code == 14) {
            texts.push_back(static_cast<platform::TextOutput*>(data)->output);
        }
        // Once the zeros are being written: the service is waiting for this answer.
        if (code == 0 && servicePid == -1 && *static_cast<const std::int32_t*>(data) > 0) {
            servicePid = serviceChild();
            if (servicePid > 0) {
                ::kill(servicePid, SIGTERM);
            }
        }
        return 1;
    });
    ASSERT_GT(servicePid, 0) << "the zeros never reported progress";
    int status = 0;
    // The service ends by itself after its answer (the client reaps one that died at once).
    if (::waitpid(servicePid, &status, 0) == servicePid) {
        EXPECT_TRUE(WIFEXITED(status)) << "the service died of signal " << WTERMSIG(status);
    }
    EXPECT_EQ(shell("blkid -p -s LABEL -o value " + loop), "NEW\n");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(),
              "The drive holds a fresh empty FAT32 file system; not all of its old data was "
              "overwritten.");
}

// What a hostile or broken caller may send: each is refused, nothing is written, and the
// service still answers the next request.
TEST_F(DiskServiceTest, HostileRequestsAreRefusedAndTheServiceGoesOn) {
    const std::string loop = stick("hostile.img", "KEEPME");
    ASSERT_FALSE(loop.empty());
    const std::string before = contentOf(imageOf(loop));
    std::optional<DeviceIdentity> identity = identityOfDevice(loop);
    ASSERT_TRUE(identity);
    DiskServiceClient client({CALVORA_DISK_SERVICE});

    std::string why;
    FormatRequestFields request;
    request.device = *identity;
    request.root = "E:\\";
    request.fileSystemName = "FAT32";
    request.labelUtf8 = "HOSTILE";
    request.oemCodePage = "CP437";
    ASSERT_TRUE(client.start(why)) << why;

    auto expectRefusedRun = [&](FormatRequestFields asked, const std::string& reason) {
        ASSERT_TRUE(client.send(formatMessage(asked)));
        std::string texts;
        bool failed = false;
        for (std::optional<Message> reply = client.receive(); reply && reply->name != "done";
             reply = client.receive()) {
            ASSERT_EQ(reply->name, "callback") << encodeMessage(*reply);
            if (const std::string* text = reply->field("text")) {
                texts += *text + "\n";
            }
            failed = failed || (*reply->field("code") == "11" && *reply->field("flag") == "0");
            ASSERT_TRUE(client.send(Message{"answer", {}}.with("go", "1")));
        }
        EXPECT_TRUE(failed) << texts;
        EXPECT_NE(texts.find(reason), std::string::npos) << texts;
    };
    // A swapped medium: the same device, another disk sequence number.
    FormatRequestFields swapped = request;
    swapped.device.diskSequence = swapped.device.diskSequence + "9";
    expectRefusedRun(swapped, "is not the device that was chosen");
    // A name that does not go with the device number.
    FormatRequestFields otherName = request;
    otherName.device.name = identity->name == "loop0" ? "loop1" : "loop0";
    expectRefusedRun(otherName, "is not the device that was chosen");
    // A device that is not there.
    FormatRequestFields absent = request;
    absent.device.name = "sdzz9";
    expectRefusedRun(absent, "is not the device that was chosen");

    EXPECT_TRUE(contentOf(imageOf(loop)) == before);

    // The disk the running system stands on, named correctly: refused. Asked as a check alone,
    // so that even a faulty service could not write it.
    const std::string system = shell("findmnt -no SOURCE /");
    if (std::optional<DeviceIdentity> root =
            identityOfDevice(system.substr(0, system.find('\n')))) {
        FormatRequestFields systemDisk = request;
        systemDisk.device = *root;
        systemDisk.dryRun = true;
        ASSERT_TRUE(client.send(formatMessage(systemDisk)));
        std::optional<Message> checked = client.receive();
        ASSERT_TRUE(checked);
        ASSERT_NE(checked->field("reason"), nullptr) << encodeMessage(*checked);
        EXPECT_NE(checked->field("reason")->find("running system"), std::string::npos)
            << *checked->field("reason");
    }

    // Still answering, and the right device is still found.
    ASSERT_TRUE(client.send(volumeMessage(*identity)));
    std::optional<Message> volume = client.receive();
    ASSERT_TRUE(volume);
    EXPECT_EQ(*volume->field("found"), "1");
    EXPECT_EQ(*volume->field("label"), "KEEPME");
    storage::discovery::DriveTable table;
    EXPECT_EQ(*volume->field("total"),
              std::to_string(table.totalBytes(letterOf(table, loop) - 'A' + 1)));
}

TEST_F(DiskServiceTest, MalformedLinesGetAnErrorAndTheServiceGoesOn) {
    // The real program's input, written raw: nothing a caller sends ends the service.
    int toService[2];
    int fromService[2];
    ASSERT_EQ(::pipe(toService), 0);
    ASSERT_EQ(::pipe(fromService), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(toService[0], STDIN_FILENO);
        ::dup2(fromService[1], STDOUT_FILENO);
        ::close(toService[1]);
        ::close(fromService[0]);
        ::execl(CALVORA_DISK_SERVICE, CALVORA_DISK_SERVICE, nullptr);
        _exit(127);
    }
    ::close(toService[0]);
    ::close(fromService[1]);
    LineChannel channel(fromService[0], toService[1]);
    const std::vector<std::string> lines = {
        "volume name=loop0 dev=7:0",  // before the greeting
        "hello version=" + std::to_string(storage::protocol::kProtocolVersion),
        "format name=..%2F..%2Fetc dev=7:0",
        "erase all=1",
        std::string(kMaxLineBytes + 10, 'x'),
        std::string("\x01\x02\xff"),
        "format name=loop0 dev=7:0 root=E:%5C fs=FAT32 oem=CP437 label=%0A",
        "release name=loop0 dev=7:0 path=/dev/sda",
    };
    const std::vector<std::string> expected = {"error", "hello", "error", "error",
                                               "error", "error", "error", "error"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(channel.writeLine(lines[i]));
        std::optional<LineChannel::Line> reply = channel.readLine();
        ASSERT_TRUE(reply) << "the service ended at line " << i;
        EXPECT_TRUE(reply->text.starts_with(expected[i])) << i << ": " << reply->text;
    }
    ::close(toService[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ends when its caller goes";
    ::close(fromService[0]);
}

// The logs' copy after a format: the service mounts the stick in a folder of its own choosing
// (never one the caller names), undoes only its own mounts, and all of them when the caller
// goes.
TEST_F(DiskServiceTest, AMountForTheCallerIsUndoneOnRequestOrWhenTheCallerGoes) {
    const std::string loop = stick("mount.img");
    ASSERT_FALSE(loop.empty());
    std::string folder;
    {
        DiskServiceClient client({CALVORA_DISK_SERVICE});
        VolumeMountsViaService mounts(client);
        const std::optional<std::string> mounted = mounts.mount(loop);
        ASSERT_TRUE(mounted) << "the stick is mounted for the caller";
        EXPECT_TRUE(mounted->starts_with("/run/calvora/mnt-")) << *mounted;
        EXPECT_TRUE(isMounted(*mounted));
        std::ofstream(*mounted + "/written.txt") << "through the service's mount";
        EXPECT_EQ(mounts.mount(loop), mounted) << "asked twice, the same mount";
        EXPECT_TRUE(mounts.unmount(loop));
        EXPECT_FALSE(isMounted(*mounted));
        EXPECT_FALSE(fs::exists(*mounted)) << "the folder goes with the mount";
        EXPECT_FALSE(mounts.unmount(loop)) << "nothing of the service's own to undo";

        folder = mounts.mount(loop).value_or("");
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(fs::exists(folder + "/written.txt"));
    }
    // The client has gone, and with it the service, which unmounted what it mounted.
    EXPECT_FALSE(isMounted(folder));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(DiskServiceTest, OnlyRemovableFatExfatOrNtfsVolumesAreMountedAndUnmountUndoesOnlyItsOwn) {
    const std::string loop = stick("ext.img");
    ASSERT_FALSE(loop.empty());
    shell("mkfs.ext2 -q -F " + sticks().ours(loop));
    DiskServiceClient client({CALVORA_DISK_SERVICE});
    std::string why;
    ASSERT_TRUE(client.start(why)) << why;
    const auto ask = [&](const std::string& line) {
        std::string error;
        std::optional<Message> request = decodeMessage(line, error);
        EXPECT_TRUE(request) << error;
        EXPECT_TRUE(client.send(*request));
        return client.receive().value_or(Message{"none", {}});
    };
    const std::optional<DeviceIdentity> identity = identityOfDevice(loop);
    ASSERT_TRUE(identity);
    const Message ext2 = ask(encodeMessage(mountMessage(*identity)));
    EXPECT_EQ(ext2.name, "mount");
    EXPECT_EQ(ext2.field("path"), nullptr) << "ext2 is not mounted";
    EXPECT_NE(ext2.field("reason"), nullptr);
    // Another program's mount, and a device swapped for another medium, are left alone.
    const std::string theirs = (folder() / "theirs").string();
    fs::create_directories(theirs);
    ASSERT_EQ(shell("mount -t ext2 " + sticks().ours(loop) + " " + theirs + " && echo ok"), "ok\n");
    const Message unmount = ask(encodeMessage(unmountMessage(*identity)));
    EXPECT_EQ(unmount.name, "unmount");
    EXPECT_EQ(*unmount.field("done"), "0");
    EXPECT_TRUE(isMounted(theirs));
    shell("umount " + theirs);
    DeviceIdentity swapped = *identity;
    swapped.diskSequence = "1" + swapped.diskSequence + "9";
    shell("mkfs.fat -F 32 " + sticks().ours(loop));
    const Message refused = ask(encodeMessage(mountMessage(swapped)));
    EXPECT_EQ(refused.field("path"), nullptr) << "another medium than the one named";
}

// A loop device is no USB disk: the service says so and leaves it attached and unchanged; a
// device named with another medium's identity is refused before any check.
TEST_F(DiskServiceTest, PowerOffRefusesALoopDeviceAndLeavesItAsItWas) {
    const std::string loop = stick("poweroff.img");
    ASSERT_FALSE(loop.empty());
    const std::string before = contentOf(imageOf(loop));
    DiskServiceClient client({CALVORA_DISK_SERVICE});
    const platform::PowerOffResult result = powerOffThroughService(client, loop);
    EXPECT_FALSE(result.done);
    EXPECT_NE(result.reason.find("is not a USB drive"), std::string::npos) << result.reason;

    std::optional<DeviceIdentity> swapped = identityOfDevice(loop);
    ASSERT_TRUE(swapped);
    swapped->diskSequence = "1" + swapped->diskSequence + "9";
    ASSERT_TRUE(client.send(powerOffMessage(*swapped)));
    const std::optional<Message> answer = client.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->name, "power-off");
    EXPECT_EQ(*answer->field("done"), "0");
    EXPECT_NE(answer->field("reason")->find("not the device that was chosen"), std::string::npos);

    const std::string name = loop.substr(5);
    EXPECT_TRUE(fs::exists("/sys/block/" + name + "/loop/backing_file")) << "still attached";
    EXPECT_EQ(contentOf(imageOf(loop)), before);
}

}  // namespace
}  // namespace calvora::storage
