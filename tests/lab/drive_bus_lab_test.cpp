// The drive list on a real bus: sticks on xHCI, a virtio and a SATA disk, a card reader whose
// medium is ejected, sticks plugged and pulled while the guest runs, and "Safely remove".
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "lab_suite.h"

namespace calvora::lab {
namespace {

using namespace std::chrono_literals;

std::string lineWith(const std::string& text, const std::string& part) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(part) != std::string::npos) {
            return line;
        }
    }
    return "";
}

class DriveBusLab : public LabSuite<DriveBusLab> {
public:
    static constexpr const char* kGuestName = "drive-bus";
    static std::vector<LabDisk> disks() {
        return {
            {.id = "stick", .vendor = "SANDISK", .model = "CRUZER BLADE"},
            {.id = "reader",
             .vendor = "GENERIC",
             .model = "SD CARD READER",
             .hostPrepare = "mkfs.fat -n CARD \"$IMAGE\""},
            {.id = "removed", .vendor = "KINGSTON", .model = "DATATRAVELER"},
            {.id = "locked", .readOnly = true, .hostPrepare = "mkfs.fat -F 32 -n OLD \"$IMAGE\""},
            {.id = "virtio", .bus = Bus::Virtio},
            {.id = "sata", .bus = Bus::Ahci},
        };
    }

protected:
    // A lab disk as Calvora's Linux layer sees it (calvora-lab-probe): its device, the letter
    // and type the drive table gives it, and whether the window's drive box offers it.
    struct SeenDrive {
        std::string device;
        std::string letter;
        std::string type;
        bool offered = false;
        std::string probeOutput;
    };
    SeenDrive seen(const std::string& id) {
        const GuestRun run = guest().run("echo \"device $(disk " + id + ")\"; $probe");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        SeenDrive drive{.probeOutput = run.out};
        std::smatch match;
        if (std::regex_search(run.out, match, std::regex("device (/dev/[a-z]+)\n"))) {
            drive.device = match[1].str();
        }
        if (std::regex_search(run.out, match,
                              std::regex("drive ([A-Z]:) ([a-z]+) " + drive.device + "\n"))) {
            drive.letter = match[1].str();
            drive.type = match[2].str();
            drive.offered = lineWith(run.out, "offered").find(drive.letter) != std::string::npos;
        }
        return drive;
    }
};

TEST_F(DriveBusLab, AStickOnXhciIsARemovableUsbDriveWithItsVendorAndModel) {
    const SeenDrive stick = seen("stick");
    ASSERT_FALSE(stick.letter.empty()) << stick.probeOutput;
    EXPECT_EQ(stick.type, "removable") << stick.probeOutput;
    EXPECT_TRUE(stick.offered) << stick.probeOutput;
    // The SCSI vendor and model of the USB device, as the USB watcher's registry reads them.
    EXPECT_NE(lineWith(stick.probeOutput, "usb 46F4:0001 SANDISK|CRUZER BLADE"), "")
        << stick.probeOutput;

    const GuestRun list = guest().run("$clvra_format --list");
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(lineWith(list.out, stick.device).find("removable"), std::string::npos) << list.out;
}

class DriveBusLabFixedDisk : public DriveBusLab,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(DriveBusLabFixedDisk, IsFixedAndNeverOfferedByTheWindow) {
    const SeenDrive disk = seen(GetParam());
    ASSERT_FALSE(disk.letter.empty()) << disk.probeOutput;
    EXPECT_EQ(disk.type, "fixed") << disk.probeOutput;
    EXPECT_FALSE(disk.offered) << disk.probeOutput;

    // clvra-format formats it only with --allow-fixed; without, it is refused untouched.
    const GuestRun format = guest().run("$clvra_format --yes --quick " + disk.device);
    EXPECT_NE(format.exitCode, 0) << format.out << format.err;
    EXPECT_NE(format.err.find("fixed"), std::string::npos) << format.err;
}

INSTANTIATE_TEST_SUITE_P(Bus, DriveBusLabFixedDisk, ::testing::Values("virtio", "sata"));

std::string sha256Of(const std::string& path) {
    std::string digest;
    if (FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r")) {
        char buffer[65] = {};
        if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            digest = buffer;
        }
        pclose(pipe);
    }
    return digest;
}

class DriveBusLabWriteProtected : public DriveBusLab,
                                  public ::testing::WithParamInterface<const char*> {};

