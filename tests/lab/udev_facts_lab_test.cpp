// Sticks told apart by a user without rights, from what udevd found on them, and layout marks
// that open no medium: two labelled sticks and one with two partitions, udevd running.
#include <gtest/gtest.h>

#include <sstream>

#include "lab_suite.h"

namespace calvora::lab {
namespace {

// The suite keeps no state of its own: kGuestName and disks() are static, and seen() reads only
// the guest's output.
class UdevFactsLab : public LabSuite<UdevFactsLab> {
public:
    static constexpr const char* kGuestName = "udev-facts";
    // "backup" is 128 << 20 = 134,217,728 bytes, shown as 134 MB; "data" has no size, and the test
    // expects 67 MB for it; "parts" gets a DOS table with two 16M partitions.
    static std::vector<LabDisk> disks() {
        return {
            {.id = "data", .hostPrepare = "mkfs.fat -n DATA \"$IMAGE\""},
            {.id = "backup", .size = 128ull << 20, .hostPrepare = "mkfs.fat -n BACKUP \"$IMAGE\""},
            {.id = "parts",
             .hostPrepare = "printf 'label: dos\\n,16M\\n,16M\\n' | sfdisk -q \"$IMAGE\""},
        };
    }

protected:
    // The probe's output about one lab disk: its letter's lines.
    struct Seen {
        std::string out;
        std::string entry;  // "DATA (E:) 67 MB"
        std::string mark;
        // Starts true, so the user test's EXPECT_FALSE on it fails when no drive line matched the
        // device.
        bool readable = true;
    };
    // The guest script echoes the disk's device first, which lets the loop pick the drive line
    // holding " " + device; that line's two characters after "drive " give the letter, e.g. "E:".
    // With that letter, "entry E: DATA (E:) 67 MB" minus its 9-character head gives "DATA (E:) 67
    // MB", and "mark E: 2 partitions" minus 8 gives "2 partitions".
    Seen seen(const std::string& id, bool asUser) {
        const std::string probe = CALVORA_LAB_BUILD_DIR "/tests/lab/calvora-lab-udev-probe";
        const GuestRun run =
            guest().run("dev=$(disk " + id + ") || exit 99\necho \"device $dev\"\n" +
                        (asUser ? "as_test_user " : "") + probe);
        // EXPECT rather than ASSERT, so a failed run still returns a Seen, with empty fields and
        // the whole output for the messages.
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        Seen seen{run.out};
        std::istringstream lines(run.out);
        std::string device;
        std::string letter;
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("device ")) {
                device = line.substr(7);
            } else if (line.starts_with("drive ") && line.find(" " + device) != line.npos) {
                letter = line.substr(6, 2);
                // " readable" with its space, so a line ending "unreadable" gives false.
                seen.readable = line.ends_with(" readable");
            } else if (!letter.empty() && line.starts_with("entry " + letter + " ")) {
                seen.entry = line.substr(9);
            } else if (!letter.empty() && line.starts_with("mark " + letter)) {
                seen.mark = line.size() > 8 ? line.substr(8) : "";
            }
        }
        return seen;
    }
};

TEST_F(UdevFactsLab, AUserWithoutRightsTellsTheSticksApartByLabelAndSize) {
    checks("as an ordinary user, the drive box's entries name each stick's label and size");
    const GuestRun user = guest().run("id calvoratest");
    if (user.exitCode != 0) {
        GTEST_SKIP() << "no user calvoratest (the polkit tests make it)";
    }
    const Seen data = seen("data", true);
    const Seen backup = seen("backup", true);
    // The user cannot open the stick, yet its entry must still carry label and size.
    EXPECT_FALSE(data.readable) << data.out;
    EXPECT_TRUE(data.entry.starts_with("DATA (")) << data.out;
    EXPECT_TRUE(data.entry.ends_with(") 67 MB")) << data.out;
    EXPECT_TRUE(backup.entry.starts_with("BACKUP (")) << backup.out;
    // 134,217,728 bytes counted in decimal megabytes.
    EXPECT_TRUE(backup.entry.ends_with(") 134 MB")) << backup.out;
}

TEST_F(UdevFactsLab, TheLayoutMarksOpenNoMediumWhereUdevdRuns) {
    checks("the layout marks come from udev and sysfs: three refreshes open no medium, as root");
    const Seen parts = seen("parts", false);
    EXPECT_EQ(parts.mark, "2 partitions") << parts.out;
    // The probe asks each mark three times and counts every medium it opened; this expects zero
    // opens.
    EXPECT_NE(parts.out.find("medium reads 0\n"), std::string::npos) << parts.out;
}

}  // namespace
}  // namespace calvora::lab
