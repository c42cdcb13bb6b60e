// What the library decides before it writes: FAT type and cluster size by volume size, label
// rules per file system, and the text conversions at its edges.
#include <gtest/gtest.h>

#include "platform/linux/text_encoding.h"
#include "storage/format/format_plan.h"

namespace calvora::storage::format {
using namespace calvora::platform;
using namespace calvora::platform::linux_os;
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// One planFormat request and its expected outcome: a kind and cluster size, or a refusal code.
struct PlanCase {
    const char* name;
    FileSystemFamily family;
    std::uint64_t bytes;
    std::uint32_t sectorSize;
    std::uint32_t clusterSize;  // requested
    // Expected: a plan of this kind and cluster size, or a refusal with this code.
    std::optional<FileSystemKind> kind;
    std::uint32_t plannedCluster;
    // Compared only when kind is nullopt; 0 in accepted cases.
    std::uint32_t refusalCode;
};

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, ChoosesOrRefuses) {
    const PlanCase& c = GetParam();
    PlanRequest request;
    request.family = c.family;
    request.clusterSize = c.clusterSize;
    // The code page is passed, though only kind and cluster, or the refusal, are checked here.
    PlanResult result = planFormat(request, VolumeGeometry{c.bytes, c.sectorSize}, "CP437");
    if (c.kind) {
        // An unexpected refusal prints its reason.
        ASSERT_TRUE(result.plan) << result.refusal.reason;
        EXPECT_EQ(result.plan->kind, *c.kind);
        EXPECT_EQ(result.plan->clusterSize, c.plannedCluster);
    } else {
        ASSERT_FALSE(result.plan);
        EXPECT_EQ(result.refusal.code, c.refusalCode);
        // Every refusal must carry a non-empty reason besides its code.
        EXPECT_FALSE(result.refusal.reason.empty());
    }
}

using K = FileSystemKind;
using F = FileSystemFamily;

