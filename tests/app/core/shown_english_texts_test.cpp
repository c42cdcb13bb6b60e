// The window's lists of constants match what the lower layers really say: a mark, a reason or
// a name that drifts from its constant's English text would be shown untranslated.
#include <gtest/gtest.h>

#include "app/shown_english_texts.h"
#include "settings/english_texts.h"
#include "settings/message_constants.h"
#include "storage/discovery/disk_layout.h"
#include "storage/discovery/power_off_check.h"
#include "storage/format/run_report.h"

namespace calvora::app {
namespace {

using storage::discovery::DiskLayoutFacts;

TEST(ShownEnglishTexts, EveryListedNameIsAMessageConstant) {
    // Each listed report-line name and power-off reason must match the name of some message
    // constant; a linear search over all constants decides it.
    std::vector<std::string_view> names = reportLineTexts();
    names.insert(names.end(), powerOffReasons().begin(), powerOffReasons().end());
    for (std::string_view name : names) {
        bool found = false;
        for (const settings::MessageConstant& constant : settings::messageConstants()) {
            found = found || constant.name == name;
        }
        EXPECT_TRUE(found) << name;
    }
}

TEST(ShownEnglishTexts, EveryLayoutMarkTheLayoutReaderGivesHasItsConstant) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    // The FAT partition carries a file system type, while the blank one has none, so the layout
    // reader sees an unformatted partition.
    const DiskLayoutFacts::Partition fat{kMiB, 10 * kMiB, "vfat"};
    const DiskLayoutFacts::Partition blank{kMiB, 60 * kMiB, ""};
    // These seven layouts must each give a non-empty mark, and the assertion stops the loop at the
    // first that does not.
    const DiskLayoutFacts cases[] = {
        {64 * kMiB, "iso9660", "", {}},
        {64 * kMiB, "iso9660", "dos", {fat}},
        {64 * kMiB, "iso9660", "dos", {fat, fat, fat}},
        {64 * kMiB, "", "dos", {fat, fat}},
        {64 * kMiB, "", "gpt", {}},
        {64 * kMiB, "", "dos", {blank}},
        {64 * kMiB, "", "dos", {fat}},
    };
    for (const DiskLayoutFacts& facts : cases) {
        const std::string mark = storage::discovery::oddLayoutOf(facts);
        ASSERT_FALSE(mark.empty());
        // The mark must be one of the drive list's English texts, otherwise it would be shown
        // untranslated.
        EXPECT_TRUE(settings::matchEnglishText(mark, driveListTexts())) << mark;
    }
}

TEST(ShownEnglishTexts, ThePowerOffChecksAndTheWriteProtectionHaveTheirConstants) {
    // These two device names, checked against a folder that does not exist, make checkPowerOff
    // return a reason, and that reason must be one of the listed power-off reasons.
    for (const char* device : {"../sdb", "sdz9"}) {
        const std::string reason =
            storage::discovery::checkPowerOff(device, "/nonexistent-sys", {}).reason;
        EXPECT_TRUE(settings::matchEnglishText(reason, powerOffReasons())) << reason;
    }
    // The write-protection text built for a drive description must match one of the format failure
    // reasons.
    const std::string writeProtected = storage::format::writeProtectedReason("E:\\ (/dev/sdb1)");
    EXPECT_TRUE(settings::matchEnglishText(writeProtected, formatFailureReasons()))
        << writeProtected;
}

}  // namespace
}  // namespace calvora::app
