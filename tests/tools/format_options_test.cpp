// The command line of clvra-format: what it accepts, and the bad usage it refuses.
#include <gtest/gtest.h>

#include "clvra_format/format_options.h"

namespace calvora::tools {
namespace {

// Takes the vector by value, so the tests can pass braced lists of arguments directly.
ParseResult parse(std::vector<std::string> arguments) {
    return parseFormatOptions(arguments);
}

TEST(FormatOptions, DefaultsToFat32OnTheTarget) {
    ParseResult result = parse({"E:"});
    ASSERT_TRUE(result.options) << result.error;
    // Index 2 is the default file system. Below, "--fs exfat" gives index 3.
    EXPECT_EQ(result.options->fileSystemIndex, 2);
    EXPECT_EQ(result.options->target, "E:");
    EXPECT_FALSE(result.options->quick);
    EXPECT_FALSE(result.options->yes);
    EXPECT_EQ(result.options->clusterSize, 0);
}

TEST(FormatOptions, TakesEveryOption) {
    // Covers both option forms. "--label=My Stick" uses the = form with a space in the value.
    // "32K" gives 32 × 1024 = 32768 and "64M" gives 64 << 20 = 67,108,864 bytes.
    ParseResult result = parse({"--fs", "exfat", "--label=My Stick", "--quick", "--cluster", "32K",
                                "--create", "64M", "--yes", "--allow-fixed", "demo.img"});
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->fileSystemIndex, 3);
    EXPECT_EQ(result.options->label, "My Stick");
    EXPECT_TRUE(result.options->quick);
    EXPECT_EQ(result.options->clusterSize, 32768);
    EXPECT_EQ(result.options->createBytes, 64u << 20);
    EXPECT_TRUE(result.options->yes);
    EXPECT_TRUE(result.options->allowFixed);
}

#ifndef _WIN32
// The check for bad and fake capacity: the whole surface with a full format, the probe with a
// quick one.
TEST(FormatOptions, VerifyGoesWithEitherFormat) {
    ParseResult result = parse({"--verify", "--fs", "NTFS", "E"});
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_TRUE(result.options->verify);
    EXPECT_FALSE(result.options->quick);
    // --verify is off unless it is given.
    EXPECT_FALSE(parse({"E"}).options->verify);
    ParseResult quick = parse({"--quick", "--verify", "E"});
    ASSERT_TRUE(quick.options) << quick.error;
    EXPECT_TRUE(quick.options->verify && quick.options->quick);

    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--verify=1", "E"}, {"--list", "--verify"}}) {
        ParseResult refused = parse(arguments);
        EXPECT_FALSE(refused.options) << ::testing::PrintToString(arguments);
        EXPECT_FALSE(refused.error.empty());
    }
}

// A fake stick's real capacity bounds the one partition of the whole stick.
TEST(FormatOptions, PartitionEndGoesWithTheWholeStick) {
    // 24M is 24 << 20 = 25,165,824 bytes.
    ParseResult result = parse({"--whole-device", "--partition-end", "24M", "/dev/sdc"});
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->partitionEndBytes, 24u << 20);
    // Without --partition-end the optional field stays empty.
    EXPECT_FALSE(parse({"--whole-device", "/dev/sdc"}).options->partitionEndBytes);

    // The refused cases are: --partition-end without --whole-device, with its value missing, with
    // zero, and with text that is not a size.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--partition-end", "24M", "/dev/sdc"},
             {"--whole-device", "--partition-end", "/dev/sdc"},
             {"--whole-device", "--partition-end", "0", "/dev/sdc"},
             {"--whole-device", "--partition-end", "lots", "/dev/sdc"}}) {
        ParseResult refused = parse(arguments);
        EXPECT_FALSE(refused.options) << ::testing::PrintToString(arguments);
        EXPECT_FALSE(refused.error.empty());
    }
}
#endif