// The FAT family picks FAT12 below 16 MiB and FAT16 from there, and refuses 5 GiB; FAT32 accepts
// 64 MiB but not 32. A 32768-byte request on 64 MiB leaves at most 2048 clusters, so the plan
// drops to FAT12. exFAT with no request keeps 0, leaving the cluster to the tool.
INSTANTIATE_TEST_SUITE_P(
    Volumes, PlanTest,
    ::testing::Values(
        PlanCase{"Fat12Below16MiB", F::Fat, 8 * kMiB, 512, 0, K::Fat12, 2048, 0},
        PlanCase{"Fat16From16MiB", F::Fat, 16 * kMiB, 512, 0, K::Fat16, 512, 0},
        PlanCase{"Fat16At1GiB", F::Fat, kGiB, 512, 0, K::Fat16, 16384, 0},
        PlanCase{"FatAbove4GiBIsTooBig", F::Fat, 5 * kGiB, 512, 0, std::nullopt, 0, 19},
        PlanCase{"FatGivenClusterPicksFat12", F::Fat, 64 * kMiB, 512, 32768, K::Fat12, 32768, 0},
        PlanCase{"FatClusterTooSmall", F::Fat, 64 * kMiB, 512, 512, std::nullopt, 0, 16},
        PlanCase{"FatClusterBelowSector", F::Fat, 64 * kMiB, 4096, 2048, std::nullopt, 0, 16},
        PlanCase{"Fat32At64MiBSteps512", F::Fat32, 64 * kMiB, 512, 0, K::Fat32, 512, 0},
        PlanCase{"Fat32At300MiB", F::Fat32, 300 * kMiB, 512, 0, K::Fat32, 4096, 0},
        PlanCase{"Fat32Above32GiB", F::Fat32, 64 * kGiB, 512, 0, K::Fat32, 32768, 0},
        PlanCase{"Fat32On4KSectors", F::Fat32, 512 * kMiB, 4096, 0, K::Fat32, 4096, 0},
        PlanCase{"Fat32TooSmall", F::Fat32, 32 * kMiB, 512, 0, std::nullopt, 0, 18},
        PlanCase{"Fat32ClusterTooBig", F::Fat32, 64 * kMiB, 512, 32768, std::nullopt, 0, 17},
        PlanCase{"Fat32ClusterNotPowerOfTwo", F::Fat32, 64 * kMiB, 512, 3000, std::nullopt, 0, 16},
        PlanCase{"ExFatLeavesClusterToTool", F::ExFat, 64 * kMiB, 512, 0, K::ExFat, 0, 0},
        PlanCase{"ExFatTooSmall", F::ExFat, 2 * kMiB, 512, 0, std::nullopt, 0, 18},
        PlanCase{"ExFatClusterTooBig", F::ExFat, 4 * kMiB, 512, 1024 * 1024, std::nullopt, 0, 17},
        PlanCase{"NtfsGivenCluster", F::Ntfs, 16 * kMiB, 512, 4096, K::Ntfs, 4096, 0},
        PlanCase{"NtfsTooSmall", F::Ntfs, kMiB, 512, 0, std::nullopt, 0, 18}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

TEST(FatClusterCount, BoundsHoldTheTrueCountAndStayClose) {
    // What fsck.fat -v reports of mkfs.fat's volumes.
    ClusterCountRange fat32 =
        fatClusterCount(FileSystemKind::Fat32, VolumeGeometry{40 * kMiB, 512}, 512);
    // 40 MiB in 512-byte clusters is at most 81920 clusters; the reported 80628 must fall inside
    // the range.
    EXPECT_LE(fat32.least, 80628u);
    EXPECT_GE(fat32.most, 80628u);
    EXPECT_LT(fat32.most - fat32.least, 100u);
    ClusterCountRange fat16 =
        fatClusterCount(FileSystemKind::Fat16, VolumeGeometry{16 * kMiB, 512}, 512);
    EXPECT_LE(fat16.least, 32481u);
    EXPECT_GE(fat16.most, 32481u);
    EXPECT_LT(fat16.most - fat16.least, 100u);
}

struct LabelCase {
    const char* name;
    FileSystemFamily family;
    std::u16string label;
    bool accepted;
};

class LabelTest : public ::testing::TestWithParam<LabelCase> {};

// checkLabel returns nothing for an accepted label and a refusal otherwise; every refusal here
// carries code 12.
TEST_P(LabelTest, FitsTheFileSystem) {
    const LabelCase& c = GetParam();
    std::optional<PlanRefusal> refusal = checkLabel(c.family, c.label, "CP437");
    EXPECT_EQ(!refusal.has_value(), c.accepted) << (refusal ? refusal->reason : "accepted");
    if (refusal) {
        EXPECT_EQ(refusal->code, 12u);
    }
}

// FAT takes up to 11 characters from the OEM code page, without *, . or control characters; exFAT
// takes 11 UTF-16 units of any script but no colon; NTFS takes up to 32; the empty label is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Labels, LabelTest,
    ::testing::Values(LabelCase{"FatEleven", F::Fat, u"ABCDEFGHIJK", true},
                      LabelCase{"FatTwelve", F::Fat32, u"ABCDEFGHIJKL", false},
                      LabelCase{"FatStar", F::Fat32, u"A*B", false},
                      LabelCase{"FatDot", F::Fat, u"A.B", false},
                      LabelCase{"FatUmlautInCp437", F::Fat32, u"M\u00dcNCHEN", true},
                      LabelCase{"FatNotInCp437", F::Fat32, u"\u0141ODZ", false},
                      LabelCase{"FatControl", F::Fat32, u"A\tB", false},
                      LabelCase{"ExFatElevenUnicode", F::ExFat, u"\u0141\u00f3d\u017a 12345", true},
                      LabelCase{"ExFatTwelve", F::ExFat, u"ABCDEFGHIJKL", false},
                      LabelCase{"ExFatColon", F::ExFat, u"A:B", false},
                      LabelCase{"ExFatDotIsFine", F::ExFat, u"A.B", true},
                      LabelCase{"NtfsThirtyTwo", F::Ntfs, std::u16string(32, u'N'), true},
                      LabelCase{"NtfsThirtyThree", F::Ntfs, std::u16string(33, u'N'), false},
                      LabelCase{"EmptyIsFine", F::Fat32, u"", true}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return info.param.name; });

// A character missing from the target code page and an invalid UTF-8 byte each become one '?', and
// the same input maps differently under different code pages.
TEST(FormatText, ToolOutputReachesTheOemCodePage) {
    EXPECT_EQ(utf8ToOem("Gr\xC3\xB6\xC3\x9F"
                        "e",
                        "CP437"),
              "Gr\x94\xE1"
              "e");
    EXPECT_EQ(utf8ToOem("\xC5\x81"
                        "x",
                        "CP437"),
              "?x");  // no Ł in 437
    EXPECT_EQ(utf8ToOem("\xC5\x81"
                        "x",
                        "CP852"),
              "\x9Dx");
    EXPECT_EQ(utf8ToOem("bad \xFF byte", "CP437"), "bad ? byte");
}

TEST(FormatText, Utf16BecomesUtf8) {
    EXPECT_EQ(utf16ToUtf8(u"A\u00e9\u20ac\U0001F600"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // A lone surrogate is not passed through but replaced by one fixed three-byte sequence.
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    // The number is taken from the name's digits, here 852.
    EXPECT_EQ(codePageNumber("CP852"), 852);
}

TEST(MkfsArguments, FatCarriesTypeClusterAndLabelCodePage) {
    FormatPlan plan;
    plan.kind = FileSystemKind::Fat16;
    plan.clusterSize = 2048;
    plan.labelUtf8 = "DATA";
    // The expected -s 4 is 2048 bytes over 512-byte sectors, the code page goes as its number, and
    // the device comes last.
    EXPECT_EQ(mkfsArguments(plan, "/usr/sbin/mkfs.fat", MkfsTarget{"/dev/sdz1"}, "CP852"),
              (std::vector<std::string>{"/usr/sbin/mkfs.fat", "-F", "16", "-s", "4", "-r", "512",
                                        "-n", "DATA", "--codepage=852", "/dev/sdz1"}));
}

// A file system that ends before its device (a stick that holds less than it claims): each tool
// that takes a size gets it after the device in its own unit; mkfs.exfat takes none.
TEST(MkfsArguments, AFileSystemEndingBeforeItsDeviceGetsItsSizeInTheToolsUnit) {
    FormatPlan plan;
    plan.sectorSize = 512;
    // The target's size field is 24 MiB, the size the cases below expect in each tool's unit.
    const MkfsTarget target{"/dev/sdz1", false, 2048, 24 * 1024 * 1024};
    struct Case {
        FileSystemKind kind;
        std::uint32_t clusterSize;
        std::string size;  // the last argument
    };
    // 24 MiB is 24576 for mkfs.fat, counted in 1024-byte blocks, and 49152 for NTFS, counted in
    // the plan's 512-byte sectors; for exFAT the device stays the last argument.
    for (const Case& c : {Case{FileSystemKind::Fat32, 512, "24576"},
                          Case{FileSystemKind::Ntfs, 0, "49152"},
                          Case{FileSystemKind::ExFat, 0, "/dev/sdz1"}}) {
        plan.kind = c.kind;
        plan.clusterSize = c.clusterSize;
        EXPECT_EQ(mkfsArguments(plan, "mkfs", target, "CP437").back(), c.size);
        // Only exFAT is reported as taking no volume size.
        EXPECT_EQ(toolTakesAVolumeSize(c.kind), c.kind != FileSystemKind::ExFat);
    }
}

}  // namespace
}  // namespace calvora::storage::format
