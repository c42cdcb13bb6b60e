// The drive list on a real bus: sticks on xHCI, a virtio and a SATA disk, a card reader whose
// medium is ejected, sticks plugged and pulled while the guest runs, and "Safely remove".
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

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
            {.id = "udisks", .vendor = "VERBATIM", .model = "STORE N GO"},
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

// What clvra's drive box lists (tests/lab/drive_box_watch.cpp): its letters, and the one
// selected ('\0' for none).
struct DriveBox {
    std::string letters;
    char selected = '\0';
    bool seen = false;
};

DriveBox lastDriveBox(const std::string& lines) {
    DriveBox box;
    const auto end = lines.rfind('\n');
    if (end == std::string::npos) {
        return box;
    }
    const auto start = lines.rfind('\n', end - 1);
    const std::string line = lines.substr(start == std::string::npos ? 0 : start + 1,
                                          end - (start == std::string::npos ? 0 : start + 1));
    box.seen = true;
    const auto bar = line.find('|');
    for (std::size_t at = 0; at < bar; ++at) {
        if (line[at] >= 'A' && line[at] <= 'Z') {
            box.letters += line[at];
        }
    }
    const auto selected = line.find("selected ");
    if (selected != std::string::npos && line.compare(selected + 9, 4, "none") != 0) {
        box.selected = line[selected + 9];
    }
    return box;
}

// The letters of `after` that `before` has not.
std::string newLetters(const DriveBox& before, const DriveBox& after) {
    std::string added;
    for (char letter : after.letters) {
        if (before.letters.find(letter) == std::string::npos) {
            added += letter;
        }
    }
    return added;
}

// clvra runs offscreen in the guest; sticks are plugged and pulled over QMP while it runs, and
// the drive box follows through the window's own watcher of the kernel's uevents (the box is
// only read, never dropped down). A stick gets the lowest free letter, keeps it while present,
// and a pulled stick's letter is given to the next stick plugged; the selected entry stays.
TEST_F(DriveBusLab, TheWindowsDriveBoxFollowsPlugsAndPullsAndGivesAFreedLetterAgain) {
    checks(
        "clvra (offscreen) in the guest: a plugged stick appears in the drive box and a "
        "pulled one goes, by the watcher alone; the pulled stick's letter goes to the next "
        "stick; the selected letter stays");
    const GuestRun started = guest().run(
        "rm -f drive-box; mkdir -p /tmp/window/config/dorvante/Calvora /tmp/window/run\n"
        "chmod 700 /tmp/window/run\n"
        "printf '[LastChoice]\\nSplash=0\\nLicense=0\\n' "
        ">/tmp/window/config/dorvante/Calvora/config.ini\n"
        "HOME=/tmp/window XDG_CONFIG_HOME=/tmp/window/config XDG_STATE_HOME=/tmp/window "
        "XDG_RUNTIME_DIR=/tmp/window/run QT_QPA_PLATFORM=offscreen "
        "CALVORA_LAB_DRIVE_BOX=$PWD/drive-box LD_PRELOAD=$drive_box_watch "
        "setsid $clvra >window.out 2>window.err </dev/null &\n"
        "echo $! >window.pid\n");
    ASSERT_EQ(started.exitCode, 0) << started.err;
    struct StopTheWindow {
        LabGuest& guest;
        ~StopTheWindow() { guest.run("kill $(cat window.pid); sleep 1; cat window.err >&2"); }
    } stop{guest()};

    // Waits until the box's last line passes `wanted`, and gives it.
    const auto boxWhen = [this](const std::function<bool(const DriveBox&)>& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        DriveBox box;
        while (!wanted(box = lastDriveBox(guest().shareFile("drive-box"))) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
        }
        return box;
    };
    // The window is up once its box lists the sticks the guest started with.
    const DriveBox first = boxWhen([](const DriveBox& box) { return !box.letters.empty(); });
    ASSERT_FALSE(first.letters.empty())
        << guest().shareFile("drive-box") << guest().shareFile("window.err");
    std::this_thread::sleep_for(2s);
    const DriveBox before = lastDriveBox(guest().shareFile("drive-box"));
    ASSERT_NE(before.selected, '\0') << guest().shareFile("drive-box");

    guest().plug({.id = "box-a", .size = 16ull << 20});
    const DriveBox withA = boxWhen(
        [&](const DriveBox& box) { return box.letters.size() == before.letters.size() + 1; });
    const std::string letterA = newLetters(before, withA);
    ASSERT_EQ(letterA.size(), 1u) << guest().shareFile("drive-box");

    guest().plug({.id = "box-b", .size = 16ull << 20});
    const DriveBox withAB = boxWhen(
        [&](const DriveBox& box) { return box.letters.size() == withA.letters.size() + 1; });
    const std::string letterB = newLetters(withA, withAB);
    ASSERT_EQ(letterB.size(), 1u) << guest().shareFile("drive-box");
    EXPECT_GT(letterB, letterA) << "the lowest free letter first";

    guest().pull("box-a");
    const DriveBox withB = boxWhen(
        [&](const DriveBox& box) { return box.letters.find(letterA) == std::string::npos; });
    EXPECT_EQ(withB.letters.find(letterA), std::string::npos) << guest().shareFile("drive-box");
    EXPECT_NE(withB.letters.find(letterB), std::string::npos) << "B keeps its letter";

    guest().plug({.id = "box-c", .size = 16ull << 20});
    const DriveBox withBC = boxWhen(
        [&](const DriveBox& box) { return box.letters.size() == withB.letters.size() + 1; });
    EXPECT_EQ(newLetters(withB, withBC), letterA)
        << "the pulled stick's letter is free again for the next one\n"
        << guest().shareFile("drive-box");
    EXPECT_EQ(withBC.selected, before.selected) << guest().shareFile("drive-box");

    guest().pull("box-b");
    guest().pull("box-c");
    const DriveBox after =
        boxWhen([&](const DriveBox& box) { return box.letters == before.letters; });
    EXPECT_EQ(after.letters, before.letters) << guest().shareFile("drive-box");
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

// Where udisksd runs, "Safely remove" is udisks2's power-off: the whole USB device leaves the
// bus (its port is switched off), not only the disk as the kernel's removal does.
TEST_F(DriveBusLab, SafelyRemoveWhereUdisksRunsIsUdisksPowerOff) {
    checks(
        "clvra-format --power-off with udisksd running in the guest: udisks2 powers the "
        "stick off, so its USB device leaves the bus, not only its disk");
    const GuestRun run = guest().run(
        "[ -x /usr/libexec/udisks2/udisksd ] || { echo 'no udisksd (Debian package udisks2)'; "
        "exit 98; }\n"
        "udisks_up || exit 99\n"
        "dev=$(disk udisks) || exit 99\n"
        "usb=$(usb_device_of $dev) || exit 99\n"
        "echo \"usb device $usb\"\n"
        "$clvra_format --power-off $dev; rc=$?\n"
        "gone $dev && echo \"gone $dev\"\n"
        "for _ in $(seq 100); do [ -e $usb ] || break; sleep 0.1; done\n"
        "[ -e $usb ] || echo 'usb device gone'\n"
        "udisks_down\n"
        "exit $rc");
    if (run.exitCode == 98) {
        GTEST_SKIP() << run.out;
    }
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(lineWith(run.out, "gone /dev/"), "") << run.out << run.err;
    EXPECT_NE(lineWith(run.out, "usb device gone"), "") << run.out << run.err;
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