TEST(FormatOptions, RefusesBadUsage) {
    // Zero, fractional and unknown-suffix sizes are refused. So are --create with a drive letter
    // or with two images, --list with a target or a format option, --power-off without a target or
    // with format options, and boolean flags given "=value".
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--fs", "HPFS", "E"},
        {"--fs"},
        {"--cluster", "3000", "E"},
        {"--cluster", "128K", "E"},
        {"--create", "0", "x.img"},
        {"--create", "1.5G", "x.img"},
        {"--create", "64Q", "x.img"},
        {"--create", "64M", "E:"},
        {"--list", "E"},
        {"--list", "--quick"},
        {"--frobnicate", "E"},
        {"--create", "64M", "a.img", "b.img"},
        {"--power-off"},
        {"--power-off", "--quick", "E"},
        {"--power-off", "--label", "X", "E"},
        {"--power-off=1", "E"},
        {"--yes=1", "E"},
    };
    for (const auto& arguments : bad) {
        ParseResult result = parse(arguments);
        EXPECT_FALSE(result.options) << ::testing::PrintToString(arguments);
        EXPECT_FALSE(result.error.empty());
    }
}

TEST(FormatOptions, SeveralTargetsAndPowerOff) {
    // "--" ends option parsing, so "-odd.img" is read as a target. targets keeps the command-line
    // order, and target holds the first entry.
    ParseResult several = parse({"--yes", "--label", "CLASS", "E:", "F:", "--", "-odd.img"});
    ASSERT_TRUE(several.options) << several.error;
    EXPECT_EQ(several.options->targets, (std::vector<std::string>{"E:", "F:", "-odd.img"}));
    EXPECT_EQ(several.options->target, "E:");
    EXPECT_EQ(several.options->label, "CLASS");

    // --power-off accepts both a bare drive letter and a device path as targets.
    ParseResult powerOff = parse({"--power-off", "E", "/dev/sdc"});
    ASSERT_TRUE(powerOff.options) << powerOff.error;
    EXPECT_TRUE(powerOff.options->powerOff);
    EXPECT_EQ(powerOff.options->targets, (std::vector<std::string>{"E", "/dev/sdc"}));
}

TEST(FormatOptions, HelpAndVersionNeedNoTarget) {
    struct Case {
        std::vector<std::string> arguments;
        bool help;
        bool version;
    };
    const std::vector<Case> cases = {
        {{"--help"}, true, false},
        {{"-h"}, true, false},
        {{"--version"}, false, true},
        {{"--list", "E", "--version"}, false, true},  // would be bad usage otherwise
        {{"--fs", "NTFS", "--help"}, true, false},
    };
    for (const Case& c : cases) {
        ParseResult result = parse(c.arguments);
        ASSERT_TRUE(result.options) << ::testing::PrintToString(c.arguments) << result.error;
        EXPECT_EQ(result.options->help, c.help) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.options->version, c.version) << ::testing::PrintToString(c.arguments);
    }
    // Long options need their exact name: a longer spelling is refused.
    EXPECT_FALSE(parse({"--versions"}).options);
}

TEST(FormatOptions, ReadsSizesWithBinarySuffixes) {
    // Suffixes are binary and case-insensitive, with or without "iB". For example, "1g" is 1 << 30
    // = 1,073,741,824 bytes.
    EXPECT_EQ(parseSize("4096"), 4096u);
    EXPECT_EQ(parseSize("64M"), 64u << 20);
    EXPECT_EQ(parseSize("64MiB"), 64u << 20);
    EXPECT_EQ(parseSize("1g"), 1ull << 30);
    EXPECT_EQ(parseSize("2T"), 2ull << 40);
    EXPECT_FALSE(parseSize("17T"));  // past the largest image
    // A sign or a missing number gives an empty result rather than a size.
    EXPECT_FALSE(parseSize("-1M"));
    EXPECT_FALSE(parseSize("M"));
}

TEST(FormatOptions, KnowsDriveLettersAsListed) {
    // driveLetterOf upper-cases the letter and accepts "E", "e:" and "E:\\". A forward slash, a
    // file name, a device path or a digit gives 0.
    EXPECT_EQ(driveLetterOf("E"), 'E');
    EXPECT_EQ(driveLetterOf("e:"), 'E');
    EXPECT_EQ(driveLetterOf("E:\\"), 'E');
    EXPECT_EQ(driveLetterOf("E:/"), 0);
    EXPECT_EQ(driveLetterOf("demo.img"), 0);
    EXPECT_EQ(driveLetterOf("/dev/sdb1"), 0);
    EXPECT_EQ(driveLetterOf("1"), 0);
}

}  // namespace
}  // namespace calvora::tools
