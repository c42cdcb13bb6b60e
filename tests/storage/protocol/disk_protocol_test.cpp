// The request lines the privileged service takes: every field checked and bounded, every
// malformed line refused with a reason.
#include <gtest/gtest.h>

#include "storage/protocol/disk_protocol.h"

namespace calvora::storage::protocol {
namespace {

// Every field the round trip can check is set, and the label carries non-ASCII UTF-8, a blank, an
// equals sign and a percent sign, which the line's encoding has to carry unchanged. allowFixed,
// checkCapacity and wholeStick are left unset, so the round trip expects them false after parsing.
FormatRequestFields aRequest() {
    FormatRequestFields request;
    request.device = DeviceIdentity{"sdb1", 8, 17, "42"};
    request.root = "E:\\";
    request.fileSystemName = "FAT32";
    request.labelUtf8 = "CAF\xc3\x89 2 =%";
    request.quick = true;
    request.clusterSize = 4096;
    request.oemCodePage = "CP437";
    return request;
}

TEST(DiskProtocol, AFormatRequestGoesThereAndBackWhole) {
    // One message must fit one line of the channel, so the encoded text may hold no line feed, not
    // even from a field's value.
    const std::string line = encodeMessage(formatMessage(aRequest()));
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // The first blank after "label=" has to be the one that opens " quick=". If the label's own
    // blank went out raw, find would stop inside the label, at an earlier position. This relies on
    // quick coming right after label in the encoding.
    EXPECT_EQ(line.find(' ', line.find("label=")), line.find(" quick="))
        << "a blank inside a value is encoded: " << line;
    // ASSERT ends the test on a failed parse, before the dereference of the empty optional below,
    // and prints the parser's reason.
    RequestResult parsed = parseRequest(line);
    ASSERT_TRUE(parsed.request) << parsed.error;
    const auto& request = std::get<FormatRequestFields>(*parsed.request);
    EXPECT_EQ(request.device.name, "sdb1");
    EXPECT_EQ(request.device.major, 8u);
    EXPECT_EQ(request.device.minor, 17u);
    EXPECT_EQ(request.device.diskSequence, "42");
    EXPECT_EQ(request.root, "E:\\");
    EXPECT_EQ(request.labelUtf8, "CAF\xc3\x89 2 =%");
    EXPECT_TRUE(request.quick);
    EXPECT_FALSE(request.allowFixed);
    EXPECT_EQ(request.clusterSize, 4096u);
    EXPECT_FALSE(request.checkCapacity);
    EXPECT_FALSE(request.wholeStick);

    // The whole-stick form adds an end of 24 << 20 = 25165824 bytes. EndWithoutWhole below sends
    // the same number without whole-stick=1 and is refused.
    FormatRequestFields whole = aRequest();
    whole.wholeStick = true;
    whole.partitionEndBytes = 24 << 20;
    RequestResult wholeParsed = parseRequest(encodeMessage(formatMessage(whole)));
    ASSERT_TRUE(wholeParsed.request) << wholeParsed.error;
    EXPECT_TRUE(std::get<FormatRequestFields>(*wholeParsed.request).wholeStick);
    EXPECT_EQ(std::get<FormatRequestFields>(*wholeParsed.request).partitionEndBytes, 24u << 20);
}

// The check for bad and fake capacity is a field of the full format's request.
// The check goes with either format: the whole surface with a full one, the probe with a quick.
TEST(DiskProtocol, TheCapacityCheckGoesThere) {
    // Both values of quick carry the check. The field has to appear as its own blank-separated
    // token with value 1, and quick must come back unchanged beside it.
    for (bool quick : {false, true}) {
        FormatRequestFields sent = aRequest();
        sent.quick = quick;
        sent.checkCapacity = true;
        const std::string line = encodeMessage(formatMessage(sent));
        EXPECT_NE(line.find(" capacity-check=1"), std::string::npos) << line;
        RequestResult parsed = parseRequest(line);
        ASSERT_TRUE(parsed.request) << parsed.error;
        EXPECT_TRUE(std::get<FormatRequestFields>(*parsed.request).checkCapacity);
        EXPECT_EQ(std::get<FormatRequestFields>(*parsed.request).quick, quick);
    }

    // A request from before the check was offered formats without it.
    RequestResult withoutField = parseRequest(
        "format name=sdb1 dev=8:17 seq=42 root=E:%5C fs=FAT32 label=X quick=0 cluster=0 "
        "fixed=0 oem=CP437 dry-run=0");
    // The line omits capacity-check and is still accepted, with checkCapacity false. kGood differs
    // from it only by capacity-check=0.
    ASSERT_TRUE(withoutField.request) << withoutField.error;
    EXPECT_FALSE(std::get<FormatRequestFields>(*withoutField.request).checkCapacity);
}

TEST(DiskProtocol, DeviceRequestsAndHello) {
    // An empty disk sequence is accepted, as a loop device here; the round trip needs only the
    // name and numbers to come back.
    const DeviceIdentity device{"loop5", 7, 5, ""};
    RequestResult volume = parseRequest(encodeMessage(volumeMessage(device)));
    ASSERT_TRUE(volume.request) << volume.error;
    EXPECT_EQ(std::get<VolumeRequest>(*volume.request).device.name, "loop5");
    RequestResult release = parseRequest(encodeMessage(releaseMessage(device)));
    ASSERT_TRUE(release.request) << release.error;
    EXPECT_TRUE(std::holds_alternative<ReleaseRequest>(*release.request));
    // The hello line has no device, only the version, and that must come back as kProtocolVersion.
    RequestResult hello = parseRequest(encodeMessage(helloMessage()));
    ASSERT_TRUE(hello.request);
    EXPECT_EQ(std::get<HelloRequest>(*hello.request).version, kProtocolVersion);
}

// The mount requests name a device only: the service chooses the folder itself.
TEST(DiskProtocol, MountUnmountAndCompressRequests) {
    // Mount and unmount name only a device: name, numbers and sequence must survive, and no folder
    // travels with them.
    const DeviceIdentity device{"sdc1", 8, 33, "7"};
    RequestResult mount = parseRequest(encodeMessage(mountMessage(device)));
    ASSERT_TRUE(mount.request) << mount.error;
    EXPECT_EQ(std::get<MountRequest>(*mount.request).device.name, "sdc1");
    EXPECT_EQ(std::get<MountRequest>(*mount.request).device.minor, 33u);
    RequestResult unmount = parseRequest(encodeMessage(unmountMessage(device)));
    ASSERT_TRUE(unmount.request) << unmount.error;
    EXPECT_EQ(std::get<UnmountRequest>(*unmount.request).device.diskSequence, "7");
    // Enable is checked both ways, so a parser that always reads one fixed value fails one round.
    for (bool enable : {true, false}) {
        RequestResult compress = parseRequest(encodeMessage(compressMessage(device, enable)));
        ASSERT_TRUE(compress.request) << compress.error;
        EXPECT_EQ(std::get<CompressRequest>(*compress.request).enable, enable);
    }
}

// Power-off and the probe name the device as every request does, and nothing else: the service
// finds the disk and its sysfs files itself.
template <typename Kind>
void expectTheDeviceAlone(const Message& message) {
    // The trace labels a failure with the request's name, because both kinds go through this one
    // helper.
    SCOPED_TRACE(message.name);
    RequestResult parsed = parseRequest(encodeMessage(message));
    ASSERT_TRUE(parsed.request) << parsed.error;
    // std::get throws when the line parsed as another kind of request. The test then fails with
    // that exception rather than comparing fields.
    const auto& request = std::get<Kind>(*parsed.request);
    EXPECT_EQ(request.device.name, "sdc");
    EXPECT_EQ(request.device.major, 8u);
    EXPECT_EQ(request.device.minor, 32u);
    EXPECT_EQ(request.device.diskSequence, "9");
}

TEST(DiskProtocol, PowerOffAndProbeRequests) {
    const DeviceIdentity device{"sdc", 8, 32, "9"};
    expectTheDeviceAlone<PowerOffRequest>(powerOffMessage(device));
    expectTheDeviceAlone<ProbeRequest>(probeMessage(device));
}

// Every request that touches a device carries the caller's wish for fixed drives; unmount
// undoes only the service's own mounts and has none.
TEST(DiskProtocol, DeviceRequestsCarryTheWishForFixedDrives) {
    const DeviceIdentity device{"sdc1", 8, 33, "7"};
    for (const bool fixed : {false, true}) {
        // The wish is read from any alternative of the variant. if constexpr reads allowFixed only
        // where the alternative has such a member, and all others give false, so a kind without
        // the field would fail the round with fixed true.
        const auto wish = [](const RequestResult& parsed) {
            return std::visit(
                [](const auto& request) {
                    if constexpr (requires { request.allowFixed; }) {
                        return request.allowFixed;
                    }
                    return false;
                },
                *parsed.request);
        };
        // Six device requests, each sent with fixed false and then true. Unmount is left out
        // because it has no such field.
        for (const Message& message :
             {volumeMessage(device, fixed), releaseMessage(device, fixed),
              mountMessage(device, fixed), compressMessage(device, true, fixed),
              powerOffMessage(device, fixed), probeMessage(device, fixed)}) {
            const RequestResult parsed = parseRequest(encodeMessage(message));
            ASSERT_TRUE(parsed.request) << parsed.error;
            EXPECT_EQ(wish(parsed), fixed) << encodeMessage(message);
        }
    }
    // Unmount refuses a fixed field outright, and release accepts only 0 or 1, so a 2 is refused
    // rather than read as true.
    EXPECT_FALSE(parseRequest("unmount name=sdc1 dev=8:33 fixed=1").request);
    EXPECT_FALSE(parseRequest("release name=sdc1 dev=8:33 fixed=2").request);
}

// A label's text: what a screen would show otherwise than it is (control characters, direction
// marks) or bytes that are no UTF-8 text at all are refused, whatever the file system.
TEST(DiskProtocol, LabelsAreCleanText) {
    // Each case is judged twice, by isCleanLabelText directly and by parsing a whole format
    // request that carries it. The two verdicts have to agree.
    struct Case {
        const char* what;
        std::string text;
        bool clean;
    };
    for (const Case& c :
         {Case{"plain", "DATA 2024", true}, Case{"accented", "CAF\xc3\x89", true},
          Case{"CJK", "\xe6\x97\xa5\xe6\x9c\xac", true}, Case{"emoji", "\xf0\x9f\x98\x80", true},
          Case{"C0 line feed", "A\nB", false}, Case{"DEL", "A\x7f", false},
          Case{"C1 next line", "A\xc2\x85", false}, Case{"C1 CSI", "A\xc2\x9b", false},
          Case{"right-to-left override",
               "A\xe2\x80\xae"
               "B",
               false},
          Case{"left-to-right isolate",
               "A\xe2\x81\xa6"
               "B",
               false},
          Case{"right-to-left mark", "A\xe2\x80\x8f", false},
          Case{"Arabic letter mark", "A\xd8\x9c", false},
          Case{"overlong slash", "A\xc0\xaf", false}, Case{"overlong NUL", "A\xe0\x80\x80", false},
          Case{"surrogate", "A\xed\xa0\x80", false},
          Case{"beyond U+10FFFF", "A\xf4\x90\x80\x80", false},
          Case{"cut short", "A\xe2\x80", false}}) {
        EXPECT_EQ(isCleanLabelText(c.text), c.clean) << c.what;
        // The request is minimal and uses EXFAT, so a refusal can come only from the label, not
        // from the file system or the device.
        FormatRequestFields request;
        request.device = {"sdb1", 8, 17, ""};
        request.root = "E:\\";
        request.fileSystemName = "EXFAT";
        request.labelUtf8 = c.text;
        request.oemCodePage = "CP437";
        EXPECT_EQ(parseRequest(encodeMessage(formatMessage(request))).request.has_value(), c.clean)
            << c.what;
    }
}

// One refused line, with a name under which gtest reports it.
struct BadLine {
    const char* name;
    std::string line;
};

// PrintTo makes gtest print only the case's name for a parameter, not the whole line, which can
// run past kMaxLineBytes.
void PrintTo(const BadLine& bad, std::ostream* out) {
    *out << bad.name;
}

class BadLines : public ::testing::TestWithParam<BadLine> {};

// A refusal has to give a reason, and an empty error string fails the test even when the line was
// refused.
TEST_P(BadLines, AreRefusedWithAReason) {
    RequestResult parsed = parseRequest(GetParam().line);
    EXPECT_FALSE(parsed.request) << GetParam().line;
    EXPECT_FALSE(parsed.error.empty());
}

// Every derived bad line changes or adds one field of this valid format line, so its refusal comes
// from that change alone.
const std::string kGood =
    "format name=sdb1 dev=8:17 seq=42 root=E:%5C fs=FAT32 label=X quick=0 cluster=0 fixed=0 "
    "oem=CP437 dry-run=0 capacity-check=0";

// The first occurrence of from is replaced. from must occur in line; otherwise find gives npos and
// replace throws std::out_of_range while the values are built.
std::string replaced(std::string line, const std::string& from, const std::string& to) {
    line.replace(line.find(from), from.size(), to);
    return line;
}

// The lambda names each instance by BadLine::name, so the names must differ and be fit for gtest
// test names. Sizes go just past the limits: a 33-letter name, a 129-byte label, a cluster of
// 131072, and TooLong appends kMaxLineBytes bytes, so it exceeds the limit whatever kGood's
// length. The last block refuses mount, unmount, power-off and probe lines that carry a path, a
// folder, a file or a size, or that omit the device number.
INSTANTIATE_TEST_SUITE_P(
    Requests, BadLines,
    ::testing::Values(
        BadLine{"Empty", ""}, BadLine{"UnknownRequest", "erase name=sdb dev=8:16"},
        BadLine{"PathForAName", replaced(kGood, "name=sdb1", "name=..%2Fsda")},
        BadLine{"SlashInName", replaced(kGood, "name=sdb1", "name=sd/b1")},
        BadLine{"LongName", replaced(kGood, "name=sdb1", "name=" + std::string(33, 'a'))},
        BadLine{"NoDeviceNumber", replaced(kGood, "dev=8:17 ", "")},
        BadLine{"HugeDeviceNumber", replaced(kGood, "dev=8:17", "dev=8:99999999999")},
        BadLine{"NegativeDeviceNumber", replaced(kGood, "dev=8:17", "dev=-8:17")},
        BadLine{"LettersInSequence", replaced(kGood, "seq=42", "seq=4x2")},
        BadLine{"RootWithoutBackslash", replaced(kGood, "root=E:%5C", "root=E:")},
        BadLine{"SmallLetterRoot", replaced(kGood, "root=E:%5C", "root=e:%5C")},
        BadLine{"PathAsRoot", replaced(kGood, "root=E:%5C", "root=%2Fdev%2Fsda")},
        BadLine{"UnknownFileSystem", replaced(kGood, "fs=FAT32", "fs=EXT4")},
        BadLine{"ControlInLabel", replaced(kGood, "label=X", "label=A%0AB")},
        BadLine{"BrokenUtf8Label", replaced(kGood, "label=X", "label=%C3")},
        BadLine{"LongLabel", replaced(kGood, "label=X", "label=" + std::string(129, 'L'))},
        BadLine{"QuickTwo", replaced(kGood, "quick=0", "quick=2")},
        BadLine{"CapacityCheckTwo", replaced(kGood, "capacity-check=0", "capacity-check=2")},
        BadLine{"CapacityCheckWord", replaced(kGood, "capacity-check=0", "capacity-check=yes")},
        BadLine{"CapacityCheckEmpty", replaced(kGood, "capacity-check=0", "capacity-check=")},
        BadLine{"WholeYes", kGood + " whole-stick=yes"},
        BadLine{"EndWithoutWhole", kGood + " end=25165824"},
        BadLine{"EndWord", kGood + " whole-stick=1 end=big"},
        BadLine{"EndNegative", kGood + " whole-stick=1 end=-1"},
        BadLine{"EndHuge", kGood + " whole-stick=1 end=99999999999999999999"},
        BadLine{"HugeCluster", replaced(kGood, "cluster=0", "cluster=131072")},
        BadLine{"UnknownCodePage", replaced(kGood, "oem=CP437", "oem=UTF-8")},
        BadLine{"UnknownField", kGood + " path=/dev/sda"},
        BadLine{"FieldTwice", kGood + " fs=NTFS"},
        BadLine{"BrokenEscape", replaced(kGood, "label=X", "label=%G1")},
        BadLine{"TruncatedEscape", replaced(kGood, "dry-run=0", "check=%3")},
        BadLine{"FieldWithoutValue", replaced(kGood, "quick=0", "quick")},
        BadLine{"TooLong", kGood + " " + std::string(kMaxLineBytes, 'x')},
        BadLine{"HelloWithoutVersion", "hello"},
        BadLine{"MountAtAPathOfTheCallers", "mount name=sdb1 dev=8:17 path=%2Fetc"},
        BadLine{"MountWithoutDevice", "mount name=sdb1"},
        BadLine{"MountOfAPath", "mount name=%2Fdev%2Fsdb1 dev=8:17"},
        BadLine{"UnmountOfAFolder", "unmount name=sdb1 dev=8:17 folder=%2Fmnt"},
        BadLine{"UnmountWithoutNumber", "unmount name=sdb1 dev=8"},
        BadLine{"CompressWithoutEnable", "compress name=sdb1 dev=8:17"},
        BadLine{"CompressEnableTwo", "compress name=sdb1 dev=8:17 enable=2"},
        BadLine{"CompressEnableEmpty", "compress name=sdb1 dev=8:17 enable="},
        BadLine{"CompressWithLabel", "compress name=sdb1 dev=8:17 enable=1 label=X"},
        BadLine{"PowerOffWithoutDevice", "power-off name=sdb"},
        BadLine{"PowerOffOfAPath", "power-off name=%2Fsys%2Fblock%2Fsdb dev=8:16"},
        BadLine{"PowerOffOfAParentFolder", "power-off name=.. dev=8:16"},
        BadLine{"PowerOffWithAFile", "power-off name=sdb dev=8:16 file=%2Fsys%2Fblock%2Fsdb"},
        BadLine{"PowerOffNumberTooLarge", "power-off name=sdb dev=8:99999999999"},
        BadLine{"PowerOffSpelledOtherwise", "poweroff name=sdb dev=8:16"},
        BadLine{"ProbeOfAPath", "probe name=%2Fdev%2Fsdb dev=8:16"},
        BadLine{"ProbeWithASize", "probe name=sdb dev=8:16 bytes=1048576"}),
    [](const ::testing::TestParamInfo<BadLine>& info) { return info.param.name; });

}  // namespace
}  // namespace calvora::storage::protocol
