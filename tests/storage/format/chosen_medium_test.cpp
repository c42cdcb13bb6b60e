// A medium swapped in behind the chosen device while the run waits on its caller at the
// "Creating ..." line (the disk service waits so on its caller's answer) is never formatted:
// the run holds the device through the tool, names it to the tool by the descriptor it holds,
// and checks the medium right before and after each step that names it by path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "storage/format/linux_format_library.h"

#include "storage_test_shell.h"

namespace calvora::storage::format {
using namespace calvora::platform;
namespace {
using calvora::testing::LoopStickTest;
using testing::shell;

std::function<void(const std::string&)>* g_onText = nullptr;
std::string* g_report = nullptr;
std::uint8_t g_finished = 0xFF;

std::uint8_t recordCallback(std::uint32_t code, std::uint32_t, void* data) {
    if (code == 14 && data != nullptr) {
        const std::string text = static_cast<const platform::TextOutput*>(data)->output;
        *g_report += text + "\n";
        (*g_onText)(text);
    } else if (code == 11 && data != nullptr) {
        g_finished = *static_cast<const std::uint8_t*>(data);
    }
    return 1;
}

struct Swap {
    const char* name;
    bool wholeStick;
};

void PrintTo(const Swap& swap, std::ostream* out) {
    *out << swap.name;
}

class ChosenMedium : public LoopStickTest<::testing::TestWithParam<Swap>> {
protected:
    ChosenMedium() : LoopStickTest("calvora-chosen-medium", {"blkid", "mkfs.fat", "md5sum"}) {}
};

TEST_P(ChosenMedium, AMediumSwappedInAtTheCreatingLineIsNeverFormatted) {
    const std::string loop = sticks().stick("chosen", "CHOSEN");
    ASSERT_FALSE(loop.empty());
    const std::string other = sticks().image("other", 64 * 1024 * 1024);
    shell("mkfs.fat -F 32 -n OTHER " + other);
    const std::string otherBefore = shell("md5sum < " + other);

    // At the line the caller is told before the tool runs, the loop device is detached and the
    // other image attached to the same number, as a new stick in the same slot.
    bool tried = false;
    std::function<void(const std::string&)> onText = [&](const std::string& text) {
        if (!tried && text.starts_with("Creating ")) {
            tried = true;
            sticks().swapMedium(loop, other);
        }
    };
    std::string report;
    g_onText = &onText;
    g_report = &report;
    g_finished = 0xFF;
    testing::OneDrive devices(loop);
    storage::format::LinuxFormatLibrary library(
        devices, storage::format::LinuxFormatOptions::defaults("CP437"));
    ASSERT_TRUE(library.load("fmifs.dll"));
    platform::FormatExArguments arguments{};
    arguments.root = u"E:\\";
    arguments.mediaFlag = platform::kMediaHardDisk;
    arguments.fileSystemName = u"FAT32";
    arguments.label = u"NEW";
    arguments.quickFormat = 1;
    arguments.wholeStick = GetParam().wholeStick;
    library.formatEx(arguments, &recordCallback);
    g_onText = nullptr;
    g_report = nullptr;
    SCOPED_TRACE(report);
    ASSERT_TRUE(tried) << "no \"Creating\" line";

    // Whatever else happened, the other image was not written; the run either formatted the
    // medium it held or ended with the swap named.
    EXPECT_EQ(shell("md5sum < " + other), otherBefore) << "the swapped-in medium was formatted";
    if (g_finished == 1) {
        EXPECT_EQ(report.find("not the device that was chosen"), std::string::npos);
    } else {
        EXPECT_NE(report.find("not the device that was chosen"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ChosenMedium,
                         ::testing::Values(Swap{"TheVolumeRun", false},
                                           Swap{"TheWholeStickRun", true}),
                         [](const ::testing::TestParamInfo<Swap>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace calvora::storage::format