// A stick whose medium is write-protected (/sys/block/sdX/ro = 1): the format, and "Use the
// whole stick", are refused with the write protection as the reason, and nothing changes.
TEST_P(DriveBusLabWriteProtected, IsRefusedAsWriteProtectedAndLeftAsItWas) {
    const std::string image = guest().imagePath("locked");
    const std::string before = sha256Of(image);
    const GuestRun run = guest().run(
        "dev=$(disk locked) || exit 99\n"
        "echo \"ro $(cat /sys/class/block/${dev#/dev/}/ro)\" >&2\n"
        "$clvra_format --yes --label LOCKED " +
        std::string(GetParam()) + " $dev");
    EXPECT_NE(run.err.find("ro 1\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("is write-protected"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.err.find("In Use"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "refused before the question, so no report";
    EXPECT_EQ(sha256Of(image), before);
}

INSTANTIATE_TEST_SUITE_P(Stick, DriveBusLabWriteProtected,
                         ::testing::Values("--fs FAT32", "--fs FAT32 --whole-device"));

TEST_F(DriveBusLab, ACardReaderWithoutAMediumAnswersAtOnce) {
    const GuestRun before = guest().run("disk reader");
    ASSERT_EQ(before.exitCode, 0) << before.err;
    const std::string device = before.out.substr(0, before.out.find('\n'));
    const GuestRun withCard = guest().run("$clvra_format --list");
    EXPECT_NE(lineWith(withCard.out, device).find("CARD"), std::string::npos) << withCard.out;

    guest().qmp("eject", R"({"id":"reader-disk","force":true})");
    // The kernel notices that the medium has gone at the next open (desktops poll); the list
    // must then neither wait for it nor show the card's file system.
    const GuestRun list =
        guest().run("for _ in $(seq 100); do blkid -p " + device +
                    " >/dev/null 2>&1\n"
                    "  [ \"$(cat /sys/block/" +
                    device.substr(5) +
                    "/size)\" = 0 ] && break; sleep 0.1; done\n"
                    "start=$(date +%s%N); timeout 20 $clvra_format --list; rc=$?\n"
                    "echo \"took $(( ($(date +%s%N) - start) / 1000000 )) ms\" >&2; exit $rc");
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(lineWith(list.out, device).find("CARD"), std::string::npos) << list.out << list.err;
    std::smatch took;
    ASSERT_TRUE(std::regex_search(list.err, took, std::regex("took ([0-9]+) ms"))) << list.err;
    // "At once": no wait for a medium, so no more than the list of the other drives costs.
    EXPECT_LT(std::stoi(took[1].str()), 5000) << list.err;
}

TEST_F(DriveBusLab, AStickPluggedWhileTheGuestRunsIsListedAndGoesWhenPulled) {
    guest().plug({.id = "hotplug", .size = 32ull << 20});
    const GuestRun plugged =
        guest().run("dev=$(disk hotplug) && echo $dev && $clvra_format --list");
    ASSERT_EQ(plugged.exitCode, 0) << plugged.err;
    const std::string device = plugged.out.substr(0, plugged.out.find('\n'));
    EXPECT_NE(lineWith(plugged.out.substr(device.size()), device).find("removable"),
              std::string::npos)
        << plugged.out;

    guest().pull("hotplug");
    const GuestRun pulled = guest().run("gone " + device + " && $clvra_format --list");
    ASSERT_EQ(pulled.exitCode, 0) << pulled.err;
    EXPECT_EQ(lineWith(pulled.out, device), "") << pulled.out;
}

TEST_F(DriveBusLab, SafelyRemoveTakesARealUsbStickOffTheBus) {
    const GuestRun run = guest().run(
        "dev=$(disk removed) || exit 99\n"
        "$clvra_format --power-off $dev; rc=$?\n"
        "gone $dev && echo \"gone $dev\"\n"
        "exit $rc");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(lineWith(run.out, "gone /dev/"), "") << run.out << run.err;
}

TEST_F(DriveBusLab, SafelyRemoveRefusesAFixedDisk) {
    const GuestRun run = guest().run(
        "dev=$(disk virtio) || exit 99\n"
        "$clvra_format --power-off $dev; rc=$?\n"
        "[ -e /sys/class/block/${dev#/dev/} ] && echo still there\n"
        "exit $rc");
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("is not a USB drive"), std::string::npos) << run.err;
    EXPECT_NE(lineWith(run.out, "still there"), "") << run.out;
}

}  // namespace
}  // namespace calvora::lab
